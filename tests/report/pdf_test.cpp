/*
 * Checks the font and number layers under PDF output, using FreeType as an independent reader. The
 * writer's tokens are compared with literal text. Font subsets are built from a list of used
 * glyphs, then read back by both TrueTypeFont and FreeType to compare ids, outlines and advances.
 * The fallback tests need installed fonts that have the sampled ideographs, emoji and check mark.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cstring>
#include <fstream>
#include <sstream>

#include "report/fonts.h"
#include "report/pdf_writer.h"
#include "report/ttf_subset.h"

namespace report {
namespace {

TEST(PdfWriter, NumbersAndStringsAsPdfReadsThem) {
  // Numbers keep at most five decimals, drop trailing zeros and never use an exponent: 2.999999
  // rounds to "3", and 0.000004 to "0" without a sign or point.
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
  // Parentheses and backslashes would end or alter a PDF literal string, so they are escaped, as
  // are line breaks. Bytes above 0x7F pass through unchanged.
  const std::pair<std::string, const char*> literals[] = {{"plain", "(plain)"},
                                                          {"f(x) = a\\b", "(f\\(x\\) = a\\\\b)"},
                                                          {"two\r\nlines", "(two\\r\\nlines)"},
                                                          {"\xE7\xE3o", "(\xE7\xE3o)"}};
  for (const auto& [bytes, text] : literals) {
    std::string out;
    appendLiteral(out, bytes);
    EXPECT_EQ(out, text);
  }
  // Text strings become UTF-16BE in hex after the byte order mark FEFF. U+1F4D2 lies beyond 16
  // bits, so it takes the surrogate pair D83D DCD2.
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
  // The cast to uint8_t matters where char is signed: a byte such as 0xE7 would otherwise extend
  // to 0xFFFFFFE7 and overwrite the higher bytes. The caller must leave four readable bytes at the
  // offset.
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(d[at + i]);
  return v;
}

// TrueType checksum: the sum of big-endian 32-bit words, wrapping on overflow. A length that is
// not a multiple of four is padded with zeros, so 5 bytes are summed as 8.
uint32_t sum32(const std::string& d, size_t begin, size_t length) {
  std::string padded = d.substr(begin, length);
  padded.resize((padded.size() + 3) & ~size_t{3}, '\0');
  uint32_t s = 0;
  for (size_t i = 0; i < padded.size(); i += 4) s += be32(padded, i);
  return s;
}

// Outline points FreeType finds for a glyph of the font (face `index`) in `bytes`.
int outlinePoints(const std::string& bytes, unsigned glyph, int index = 0) {
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_Face face;
  // Stays -1 when the font or glyph can't be loaded, which keeps a failure apart from an empty
  // glyph's 0 points.
  int points = -1;
  // FreeType returns 0 for success, hence the negation. It reads the caller's buffer without
  // copying it, so the bytes must live until FT_Done_Face.
  if (!FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(bytes.data()),
                          static_cast<FT_Long>(bytes.size()), index, &face)) {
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
  // Glyph 0 is the missing-glyph slot. Without these checks a font lacking the letters would make
  // the later comparisons pointless.
  ASSERT_NE(a, 0);
  ASSERT_NE(atilde, 0);
  std::vector<bool> used(static_cast<size_t>(font.numGlyphs()), false);
  // Only the composite itself is marked, not its parts: subset() has to bring in the components on
  // its own. B stays unmarked as the glyph that must come out empty.
  used[a] = used[atilde] = true;
  const std::string sub = font.subset(used);
  EXPECT_LT(sub.size(), original.size() / 4);

  // Used glyphs (a composite among them, drawn from its components) keep their
  // outlines; others are empty; ids and advances stay.
  EXPECT_EQ(outlinePoints(sub, a), outlinePoints(original, a));
  EXPECT_EQ(outlinePoints(sub, atilde), outlinePoints(original, atilde));
  EXPECT_GT(outlinePoints(sub, atilde), 0);
  EXPECT_EQ(outlinePoints(sub, b), 0);
  // Shows that the 0 points above come from subsetting and not from a glyph that was empty to
  // begin with.
  EXPECT_GT(outlinePoints(original, b), 0);
  const TrueTypeFont reread(sub);
  EXPECT_EQ(reread.glyph('A'), a);
  EXPECT_EQ(reread.advance(a), font.advance(a));

  // The directory lists the tables a viewer needs, with right checksums, and
  // the whole file sums to the magic number.
  const uint16_t tables = static_cast<uint16_t>((static_cast<uint8_t>(sub[4]) << 8) | sub[5]);
  std::vector<std::string> tags;
  for (uint16_t i = 0; i < tables; ++i) {
    // The table directory follows a 12-byte header, with 16 bytes a record: tag, checksum, offset
    // and length, four bytes each. Record 2 thus starts at byte 44.
    const size_t rec = 12 + 16u * i;
    tags.push_back(sub.substr(rec, 4));
    uint32_t sum = sum32(sub, be32(sub, rec + 8), be32(sub, rec + 12));
    // The head checksum is defined with its adjustment field, at offset 8 of the table, taken as
    // zero. The field is filled in the finished file, so its value is subtracted again.
    if (tags.back() == "head") sum -= be32(sub, be32(sub, rec + 8) + 8);
    EXPECT_EQ(sum, be32(sub, rec + 4)) << tags.back();
  }
  // Tags must appear in ascending byte order, which puts the uppercase OS/2 before the lowercase
  // names.
  EXPECT_EQ(tags, (std::vector<std::string>{"OS/2", "cmap", "cvt ", "fpgm", "glyf", "head", "hhea",
                                            "hmtx", "loca", "maxp", "name", "post", "prep"}));
  EXPECT_EQ(sum32(sub, 0, sub.size()), 0xB1B0AFBAu);
}

// What FreeType reads for a character from face `index` of a font file: its
// glyph and advance in thousandths of an em.
std::pair<unsigned, double> freeType(const std::string& file, int index, char32_t cp) {
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_Face face;
  // Glyph 0 with advance -1 is the result when the face doesn't open or lacks the character, so a
  // failed lookup can't pass for a zero-width glyph.
  std::pair<unsigned, double> out{0, -1};
  if (!FT_New_Face(lib, file.c_str(), index, &face)) {
    out.first = FT_Get_Char_Index(face, cp);
    FT_Fixed adv = 0;
    // Without scaling the advance is in font units. Dividing by the units per em makes fonts
    // comparable: 1024 units of a 2048-unit em give 500.
    if (out.first && !FT_Get_Advance(face, out.first, FT_LOAD_NO_SCALE, &adv))
      out.second = static_cast<double>(adv) * 1000 / face->units_per_EM;
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return out;
}

// A character the report font lacks is drawn by an installed font that has
// it, and measured, wrapped and aligned with that font's advance.
TEST(FontFallback, CharactersTheReportFontLacksMeasureWithTheFontThatDrawsThem) {
  const FontMetrics& fm = FontMetrics::instance();
  struct Case {
    const char* text;
    char32_t cp;
    FontStyle style;
  };
  for (const Case& c :
       {Case{"漢", U'漢', FontStyle::Regular}, Case{"字", U'字', FontStyle::Bold},
        Case{"🙂", U'🙂', FontStyle::Regular}, Case{"✓", U'✓', FontStyle::BoldItalic}}) {
    const GlyphRef g = fm.glyph(c.cp, c.style);
    ASSERT_EQ(g.kind, GlyphRef::Drawn) << c.text;
    // Face 0 is the report font itself. A higher number selects the fallback face that supplies
    // the glyph.
    ASSERT_GT(g.face, 0) << c.text;
    const FallbackFace& ff = fm.fallbackFace(g.face);
    const auto [id, advance] = freeType(ff.file, ff.index, c.cp);
    EXPECT_EQ(g.id, id) << c.text << " from " << ff.file;
    // At size 1000 a text width equals thousandths of an em, the unit freeType() returns.
    EXPECT_NEAR(fm.textWidth(c.text, c.style, 1000), advance, 0.01)
        << c.text << " from " << ff.file;
    EXPECT_EQ(fm.drawnText(c.text, c.style), c.text);
  }
  // An ideograph is full width, not the '?' it used to print as.
  EXPECT_GT(fm.textWidth("漢", FontStyle::Regular, 10),
            1.5 * fm.textWidth("?", FontStyle::Regular, 10));
  // Width must add up across font changes: the mixed text measures the same as its pieces. The
  // tolerance only covers floating-point summing in a different order.
  EXPECT_NEAR(fm.textWidth("Ação ĀŁŒ €—… 漢字 🙂", FontStyle::Regular, 10),
              fm.textWidth("Ação ĀŁŒ €—… ", FontStyle::Regular, 10) +
                  fm.textWidth("漢字", FontStyle::Regular, 10) +
                  fm.textWidth(" 🙂", FontStyle::Regular, 10),
              1e-9);
  // Lines break by the fallback font's widths.
  const double w = fm.textWidth("漢字漢字", FontStyle::Regular, 10) + 0.1;
  const auto lines = fm.wrap("漢字漢字 漢字", FontStyle::Regular, 10, w, WrapMode::Words);
  ASSERT_EQ(lines.size(), 2u);
  // Line lengths count UTF-8 bytes, not characters: four ideographs of three bytes make 12, and
  // the space at the break is not included.
  EXPECT_EQ(lines[0].length, std::string("漢字漢字").size());

  // A character no installed font has (an unassigned code point) prints as
  // the report font's '?', in every style, and measures as one.
  for (FontStyle s :
       {FontStyle::Regular, FontStyle::Bold, FontStyle::Italic, FontStyle::BoldItalic}) {
    const GlyphRef g = fm.glyph(0x378, s);
    EXPECT_EQ(g.kind, GlyphRef::Missing);
    EXPECT_EQ(g.face, 0);
    EXPECT_EQ(g.id, fm.glyph('?', s).id);
    EXPECT_EQ(fm.textWidth("a\u0378", s, 10), fm.textWidth("a?", s, 10));
    // The control character vanishes, whereas the unassigned one turns into '?'.
    EXPECT_EQ(fm.drawnText("a\x01\u0378", s), "a?");
  }
}

// Fallback fonts come in collections (.ttc) and map characters beyond the
// BMP (emoji) through their full-Unicode cmap; a subset keeps such a glyph.
TEST(TrueTypeSubset, ReadsAFaceOfACollectionAndCharactersBeyondTheBmp) {
  const FontMetrics& fm = FontMetrics::instance();
  for (const char32_t cp : {U'漢', U'🙂'}) {
    const GlyphRef g = fm.glyph(cp, FontStyle::Regular);
    ASSERT_GT(g.face, 0);
    const FallbackFace& ff = fm.fallbackFace(g.face);
    const std::string original = readFile(ff.file);
    const TrueTypeFont font(original, ff.index);
    const uint16_t id = font.glyph(cp);
    EXPECT_EQ(id, freeType(ff.file, ff.index, cp).first) << ff.file;
    std::vector<bool> used(static_cast<size_t>(font.numGlyphs()), false);
    used[id] = true;
    const std::string sub = font.subset(used);
    EXPECT_LT(sub.size(), original.size() / 8) << "glyph names and unused outlines left out";
    // The subset is a single font even when its source was a collection, so it is opened without a
    // face index; only the original needs ff.index below.
    const TrueTypeFont reread(sub);
    EXPECT_EQ(reread.glyph(cp), id);
    EXPECT_GT(outlinePoints(sub, id), 0);
    EXPECT_EQ(outlinePoints(sub, id), outlinePoints(original, id, ff.index));
    // Collections start with the tag "ttcf". A face index beyond the ones they hold must throw
    // instead of falling back to another face.
    if (original.compare(0, 4, "ttcf") == 0) {
      EXPECT_THROW(TrueTypeFont(original, 99), std::runtime_error);
    }
  }
  const std::string single = readFile(fm.fontFile(FontStyle::Regular));
  // A plain font file has just face 0, so index 1 is refused as well.
  EXPECT_THROW(TrueTypeFont(single, 1), std::runtime_error);
}

TEST(TrueTypeSubset, RejectsWhatIsNotAUsableFont) {
  const std::string original = readFile(FontMetrics::instance().fontFile(FontStyle::Bold));
  // Three kinds of bad input: plain text, a font cut off after 200 bytes, and a header announcing
  // zero tables. The last needs its explicit length of 6, since its first byte is NUL and would
  // end a C string. The braces in TrueTypeFont{bytes} are needed too: with parentheses the
  // statement would declare a variable named bytes.
  for (const std::string& bytes :
       {std::string("not a font at all"), original.substr(0, 200), std::string("\0\1\0\0\0\0", 6)})
    EXPECT_THROW(TrueTypeFont{bytes}, std::runtime_error);
  EXPECT_THROW(TrueTypeFont::fromFile("no/such/font.ttf"), std::runtime_error);
}

}  // namespace
}  // namespace report
