#pragma once
// Reading a TrueType font file for PDF embedding: character to glyph mapping,
// advances and the descriptor metrics, and a subset that keeps glyph ids but
// drops the outlines of unused glyphs.
#include <cstdint>
#include <string>
#include <vector>

namespace report {

class TrueTypeFont {
 public:
  // Throws std::runtime_error when the bytes are not a usable TrueType font.
  // `index` picks the face of a collection (.ttc); a single font has face 0.
  explicit TrueTypeFont(std::string bytes, int index = 0);
  static TrueTypeFont fromFile(const std::string& path, int index = 0);

  // Glyph of a Unicode code point (0 when the font has none).
  uint16_t glyph(char32_t cp) const;
  // Advance width in font units.
  uint16_t advance(uint16_t glyph) const;
  int unitsPerEm() const { return unitsPerEm_; }
  int numGlyphs() const { return numGlyphs_; }

  std::string postScriptName;
  int bbox[4] = {};  // xMin yMin xMax yMax, font units
  int ascent = 0, descent = 0, capHeight = 0;
  double italicAngle = 0;
  bool bold = false, fixedPitch = false;

  // The font with only the outlines of `used` glyphs (plus glyph 0 and the
  // components of composite glyphs); glyph ids stay, so character codes keep
  // mapping through the font's own cmap. Only the tables a viewer needs are kept.
  std::string subset(const std::vector<bool>& used) const;

 private:
  struct Table {
    uint32_t tag, offset, length;
  };
  const Table* find(const char* tag) const;
  std::string_view table(const char* tag) const;
  uint32_t glyphOffset(uint16_t g) const;

  std::string data_;
  std::vector<Table> tables_;
  std::vector<uint16_t> cmapStart_, cmapEnd_, cmapRangeOffset_;
  std::vector<int16_t> cmapDelta_;
  // The full-Unicode mapping (format 12): start, end and first glyph of each group.
  struct Group {
    uint32_t start, end, glyph;
  };
  std::vector<Group> groups_;
  uint32_t cmapGlyphArray_ = 0, cmapRangeOffsetPos_ = 0;
  int unitsPerEm_ = 1000, numGlyphs_ = 0, numHMetrics_ = 0, locFormat_ = 0;
};

}  // namespace report
