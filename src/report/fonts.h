#pragma once
// Text metrics read from the font files themselves (Liberation Sans stands in
// for Arial), so that a text measures and breaks the same on screen, on paper
// and in the PDF. All lengths are in points.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace report {

enum class FontStyle : uint8_t { Regular = 0, Bold = 1, Italic = 2, BoldItalic = 3 };

inline FontStyle fontStyle(bool bold, bool italic) {
  return static_cast<FontStyle>((bold ? 1 : 0) | (italic ? 2 : 0));
}

// One line of wrapped text: a byte range of the source.
struct TextLine {
  size_t begin = 0, length = 0;
};

enum class WrapMode { Words, Anywhere };

class FontMetrics {
 public:
  // The process-wide metrics; throws std::runtime_error when a font file is missing.
  static const FontMetrics& instance();

  const std::string& fontFile(FontStyle s) const { return faces_[idx(s)].file; }
  double textWidth(std::string_view utf8, FontStyle s, double size) const;
  double ascent(FontStyle s, double size) const { return faces_[idx(s)].ascent * size; }
  double descent(FontStyle s, double size) const { return faces_[idx(s)].descent * size; }
  // The text as every device draws it: control characters left out and a
  // character the font lacks as '?' (what textWidth measures).
  std::string drawnText(std::string_view utf8, FontStyle s) const;
  // Distance between the tops of consecutive lines.
  double lineHeight(FontStyle s, double size) const { return faces_[idx(s)].lineHeight * size; }

  // Breaks `text` into lines no wider than `width`: at '\n' always (empty
  // lines kept), then at blanks (Words) or at any character (Anywhere). A word
  // longer than the width stays whole under Words.
  std::vector<TextLine> wrap(std::string_view text, FontStyle s, double size, double width,
                             WrapMode mode) const;

  // Folder searched for the font files; empty for the built-in list.
  static void setFontDirectory(std::string dir);

 private:
  FontMetrics();
  static size_t idx(FontStyle s) { return static_cast<size_t>(s); }
  struct Face {
    std::string file;
    double ascent = 0, descent = 0, lineHeight = 0;  // per point of size
    std::array<float, 0x500> advances{};             // per point, code points below 0x500
    void* ftFace = nullptr;
    float advance(char32_t cp) const;
  };
  std::array<Face, 4> faces_;
  void* library_ = nullptr;
};

// Decodes one UTF-8 code point at `i`, advancing `i`; invalid bytes read as Latin-1.
char32_t nextCodePoint(std::string_view s, size_t& i);

// Control characters take no room and draw nothing on any device.
inline bool isControl(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
}

// The text in Unicode normal form C, so that a letter typed as a base and a
// combining mark prints as the one character the fonts have.
std::string normalizedText(std::string_view utf8);

}  // namespace report
