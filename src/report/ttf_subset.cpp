/*
 * Reads a TrueType font's metrics, name and character map, and writes a smaller font holding just
 * the outlines that are used. The constructor checks the table directory and the tables it needs,
 * so the lookups rely on them being present. glyph() maps a character to a glyph id, and the ids
 * collected that way go to subset() as flags. Glyph ids stay the same in the subset, so text
 * encoded with them remains valid. Numbers are read through bounds-checked big-endian helpers that
 * throw on truncated data.
 */
#include "report/ttf_subset.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace report {

namespace {
uint16_t u16(std::string_view d, size_t at) {
  if (at + 2 > d.size()) throw std::runtime_error("TrueType font is truncated");
  return static_cast<uint16_t>((static_cast<uint8_t>(d[at]) << 8) |
                               static_cast<uint8_t>(d[at + 1]));
}
uint32_t u32(std::string_view d, size_t at) {
  return (static_cast<uint32_t>(u16(d, at)) << 16) | u16(d, at + 2);
}
int16_t s16(std::string_view d, size_t at) {
  return static_cast<int16_t>(u16(d, at));
}

void put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v & 0xFF);
}
void put32(std::string& out, uint32_t v) {
  put16(out, static_cast<uint16_t>(v >> 16));
  put16(out, static_cast<uint16_t>(v & 0xFFFF));
}
void set32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out[at + static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
}

uint32_t tagOf(const char* t) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(t[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 8) | static_cast<uint8_t>(t[3]);
}

// Sum of big-endian 32-bit words, the data padded with zeros to a multiple of 4.
uint32_t checksum(std::string_view d) {
  // The sum wraps modulo 2^32, as the format wants. The bytes 00 01 00 00 02 count as 0x00010000 +
  // 0x02000000 = 0x02010000.
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 4 <= d.size(); i += 4) sum += u32(d, i);
  if (i < d.size()) {
    char tail[4] = {};
    std::memcpy(tail, d.data() + i, d.size() - i);
    sum += u32(std::string_view(tail, 4), 0);
  }
  return sum;
}

// Listed in ascending byte order of the tags (capitals before small letters), because the table
// directory must be sorted; subset() writes them in this order.
const char* const kKept[] = {"OS/2", "cmap", "cvt ", "fpgm", "glyf", "head", "hhea",
                             "hmtx", "loca", "maxp", "name", "post", "prep"};
}  // namespace

TrueTypeFont TrueTypeFont::fromFile(const std::string& path, int index) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read font file " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return TrueTypeFont(std::move(ss).str(), index);
}

TrueTypeFont::TrueTypeFont(std::string bytes, int index) : data_(std::move(bytes)) {
  std::string_view d = data_;
  size_t dir = 0;
  // Index 0 also suits a plain font file, whose directory starts at byte 0.
  if (u32(d, 0) == tagOf("ttcf")) {
    // A collection: its faces' directories point into the one file.
    if (index < 0 || static_cast<uint32_t>(index) >= u32(d, 8))
      throw std::runtime_error("font collection has no face " + std::to_string(index));
    dir = u32(d, 12 + 4 * static_cast<size_t>(index));
  } else if (index != 0) {
    throw std::runtime_error("font file holds one face, not face " + std::to_string(index));
  }
  // Fonts with CFF outlines carry another signature and stop here, since subset() works on glyf
  // and loca.
  if (u32(d, dir) != 0x00010000 && u32(d, dir) != tagOf("true"))
    throw std::runtime_error("not a TrueType font");
  const uint16_t n = u16(d, dir + 4);
  for (uint16_t i = 0; i < n; ++i) {
    size_t rec = dir + 12 + 16u * i;
    // The record's second word, the table's checksum, is skipped. Offsets count from the start of
    // the file, in a collection too.
    Table t{u32(d, rec), u32(d, rec + 8), u32(d, rec + 12)};
    // Added in 64 bits, so a huge offset and length cannot wrap round and pass the test.
    if (static_cast<uint64_t>(t.offset) + t.length > d.size())
      throw std::runtime_error("TrueType font is truncated");
    tables_.push_back(t);
  }
  for (const char* tag : {"head", "hhea", "maxp", "hmtx", "loca", "glyf", "cmap"})
    if (!find(tag)) throw std::runtime_error(std::string("TrueType font lacks its ") + tag);

  std::string_view head = table("head");
  unitsPerEm_ = u16(head, 18);
  for (int i = 0; i < 4; ++i) bbox[i] = s16(head, 36 + 2 * static_cast<size_t>(i));
  locFormat_ = s16(head, 50);
  std::string_view hhea = table("hhea");
  ascent = s16(hhea, 4);
  descent = s16(hhea, 6);
  numHMetrics_ = u16(hhea, 34);
  numGlyphs_ = u16(table("maxp"), 4);
  // Each full metric takes 4 bytes, and loca has one entry more than there are glyphs, because a
  // glyph ends where the next begins. advance() and glyphOffset() depend on these sizes.
  if (numHMetrics_ == 0 || table("hmtx").size() < 4u * static_cast<size_t>(numHMetrics_) ||
      table("loca").size() < static_cast<size_t>(numGlyphs_ + 1) * (locFormat_ ? 4 : 2))
    throw std::runtime_error("TrueType font has bad metrics");
  // The ascent stands in for the capital height unless OS/2 is version 2 or later, where that
  // field exists.
  capHeight = ascent;
  std::string_view os2 = table("OS/2");
  if (os2.size() >= 64) {
    bold = u16(os2, 4) >= 600;
    if (u16(os2, 0) >= 2 && os2.size() >= 90) capHeight = s16(os2, 88);
  }
  std::string_view post = table("post");
  if (post.size() >= 16) {
    // A signed 16.16 fixed-point number: 0xFFF40000 is -786432, and divided by 65536 gives -12
    // degrees.
    italicAngle = static_cast<int32_t>(u32(post, 4)) / 65536.0;
    fixedPitch = u32(post, 12) != 0;
  }

  // The PostScript name, from the Windows or the Macintosh record.
  std::string_view name = table("name");
  if (name.size() >= 6) {
    const uint16_t count = u16(name, 2), strings = u16(name, 4);
    for (uint16_t i = 0; i < count && postScriptName.empty(); ++i) {
      size_t rec = 6 + 12u * i;
      const uint16_t platform = u16(name, rec), id = u16(name, rec + 6), len = u16(name, rec + 8),
                     off = u16(name, rec + 10);
      // Name id 6 is the PostScript name. A record whose string runs past the table is passed
      // over, and the search goes on.
      if (id != 6 || static_cast<size_t>(strings) + off + len > name.size()) continue;
      std::string_view s = name.substr(static_cast<size_t>(strings) + off, len);
      // Windows strings are big-endian UTF-16, so the odd bytes hold the ASCII characters;
      // Macintosh strings have one byte per character.
      if (platform == 3)
        for (size_t k = 1; k < s.size(); k += 2) postScriptName += s[k];
      else if (platform == 1)
        postScriptName = s;
    }
  }
  if (postScriptName.empty()) postScriptName = "Font";

  // The Unicode mappings: the BMP one (format 4) and, where the font has
  // characters beyond it (emoji, rare ideographs), the full one (format 12).
  std::string_view cmap = table("cmap");
  // Kept as a position in the whole file, since glyph() follows format 4 range offsets through
  // data_ and not through the cmap view.
  const size_t base = static_cast<size_t>(find("cmap")->offset);
  for (uint16_t i = 0, n2 = u16(cmap, 2); i < n2; ++i) {
    size_t rec = 4 + 8u * i;
    const uint16_t platform = u16(cmap, rec), encoding = u16(cmap, rec + 2);
    const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
    if (!unicode) continue;
    size_t sub = u32(cmap, rec + 4);
    const uint16_t format = u16(cmap, sub);
    if (format == 12 && groups_.empty()) {
      const uint32_t count = u32(cmap, sub + 12);
      // A group takes 12 bytes, so a count larger than the rest of the table could hold is refused
      // before the loop.
      if (count > (cmap.size() - sub) / 12) throw std::runtime_error("TrueType font is truncated");
      for (uint32_t k = 0; k < count; ++k) {
        const size_t at = sub + 16 + 12u * k;
        const Group grp{u32(cmap, at), u32(cmap, at + 4), u32(cmap, at + 8)};
        // Groups that are reversed, overlapping or out of order are dropped: the binary search in
        // glyph() needs them ascending and disjoint.
        if (grp.end >= grp.start && (groups_.empty() || grp.start > groups_.back().end))
          groups_.push_back(grp);
      }
    }
    if (format != 4 || !cmapEnd_.empty()) continue;
    // The field holds twice the segment count. Four parallel arrays follow, with a 2-byte pad
    // after the end codes: with 3 segments, ends begin at sub + 14, starts at 22, deltas at 28 and
    // range offsets at 34.
    const uint16_t segs = u16(cmap, sub + 6) / 2;
    const size_t ends = sub + 14, starts = ends + 2u * segs + 2, deltas = starts + 2u * segs,
                 ranges = deltas + 2u * segs;
    for (uint16_t s = 0; s < segs; ++s) {
      cmapEnd_.push_back(u16(cmap, ends + 2u * s));
      cmapStart_.push_back(u16(cmap, starts + 2u * s));
      cmapDelta_.push_back(s16(cmap, deltas + 2u * s));
      cmapRangeOffset_.push_back(u16(cmap, ranges + 2u * s));
    }
    cmapRangeOffsetPos_ = static_cast<uint32_t>(base + ranges);
  }
  if (cmapEnd_.empty() && groups_.empty())
    throw std::runtime_error("TrueType font has no Unicode cmap");
}

const TrueTypeFont::Table* TrueTypeFont::find(const char* tag) const {
  const uint32_t t = tagOf(tag);
  for (const Table& x : tables_)
    if (x.tag == t) return &x;
  return nullptr;
}

std::string_view TrueTypeFont::table(const char* tag) const {
  const Table* t = find(tag);
  return t ? std::string_view(data_).substr(t->offset, t->length) : std::string_view();
}

uint16_t TrueTypeFont::glyph(char32_t cp) const {
  // A format 12 map, when present, is used alone. Glyph 0 means the font has no such character.
  if (!groups_.empty()) {
    auto it = std::upper_bound(groups_.begin(), groups_.end(), cp,
                               [](char32_t c, const Group& g) { return c < g.start; });
    // upper_bound finds the first group starting after cp, so the one before it is the only
    // candidate. A group from 0x1F600 with first glyph 500 maps 0x1F602 to 502.
    if (it == groups_.begin() || cp > (--it)->end) return 0;
    const uint32_t g = it->glyph + (cp - it->start);
    return g < static_cast<uint32_t>(numGlyphs_) ? static_cast<uint16_t>(g) : 0;
  }
  if (cp > 0xFFFF) return 0;
  for (size_t s = 0; s < cmapEnd_.size(); ++s) {
    // Segments ascend by end code, so the first one ending at or after cp either holds it or shows
    // a gap.
    if (cp > cmapEnd_[s]) continue;
    if (cp < cmapStart_[s]) return 0;
    uint16_t g = static_cast<uint16_t>(cp);
    if (cmapRangeOffset_[s] != 0) {
      // The range offset counts in bytes from its own word in the file, hence the 2 * s; the last
      // term steps to the character's entry.
      size_t at = cmapRangeOffsetPos_ + 2 * s + cmapRangeOffset_[s] + 2 * (cp - cmapStart_[s]);
      if (at + 2 > data_.size()) return 0;
      g = u16(data_, at);
      // A zero entry already means missing, so the delta must not be added to it.
      if (g == 0) return 0;
    }
    // The sum wraps modulo 65536. With no range offset, character 65 and delta -29 give glyph 36.
    g = static_cast<uint16_t>(g + cmapDelta_[s]);
    return g < numGlyphs_ ? g : 0;
  }
  return 0;
}

uint16_t TrueTypeFont::advance(uint16_t g) const {
  // Glyphs beyond the last full metric share its advance; a fixed-pitch font may store just one.
  const int i = std::min<int>(g, numHMetrics_ - 1);
  return u16(table("hmtx"), 4u * static_cast<size_t>(i));
}

uint32_t TrueTypeFont::glyphOffset(uint16_t g) const {
  std::string_view loca = table("loca");
  // The short format stores half the offset: an entry of 50 means byte 100.
  return locFormat_ ? u32(loca, 4u * g) : 2u * u16(loca, 2u * g);
}

std::string TrueTypeFont::subset(const std::vector<bool>& used) const {
  std::string_view glyf = table("glyf");
  std::vector<bool> keep(static_cast<size_t>(numGlyphs_), false);
  // Glyph 0 is kept whatever was used, since it is the one shown for missing characters.
  std::vector<uint16_t> todo{0};
  for (size_t g = 0; g < used.size() && g < keep.size(); ++g)
    if (used[g]) todo.push_back(static_cast<uint16_t>(g));
  while (!todo.empty()) {
    const uint16_t g = todo.back();
    todo.pop_back();
    // Skipping glyphs already kept ends the walk even when components are shared or refer to each
    // other.
    if (g >= keep.size() || keep[g]) continue;
    keep[g] = true;
    const uint32_t begin = glyphOffset(g), end = glyphOffset(static_cast<uint16_t>(g + 1));
    // Empty glyphs and simple ones have no components; a negative contour count marks a composite.
    if (end <= begin || end > glyf.size() || s16(glyf, begin) >= 0) continue;
    // A composite glyph: its components must keep their outlines too.
    size_t at = begin + 10;
    // The components start after the 10-byte glyph header. Each has flags and a glyph id, two
    // arguments of a byte or a word each, then an optional transform of 2, 4 or 8 bytes. Flags
    // 0x29 mean word arguments, one scale and more to come: 4 + 4 + 2 = 10 bytes to the next
    // component.
    for (;;) {
      const uint16_t flags = u16(glyf, at), component = u16(glyf, at + 2);
      todo.push_back(component);
      at += 4 + ((flags & 0x1) ? 4 : 2);
      if (flags & 0x8)
        at += 2;
      else if (flags & 0x40)
        at += 4;
      else if (flags & 0x80)
        at += 8;
      if (!(flags & 0x20)) break;
    }
  }

  std::string newGlyf, newLoca;
  for (uint16_t g = 0; g < numGlyphs_; ++g) {
    // A dropped glyph still gets its entry; the next entry repeats the same offset, which makes it
    // empty without renumbering the others.
    put32(newLoca, static_cast<uint32_t>(newGlyf.size()));
    if (!keep[g]) continue;
    const uint32_t begin = glyphOffset(g), end = glyphOffset(static_cast<uint16_t>(g + 1));
    if (end > begin && end <= glyf.size()) newGlyf.append(glyf.substr(begin, end - begin));
    while (newGlyf.size() % 4) newGlyf += '\0';
  }
  put32(newLoca, static_cast<uint32_t>(newGlyf.size()));
  std::string newHead(table("head"));
  // The file-wide checksum field must be zero while the sums are taken; it is filled in at the
  // end.
  set32(newHead, 8, 0);
  newHead[50] = 0;
  newHead[51] = 1;  // the rebuilt loca holds 32-bit offsets

  // The glyph names go (version 3): the PDF names glyphs by id, and a CJK
  // font's names alone would outweigh the page.
  std::string newPost(table("post").substr(0, 32));
  if (newPost.size() == 32) set32(newPost, 0, 0x00030000);

  // These views point into the strings built above, which must stay unchanged until the font is
  // written.
  std::vector<std::pair<const char*, std::string_view>> out;
  for (const char* tag : kKept) {
    std::string_view body = std::strcmp(tag, "glyf") == 0   ? std::string_view(newGlyf)
                            : std::strcmp(tag, "loca") == 0 ? std::string_view(newLoca)
                            : std::strcmp(tag, "head") == 0 ? std::string_view(newHead)
                            : std::strcmp(tag, "post") == 0 && newPost.size() == 32
                                ? std::string_view(newPost)
                                : table(tag);
    if (find(tag)) out.emplace_back(tag, body);
  }
  const auto n = static_cast<uint16_t>(out.size());
  uint16_t pow2 = 1, log2 = 0;
  // The largest power of two not above n, for the header's binary search fields. With 13 tables it
  // is 8 with log2 3, so the fields are 128, 3 and 208 - 128 = 80.
  while (pow2 * 2 <= n) {
    pow2 = static_cast<uint16_t>(pow2 * 2);
    ++log2;
  }
  std::string font;
  put32(font, 0x00010000);
  put16(font, n);
  put16(font, static_cast<uint16_t>(pow2 * 16));
  put16(font, log2);
  put16(font, static_cast<uint16_t>(n * 16 - pow2 * 16));
  // Table data begins after the 12-byte header and 16 bytes per record: 220 for 13 tables.
  size_t offset = 12 + 16u * n, headAt = 0;
  for (const auto& [tag, body] : out) {
    put32(font, tagOf(tag));
    put32(font, checksum(body));
    put32(font, static_cast<uint32_t>(offset));
    put32(font, static_cast<uint32_t>(body.size()));
    if (std::strcmp(tag, "head") == 0) headAt = offset;
    // The record states the true length, while the offset moves on by the length rounded up to 4,
    // so 5 bytes take 8. The loop below must pad the same way and keep the same order, or the
    // offsets would be wrong.
    offset += (body.size() + 3) & ~size_t{3};
  }
  for (const auto& [tag, body] : out) {
    font.append(body);
    while (font.size() % 4) font += '\0';
  }
  // With this value in place, the words of the whole file add up to 0xB1B0AFBA, as the format
  // requires.
  set32(font, headAt + 8, 0xB1B0AFBAu - checksum(font));
  return font;
}

}  // namespace report
