/*
 * Measures and wraps UTF-8 text from the advances in the font files, and decides which face draws
 * a character. The constructor loads the four report styles and fills a table of advances and
 * glyph ids for the low code points, which stays unchanged afterwards and is read without a lock.
 * Code points the table cannot answer go through resolve, which caches what lookUp finds: the
 * report font first, then installed fonts in fontconfig's order, loaded when first needed. That
 * cache, the candidate lists and the loaded fallback faces share one mutex. Advances are per point
 * of size, and text positions are byte offsets.
 */
#include "report/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <QString>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "report/ttf_subset.h"

namespace report {

namespace {
// Being a function-local static, the string is built on first use, so setFontDirectory may also be
// called while other statics are being initialized.
std::string& fontDirOverride() {
  static std::string dir;
  return dir;
}

// The order must follow the numbers of FontStyle: the constructor loads entry s into faces_[s],
// and idx() later picks the face by the style's number.
const char* const kFiles[4] = {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf",
                               "LiberationSans-Italic.ttf", "LiberationSans-BoldItalic.ttf"};

// Tries the override, then the environment variable, then the system folders, and returns the
// first hit. The search runs per file, so the four styles may come from different folders.
std::string findFont(const char* name) {
  std::vector<std::string> dirs;
  if (!fontDirOverride().empty()) dirs.push_back(fontDirOverride());
  if (const char* env = std::getenv("ERP_REPORT_FONT_DIR")) dirs.emplace_back(env);
  dirs.insert(dirs.end(), {"/usr/share/fonts/truetype/liberation2",
                           "/usr/share/fonts/truetype/liberation", "/usr/share/fonts/liberation",
                           "/usr/share/fonts/liberation-sans", "/usr/local/share/fonts"});
  for (const auto& d : dirs) {
    std::filesystem::path p = std::filesystem::path(d) / name;
    std::error_code ec;
    // The error_code overload makes a folder that cannot be examined count as a miss instead of
    // throwing, so the search goes on to the next one.
    if (std::filesystem::exists(p, ec)) return p.string();
  }
  throw std::runtime_error(std::string("font file not found: ") + name);
}
}  // namespace

// Works only before the first successful instance() call, because the constructor is where the
// folder is read and the metrics are built once.
void FontMetrics::setFontDirectory(std::string dir) {
  fontDirOverride() = std::move(dir);
}

const FontMetrics& FontMetrics::instance() {
  // Initialization of a local static is thread-safe. If the constructor throws, the object counts
  // as not built and the next call tries again.
  static const FontMetrics metrics;
  return metrics;
}

FontMetrics::FontMetrics() {
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) throw std::runtime_error("FreeType cannot start");
  library_ = lib;
  for (size_t s = 0; s < 4; ++s) {
    Face& f = faces_[s];
    f.file = findFont(kFiles[s]);
    FT_Face face;
    if (FT_New_Face(lib, f.file.c_str(), 0, &face))
      throw std::runtime_error("cannot read font file " + f.file);
    f.ftFace = face;
    f.family = face->family_name ? face->family_name : "Liberation Sans";
    // A double, so that the divisions below keep their fractions: an advance of 1024 units in an
    // em of 2048 becomes 0.5 per point, or 5 points at size 10.
    double upem = face->units_per_EM;
    // The Windows metrics decide Arial's line spacing; hhea is the fallback.
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType gives the descender as a negative number below the baseline, hence the sign change.
    // The height spans ascent, descent and line gap, so the gap is what remains.
    double asc = face->ascender, desc = -face->descender, gap = face->height - asc - desc;
    if (os2 && os2->usWinAscent) {
      asc = os2->usWinAscent;
      desc = os2->usWinDescent;
      gap = 0;
    }
    f.ascent = asc / upem;
    f.descent = desc / upem;
    f.lineHeight = (asc + desc + gap) / upem;
    // Kept per style so that lookUp can answer Missing with the id and advance of '?' without
    // asking FreeType again.
    questionId_[s] = static_cast<uint16_t>(FT_Get_Char_Index(face, '?'));
    FT_Fixed question = 0;
    // FT_LOAD_NO_SCALE returns the advance in font units, so no pixel size has to be set on the
    // face.
    FT_Get_Advance(face, questionId_[s], FT_LOAD_NO_SCALE, &question);
    question_[s] = static_cast<float>(question / upem);
    // Characters the font lacks stay negative: they are looked up in the
    // installed fonts when a text first holds them.
    for (char32_t cp = 0; cp < kTable; ++cp) {
      FT_UInt g = isControl(cp) ? 0 : FT_Get_Char_Index(face, cp);
      FT_Fixed adv = 0;
      f.advances[cp] = -1;
      // Control characters get 0 and not -1, so glyph() and advance() answer them from the table
      // and never enter resolve.
      if (isControl(cp)) {
        f.advances[cp] = 0;
      } else if (g && !FT_Get_Advance(face, g, FT_LOAD_NO_SCALE, &adv)) {
        f.advances[cp] = static_cast<float>(adv / upem);
        f.ids[cp] = static_cast<uint16_t>(g);
      }
    }
  }
}

// Releases the charset references taken by FcCharSetCopy in candidates(). Candidate holds them as
// plain pointers and has no destructor of its own.
FontMetrics::~FontMetrics() {
  for (auto& list : candidates_)
    for (Candidate& c : list) FcCharSetDestroy(static_cast<FcCharSet*>(c.charset));
}

// Looks in the cache under the shared lock, and only on a miss takes the exclusive lock to run
// lookUp. Missing results are cached too, so a character without a font costs one search per
// style.
GlyphRef FontMetrics::resolve(char32_t cp, FontStyle s) const {
  // The style takes the two low bits: U+2192 in Bold gives 0x8648 | 1 = 0x8649. The styles need
  // separate entries because their faces and advances differ.
  const uint64_t key = (static_cast<uint64_t>(cp) << 2) | idx(s);
  {
    std::shared_lock<std::shared_mutex> l(mutex_);
    auto it = resolved_.find(key);
    if (it != resolved_.end()) return it->second;
  }
  std::unique_lock<std::shared_mutex> l(mutex_);
  // Another thread may have stored the same key between the release of the shared lock and the
  // grant of this one, so the cache is checked again.
  auto it = resolved_.find(key);
  if (it != resolved_.end()) return it->second;
  const GlyphRef g = lookUp(cp, s);
  resolved_.emplace(key, g);
  return g;
}

// Needs the exclusive lock held by resolve: it uses the shared FreeType face, may append to
// fallbacks_, and records the load state in the candidates.
GlyphRef FontMetrics::lookUp(char32_t cp, FontStyle s) const {
  if (isControl(cp)) return {GlyphRef::Control, 0, 0, 0};
  auto face = static_cast<FT_Face>(faces_[idx(s)].ftFace);
  FT_UInt g = FT_Get_Char_Index(face, cp);
  FT_Fixed adv = 0;
  if (g && !FT_Get_Advance(face, g, FT_LOAD_NO_SCALE, &adv))
    return {GlyphRef::Drawn, 0, static_cast<uint16_t>(g),
            static_cast<float>(static_cast<double>(adv) / face->units_per_EM)};
  // Taken by reference, so the face number or the -1 written below is remembered for the next
  // character.
  for (Candidate& c : candidates(s)) {
    // The charset answers from fontconfig's data, so a font file is opened only when it claims to
    // have the character.
    if (c.face < 0 || !FcCharSetHasChar(static_cast<FcCharSet*>(c.charset), cp)) continue;
    if (c.face == 0) {
      // One load per file and face, whichever styles fall back to it.
      for (size_t i = 0; i < fallbacks_.size() && c.face == 0; ++i)
        if (fallbacks_[i]->file == c.file && fallbacks_[i]->index == c.index)
          c.face = static_cast<int>(i + 1);
      if (c.face == 0) {
        try {
          auto ff = std::make_unique<FallbackFace>();
          ff->font = std::make_shared<const TrueTypeFont>(TrueTypeFont::fromFile(c.file, c.index));
          ff->file = c.file;
          ff->index = c.index;
          ff->family = c.family;
          ff->weight = c.weight;
          ff->italic = c.italic;
          fallbacks_.push_back(std::move(ff));
          // Face numbers are the position plus one, since 0 means the report font. Cached
          // GlyphRefs hold these numbers, so fallbacks_ may only grow at its end.
          c.face = static_cast<int>(fallbacks_.size());
        } catch (const std::exception&) {
          // A font our PDF writer cannot embed would print differently there: skip it.
          c.face = -1;
          continue;
        }
      }
    }
    const TrueTypeFont& font = *fallbacks_[static_cast<size_t>(c.face - 1)]->font;
    const uint16_t id = font.glyph(cp);
    // The loaded font may have no glyph although the charset listed the character; the next
    // candidate then gets its turn.
    if (!id) continue;
    return {GlyphRef::Drawn, static_cast<uint16_t>(c.face), id,
            static_cast<float>(static_cast<double>(font.advance(id)) / font.unitsPerEm())};
  }
  return {GlyphRef::Missing, 0, questionId_[idx(s)], question_[idx(s)]};
}

// Builds the fallback list of a style on its first use and returns the same list from then on. The
// caller must hold the exclusive lock.
std::vector<FontMetrics::Candidate>& FontMetrics::candidates(FontStyle s) const {
  std::vector<Candidate>& list = candidates_[idx(s)];
  if (sorted_[idx(s)]) return list;
  // Set before the work starts, so a failure of fontconfig leaves an empty list and is not retried
  // for each new character.
  sorted_[idx(s)] = true;
  if (!FcInit()) return list;
  // Bit 0 of FontStyle is bold and bit 1 is italic, so BoldItalic (3) sets both.
  const bool bold = static_cast<int>(s) & 1, italic = static_cast<int>(s) & 2;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY,
                     reinterpret_cast<const FcChar8*>(faces_[idx(s)].family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // FcFontSort expects a pattern that has been through both substitutions: the configuration's
  // rules first, then the defaults for what is still unset.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  // Every installed font in order of preference: the closest in family and
  // style first, as the desktop itself would fall back.
  FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
  FcPatternDestroy(pattern);
  if (!set) return list;
  for (int i = 0; i < set->nfont; ++i) {
    FcPattern* p = set->fonts[i];
    FcChar8 *file = nullptr, *format = nullptr, *family = nullptr;
    FcCharSet* charset = nullptr;
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcBool variable = FcFalse;
    if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch ||
        FcPatternGetCharSet(p, FC_CHARSET, 0, &charset) != FcResultMatch ||
        FcPatternGetString(p, FC_FAMILY, 0, &family) != FcResultMatch)
      continue;
    // Glyph outlines the PDF can embed as they are: TrueType, not a variable instance.
    if (FcPatternGetString(p, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
        std::strcmp(reinterpret_cast<const char*>(format), "TrueType") != 0)
      continue;
    // The results of these calls are not checked: when a property is absent, the variable keeps
    // the default set above.
    FcPatternGetBool(p, FC_VARIABLE, 0, &variable);
    FcPatternGetInteger(p, FC_INDEX, 0, &index);
    // Fontconfig puts the number of a named variable instance above the low 16 bits of the index,
    // so a larger value is no plain face number.
    if (variable || index < 0 || index > 0xFFFF) continue;
    const std::string path = reinterpret_cast<const char*>(file);
    bool report = false;
    // The files of all four report styles are left out, since a fallback is meant to come from
    // another font.
    for (const Face& f : faces_) report = report || f.file == path;
    if (report) continue;
    FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(p, FC_SLANT, 0, &slant);
    Candidate c;
    c.file = path;
    c.index = index;
    c.family = reinterpret_cast<const char*>(family);
    // Fontconfig has its own weight scale, where regular is 80 and bold 200; the conversion gives
    // 400 and 700.
    c.weight = FcWeightToOpenType(weight);
    c.italic = slant != FC_SLANT_ROMAN;
    // The pattern owns this charset and goes away with the set below, so the candidate takes its
    // own reference.
    c.charset = FcCharSetCopy(charset);
    list.push_back(std::move(c));
  }
  FcFontSetDestroy(set);
  return list;
}

// The lock guards the vector against growth by another thread. The returned reference stays valid
// after it is released, because each face lives behind a unique_ptr and is not removed.
const FallbackFace& FontMetrics::fallbackFace(uint16_t face) const {
  std::shared_lock<std::shared_mutex> l(mutex_);
  if (face == 0 || face > fallbacks_.size())
    throw std::out_of_range("no fallback font " + std::to_string(face));
  return *fallbacks_[face - 1u];
}

// Copies the source bytes of drawn characters unchanged, so the result is never longer than the
// input and the reserve suffices.
std::string FontMetrics::drawnText(std::string_view text, FontStyle s) const {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const GlyphRef g = glyph(nextCodePoint(text, i), s);
    if (g.kind == GlyphRef::Drawn)
      out.append(text.substr(start, i - start));
    else if (g.kind == GlyphRef::Missing)
      out += '?';
  }
  return out;
}

std::string normalizedText(std::string_view utf8) {
  // Every character below U+0300 (where the combining marks start) is in
  // normal form C on its own, and so is a text of them only: the common case,
  // checked on the bytes.
  bool plain = true;
  // U+0300 is encoded as CC 80, and continuation bytes end at BF, so one comparison per byte finds
  // any lead byte from there on.
  for (char c : utf8) plain = plain && static_cast<unsigned char>(c) < 0xCC;
  if (plain) return std::string(utf8);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))
      .normalized(QString::NormalizationForm_C)
      .toStdString();
}

// Needs i < s.size() and always advances i, so loops over a text end. A stray continuation byte, a
// cut sequence or a wrong follower consumes one byte and returns its value.
char32_t nextCodePoint(std::string_view s, size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  int extra = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (extra <= 0 || i + static_cast<size_t>(extra) >= s.size()) {
    ++i;
    return b;
  }
  // The mask keeps the payload bits of the lead byte. For C3 A7, extra is 1: C3 & 1F gives 3, then
  // 3 << 6 | 27 gives E7, and i moves by 2.
  char32_t cp = b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    auto c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
    if ((c & 0xC0) != 0x80) {
      ++i;
      return b;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  i += static_cast<size_t>(extra) + 1;
  return cp;
}

double FontMetrics::textWidth(std::string_view text, FontStyle s, double size) const {
  const Face& f = faces_[idx(s)];
  double w = 0;
  for (size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    // ASCII is added straight from the table without decoding. Control characters add 0, so a line
    // break inside the text does not widen it.
    if (b < 0x80 && f.advances[b] >= 0) {
      w += f.advances[b];
      ++i;
    } else {
      w += advance(nextCodePoint(text, i), f, s);
    }
  }
  return w * size;
}

std::vector<TextLine> FontMetrics::wrap(std::string_view text, FontStyle s, double size,
                                        double width, WrapMode mode) const {
  std::vector<TextLine> lines;
  const Face& f = faces_[idx(s)];
  // Compares in units per point, so advances need no scaling by size. The small tolerance keeps a
  // text that fits exactly from breaking through rounding error.
  const double limit = width / size + 1e-9;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    size_t paraEnd = end;
    if (paraEnd > start && text[paraEnd - 1] == '\r') --paraEnd;
    // One paragraph: greedy fill.
    size_t lineStart = start;
    // An empty paragraph still yields a line of length 0. So "a\n" gives two lines, {0, 1} and {2,
    // 0}, and an empty text gives one.
    if (lineStart == paraEnd) lines.push_back({lineStart, 0});
    while (lineStart < paraEnd) {
      double w = 0;
      size_t i = lineStart, lastBreak = std::string_view::npos, fitEnd = lineStart;
      while (i < paraEnd) {
        size_t before = i;
        const auto b = static_cast<unsigned char>(text[i]);
        const char32_t cp = b < 0x80 ? (++i, b) : nextCodePoint(text, i);
        if (cp == ' ') lastBreak = before;
        w += advance(cp, f, s);
        // Blanks may hang over the edge, so a blank does not by itself start a new line.
        if (w > limit && cp != ' ') {
          i = before;
          break;
        }
        fitEnd = i;
      }
      if (i >= paraEnd) {
        lines.push_back({lineStart, paraEnd - lineStart});
        break;
      }
      size_t cut, resume;
      // Both modes prefer the last blank. With unit advances and a limit of 3, "aa bb" overflows
      // at byte 3 with lastBreak 2: the line is {0, 2} and the next starts at 3.
      if (lastBreak != std::string_view::npos && lastBreak > lineStart) {
        cut = lastBreak;
        resume = lastBreak + 1;
      } else if (mode == WrapMode::Anywhere || lastBreak == lineStart) {
        cut = fitEnd > lineStart ? fitEnd : i;
        // When not even one character fits, it is taken anyway; otherwise cut would stay at
        // lineStart and the loop would not end.
        if (cut == lineStart) nextCodePoint(text, cut);
        resume = cut;
      } else {
        // A word wider than the box stays whole on its own line.
        size_t sp = text.find(' ', i);
        // The search covers the whole text, so a blank found in a later paragraph is ignored.
        cut = (sp == std::string_view::npos || sp > paraEnd) ? paraEnd : sp;
        resume = cut < paraEnd ? cut + 1 : cut;
      }
      // Drops the blanks before the break, so that several in a row do not count towards the
      // line's length.
      size_t len = cut - lineStart;
      while (len > 0 && text[lineStart + len - 1] == ' ') --len;
      lines.push_back({lineStart, len});
      lineStart = resume;
      while (lineStart < paraEnd && text[lineStart] == ' ' && mode == WrapMode::Words) ++lineStart;
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

}  // namespace report
