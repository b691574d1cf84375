#include "report/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <QString>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace report {

namespace {
std::string& fontDirOverride() {
  static std::string dir;
  return dir;
}

const char* const kFiles[4] = {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf",
                               "LiberationSans-Italic.ttf", "LiberationSans-BoldItalic.ttf"};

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
    if (std::filesystem::exists(p, ec)) return p.string();
  }
  throw std::runtime_error(std::string("font file not found: ") + name);
}
}  // namespace

void FontMetrics::setFontDirectory(std::string dir) {
  fontDirOverride() = std::move(dir);
}

const FontMetrics& FontMetrics::instance() {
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
    double upem = face->units_per_EM;
    // The Windows metrics decide Arial's line spacing; hhea is the fallback.
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    double asc = face->ascender, desc = -face->descender, gap = face->height - asc - desc;
    if (os2 && os2->usWinAscent) {
      asc = os2->usWinAscent;
      desc = os2->usWinDescent;
      gap = 0;
    }
    f.ascent = asc / upem;
    f.descent = desc / upem;
    f.lineHeight = (asc + desc + gap) / upem;
    FT_Fixed question = 0;
    FT_Get_Advance(face, FT_Get_Char_Index(face, '?'), FT_LOAD_NO_SCALE, &question);
    // A character the font lacks prints as '?' (the PDF device draws the same).
    for (char32_t cp = 0; cp < f.advances.size(); ++cp) {
      FT_UInt g = isControl(cp) ? 0 : FT_Get_Char_Index(face, cp);
      FT_Fixed adv = 0;
      if (isControl(cp))
        f.advances[cp] = 0;
      else if (g && !FT_Get_Advance(face, g, FT_LOAD_NO_SCALE, &adv))
        f.advances[cp] = static_cast<float>(adv / upem);
      else
        f.advances[cp] = static_cast<float>(question / upem);
    }
  }
}

float FontMetrics::Face::advance(char32_t cp) const {
  if (cp < advances.size()) return advances[cp];
  auto face = static_cast<FT_Face>(ftFace);
  FT_UInt g = FT_Get_Char_Index(face, cp);
  FT_Fixed adv = 0;
  if (g && !FT_Get_Advance(face, g, FT_LOAD_NO_SCALE, &adv))
    return static_cast<float>(static_cast<double>(adv) / face->units_per_EM);
  return advances['?'];
}

std::string FontMetrics::drawnText(std::string_view text, FontStyle s) const {
  auto face = static_cast<FT_Face>(faces_[idx(s)].ftFace);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const char32_t cp = nextCodePoint(text, i);
    if (isControl(cp)) continue;
    if (cp < 0x80 || FT_Get_Char_Index(face, cp))
      out.append(text.substr(start, i - start));
    else
      out += '?';
  }
  return out;
}

std::string normalizedText(std::string_view utf8) {
  // Every character below U+0300 (where the combining marks start) is in
  // normal form C on its own, and so is a text of them only: the common case,
  // checked on the bytes.
  bool plain = true;
  for (char c : utf8) plain = plain && static_cast<unsigned char>(c) < 0xCC;
  if (plain) return std::string(utf8);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))
      .normalized(QString::NormalizationForm_C)
      .toStdString();
}

char32_t nextCodePoint(std::string_view s, size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  int extra = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (extra <= 0 || i + static_cast<size_t>(extra) >= s.size()) {
    ++i;
    return b;
  }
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
    if (b < 0x80) {
      w += f.advances[b];
      ++i;
    } else {
      w += f.advance(nextCodePoint(text, i));
    }
  }
  return w * size;
}

std::vector<TextLine> FontMetrics::wrap(std::string_view text, FontStyle s, double size,
                                        double width, WrapMode mode) const {
  std::vector<TextLine> lines;
  const Face& f = faces_[idx(s)];
  const double limit = width / size + 1e-9;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    size_t paraEnd = end;
    if (paraEnd > start && text[paraEnd - 1] == '\r') --paraEnd;
    // One paragraph: greedy fill.
    size_t lineStart = start;
    if (lineStart == paraEnd) lines.push_back({lineStart, 0});
    while (lineStart < paraEnd) {
      double w = 0;
      size_t i = lineStart, lastBreak = std::string_view::npos, fitEnd = lineStart;
      while (i < paraEnd) {
        size_t before = i;
        char32_t cp = nextCodePoint(text, i);
        if (cp == ' ') lastBreak = before;
        w += f.advance(cp);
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
      if (lastBreak != std::string_view::npos && lastBreak > lineStart) {
        cut = lastBreak;
        resume = lastBreak + 1;
      } else if (mode == WrapMode::Anywhere || lastBreak == lineStart) {
        cut = fitEnd > lineStart ? fitEnd : i;
        if (cut == lineStart) nextCodePoint(text, cut);
        resume = cut;
      } else {
        // A word wider than the box stays whole on its own line.
        size_t sp = text.find(' ', i);
        cut = (sp == std::string_view::npos || sp > paraEnd) ? paraEnd : sp;
        resume = cut < paraEnd ? cut + 1 : cut;
      }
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
