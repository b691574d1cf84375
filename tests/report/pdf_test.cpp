#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <fstream>
#include <sstream>

#include "report/fonts.h"
#include "report/pdf_writer.h"
#include "report/ttf_subset.h"

namespace report {
namespace {

TEST(PdfWriter, NumbersAndStringsAsPdfReadsThem) {
  const std::pair<double, const char*> numbers[] = {{0, "0"},
                                                    {12, "12"},
                                                    {1.5, "1.5"},
                                                    {-0.25, "-0.25"},
                                                    {841.8898, "841.8898"},
                                                    {123.456789, "123.45679"},
                                                    {0.000004, "0"},
                                                    {-0.00001, "-0.00001"},
                                                    {2.999999, "3"},
                                                    {1e9, "1000000000"}};
  for (const auto& [v, text] : numbers) {
    std::string out;
    appendNumber(out, v);
    EXPECT_EQ(out, text) << v;
  }
  const std::pair<std::string, const char*> literals[] = {{"plain", "(plain)"},
                                                          {"f(x) = a\\b", "(f\\(x\\) = a\\\\b)"},
                                                          {"two\r\nlines", "(two\\r\\nlines)"},
                                                          {"\xE7\xE3o", "(\xE7\xE3o)"}};
  for (const auto& [bytes, text] : literals) {
    std::string out;
    appendLiteral(out, bytes);
    EXPECT_EQ(out, text);
  }
  std::string title;
  appendTextString(title, "Raz\xC3\xA3o \xF0\x9F\x93\x92");
  EXPECT_EQ(title, "<FEFF00520061007A00E3006F0020D83DDCD2>");
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

uint32_t be32(const std::string& d, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(d[at + i]);
  return v;
}

uint32_t sum32(const std::string& d, size_t begin, size_t length) {
  std::string padded = d.substr(begin, length);
  padded.resize((padded.size() + 3) & ~size_t{3}, '\0');
  uint32_t s = 0;
  for (size_t i = 0; i < padded.size(); i += 4) s += be32(padded, i);
  return s;
}

// Outline points FreeType finds for a glyph of the font in `bytes`.
int outlinePoints(const std::string& bytes, unsigned glyph) {
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_Face face;
  int points = -1;
  if (!FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(bytes.data()),
                          static_cast<FT_Long>(bytes.size()), 0, &face)) {
    if (!FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING))
      points = face->glyph->outline.n_points;
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return points;
}

TEST(TrueTypeSubset, KeepsUsedOutlinesAtTheirIdsAndDropsTheRest) {
  const std::string original = readFile(FontMetrics::instance().fontFile(FontStyle::Regular));
  const TrueTypeFont font(original);
  EXPECT_EQ(font.postScriptName, "LiberationSans");
  const uint16_t a = font.glyph('A'), atilde = font.glyph(0xC3), b = font.glyph('B');
  ASSERT_NE(a, 0);
  ASSERT_NE(atilde, 0);
  std::vector<bool> used(static_cast<size_t>(font.numGlyphs()), false);
  used[a] = used[atilde] = true;
  const std::string sub = font.subset(used);
  EXPECT_LT(sub.size(), original.size() / 4);

  // Used glyphs (a composite among them, drawn from its components) keep their
  // outlines; others are empty; ids and advances stay.
  EXPECT_EQ(outlinePoints(sub, a), outlinePoints(original, a));
  EXPECT_EQ(outlinePoints(sub, atilde), outlinePoints(original, atilde));
  EXPECT_GT(outlinePoints(sub, atilde), 0);
  EXPECT_EQ(outlinePoints(sub, b), 0);
  EXPECT_GT(outlinePoints(original, b), 0);
  const TrueTypeFont reread(sub);
  EXPECT_EQ(reread.glyph('A'), a);
  EXPECT_EQ(reread.advance(a), font.advance(a));

  // The directory lists the tables a viewer needs, with right checksums, and
  // the whole file sums to the magic number.
  const uint16_t tables = static_cast<uint16_t>((static_cast<uint8_t>(sub[4]) << 8) | sub[5]);
  std::vector<std::string> tags;
  for (uint16_t i = 0; i < tables; ++i) {
    const size_t rec = 12 + 16u * i;
    tags.push_back(sub.substr(rec, 4));
    uint32_t sum = sum32(sub, be32(sub, rec + 8), be32(sub, rec + 12));
    if (tags.back() == "head") sum -= be32(sub, be32(sub, rec + 8) + 8);
    EXPECT_EQ(sum, be32(sub, rec + 4)) << tags.back();
  }
  EXPECT_EQ(tags, (std::vector<std::string>{"OS/2", "cmap", "cvt ", "fpgm", "glyf", "head", "hhea",
                                            "hmtx", "loca", "maxp", "name", "post", "prep"}));
  EXPECT_EQ(sum32(sub, 0, sub.size()), 0xB1B0AFBAu);
}

TEST(TrueTypeSubset, RejectsWhatIsNotAUsableFont) {
  const std::string original = readFile(FontMetrics::instance().fontFile(FontStyle::Bold));
  for (const std::string& bytes :
       {std::string("not a font at all"), original.substr(0, 200), std::string("\0\1\0\0\0\0", 6)})
    EXPECT_THROW(TrueTypeFont{bytes}, std::runtime_error);
  EXPECT_THROW(TrueTypeFont::fromFile("no/such/font.ttf"), std::runtime_error);
}

}  // namespace
}  // namespace report
