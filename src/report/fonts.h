#pragma once
// Text metrics read from the font files themselves (Liberation Sans stands in
// for Arial), so that a text measures and breaks the same on screen, on paper
// and in the PDF. A character the report font lacks is drawn, glyph by glyph,
// from an installed font that has it (found through fontconfig), and measured
// with that font's advance. All lengths are in points.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace report {

class TrueTypeFont;

enum class FontStyle : uint8_t { Regular = 0, Bold = 1, Italic = 2, BoldItalic = 3 };

inline FontStyle fontStyle(bool bold, bool italic) {
  return static_cast<FontStyle>((bold ? 1 : 0) | (italic ? 2 : 0));
}

// One line of wrapped text: a byte range of the source.
struct TextLine {
  size_t begin = 0, length = 0;
};

enum class WrapMode { Words, Anywhere };

// The glyph that draws a character.
struct GlyphRef {
  enum Kind : uint8_t {
    Drawn,    // glyph `id` of `face`
    Missing,  // no installed font has the character: the report font's '?'
    Control,  // takes no room and draws nothing
  };
  Kind kind = Control;
  uint16_t face = 0;  // 0: the report font in the text's style; n > 0: fallback face n
  uint16_t id = 0;    // glyph id in that face ('?' of the report font when Missing)
  float advance = 0;  // per point of size
};

// An installed font that lends glyphs to the report font. Its family, weight
// and slant name it to Qt, which finds the same file through fontconfig.
struct FallbackFace {
  std::string file;
  int index = 0;  // face within a collection (.ttc)
  std::string family;
  int weight = 400;  // 100-900, as OpenType and QFont count
  bool italic = false;
  std::shared_ptr<const TrueTypeFont> font;  // shared by the PDF device's jobs
};

class FontMetrics {
 public:
  // The process-wide metrics; throws std::runtime_error when a font file is missing.
  static const FontMetrics& instance();
  ~FontMetrics();

  const std::string& fontFile(FontStyle s) const { return faces_[idx(s)].file; }
  double textWidth(std::string_view utf8, FontStyle s, double size) const;
  double ascent(FontStyle s, double size) const { return faces_[idx(s)].ascent * size; }
  double descent(FontStyle s, double size) const { return faces_[idx(s)].descent * size; }
  // The glyph every device draws for `cp` in style `s`, and its advance
  // (what textWidth adds). Safe from any thread.
  GlyphRef glyph(char32_t cp, FontStyle s) const {
    const Face& f = faces_[idx(s)];
    if (cp < kTable && f.advances[cp] >= 0)
      return {isControl(cp) ? GlyphRef::Control : GlyphRef::Drawn, 0, f.ids[cp], f.advances[cp]};
    return resolve(cp, s);
  }
  // A fallback face named by GlyphRef::face (from 1). Safe from any thread.
  const FallbackFace& fallbackFace(uint16_t face) const;
  // The text with control characters left out and a character no installed
  // font has as '?' (the characters the devices draw).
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

  static bool isControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

 private:
  FontMetrics();
  static size_t idx(FontStyle s) { return static_cast<size_t>(s); }
  // Code points below this are looked up in a table of the report font.
  static constexpr char32_t kTable = 0x500;
  struct Face {
    std::string file, family;
    double ascent = 0, descent = 0, lineHeight = 0;  // per point of size
    std::array<float, kTable> advances{};            // per point; negative: the font lacks it
    std::array<uint16_t, kTable> ids{};
    void* ftFace = nullptr;
  };
  // An installed font in fontconfig's order of preference for one style.
  struct Candidate {
    std::string file, family;
    int index = 0, weight = 400;
    bool italic = false;
    void* charset = nullptr;  // FcCharSet, owned
    int face = 0;             // loaded fallback face; 0 not yet, -1 unusable
  };
  float advance(char32_t cp, const Face& f, FontStyle s) const {
    if (cp < kTable && f.advances[cp] >= 0) return f.advances[cp];
    return resolve(cp, s).advance;
  }
  GlyphRef resolve(char32_t cp, FontStyle s) const;
  GlyphRef lookUp(char32_t cp, FontStyle s) const;  // under the unique lock
  std::vector<Candidate>& candidates(FontStyle s) const;

  std::array<Face, 4> faces_;
  void* library_ = nullptr;
  float question_[4] = {};
  uint16_t questionId_[4] = {};

  // Characters beyond the tables, resolved once: readers share the lock,
  // a first look-up (FreeType, fontconfig, loading a font) takes it alone.
  mutable std::shared_mutex mutex_;
  mutable std::unordered_map<uint64_t, GlyphRef> resolved_;
  mutable std::array<std::vector<Candidate>, 4> candidates_;
  mutable std::array<bool, 4> sorted_{};
  mutable std::vector<std::unique_ptr<FallbackFace>> fallbacks_;
};

// Decodes one UTF-8 code point at `i`, advancing `i`; invalid bytes read as Latin-1.
char32_t nextCodePoint(std::string_view s, size_t& i);

// Control characters take no room and draw nothing on any device.
inline bool isControl(char32_t cp) {
  return FontMetrics::isControl(cp);
}

// The text in Unicode normal form C, so that a letter typed as a base and a
// combining mark prints as the one character the fonts have.
std::string normalizedText(std::string_view utf8);

}  // namespace report
