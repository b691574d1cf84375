#include <sys/resource.h>
#include <unistd.h>

#include <QImage>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "report/device.h"
#include "report/pdf_writer.h"
#include "report/report.h"
#include "report/ttf_subset.h"
#include "util/output_file.h"

namespace report {

namespace {
void appendRgb(std::string& out, Rgb c, const char* op) {
  appendNumber(out, ((c >> 16) & 0xFF) / 255.0);
  out += ' ';
  appendNumber(out, ((c >> 8) & 0xFF) / 255.0);
  out += ' ';
  appendNumber(out, (c & 0xFF) / 255.0);
  out += op;
}

void appendRef(std::string& out, uint32_t id) {
  out += std::to_string(id);
  out += " 0 R";
}

// Width, height and colour components from a JPEG's frame header; false
// when the bytes hold none.
bool jpegFrame(std::string_view d, int& w, int& h, int& components) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(d[i]); };
  if (d.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8) return false;
  size_t i = 2;
  while (i + 9 < d.size()) {
    if (byte(i) != 0xFF) return false;
    const unsigned char m = byte(i + 1);
    if (m == 0xFF) {
      ++i;
      continue;
    }
    const size_t len = (static_cast<size_t>(byte(i + 2)) << 8) | byte(i + 3);
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      h = (byte(i + 5) << 8) | byte(i + 6);
      w = (byte(i + 7) << 8) | byte(i + 8);
      components = byte(i + 9);
      return w > 0 && h > 0 && (components == 1 || components == 3 || components == 4);
    }
    i += 2 + len;
  }
  return false;
}
}  // namespace

struct PdfDevice::State : Canvas {
  // Composite fonts: text is written as glyph ids (Identity-H), so every
  // glyph the font has prints, and a ToUnicode map lets it extract as the
  // character it was drawn for. The report font's four styles are /F1 to
  // /F4; the installed fonts that lend it glyphs follow, as the pages need them.
  struct Font {
    std::shared_ptr<const TrueTypeFont> file;
    std::vector<char32_t> usedFor;  // by glyph: the first character drawn with it, 0 unused
    int number = 0;                 // its resource name /F<number>
    bool selected = false;          // named by some page, so written at the end
    // The report font's glyph for the code points below 0x500, as the
    // metrics give it: -1 not looked up yet, -2 drawn otherwise.
    std::array<int32_t, 0x500> low;
    Font() { low.fill(-1); }
  };

  std::unique_ptr<PdfWriter> out;
  std::string title;
  double pageWidth = 0, pageHeight = 0;  // of the report's paper, for an empty report's page
  uint32_t pagesId = 0, resourcesId = 0;
  std::vector<uint32_t> pageIds;
  // The outline's entries as the pages bring them; the tree is written at the end.
  struct OutlineEntry {
    uint32_t page;
    float y;  // from the bottom of the page, as PDF measures
    int level;
    std::string title;
  };
  std::vector<OutlineEntry> outline;
  std::array<Font, 4> fonts;
  std::vector<std::unique_ptr<Font>> fallbacks;  // by fallback face - 1
  // Each picture's XObject (0: unreadable). Weak keys name a picture for the
  // whole job without keeping its bytes once the pages no longer hold it.
  std::map<std::weak_ptr<const ImageData>, uint32_t, std::owner_less<>> images;
  std::vector<uint32_t> imageIds;

  std::string content, glyphBytes;
  double height = 0;
  // What the page's graphics state holds, to skip repeated operators.
  int curFont = 0;
  float curSize = 0;
  Rgb curFill = 0;
  bool inText = false;
  long long lineX = 0, lineY = 0;  // text line start, in units of the last decimal written

  void num(double v) {
    appendNumber(content, v);
    content += ' ';
  }
  void endText() {
    if (inText) content += "ET\n";
    inText = false;
  }
  void setFill(Rgb c) {
    if (c == curFill) return;
    curFill = c;
    appendRgb(content, c, " rg\n");
  }
  void rect(const Box& b) {
    num(b.x);
    num(height - b.y - b.h);
    num(b.w);
    num(b.h);
    content += "re\n";
  }
  void drawBox(const Box& b) override {
    endText();
    if (b.filled) {
      setFill(b.fill);
      rect(b);
      content += "f\n";
    }
    if (b.strokeWidth > 0) {
      num(b.strokeWidth);
      content += "w\n";
      appendRgb(content, b.stroke, " RG\n");
      rect(b);
      content += "S\n";
    }
  }
  uint32_t imageObject(const std::shared_ptr<const ImageData>& img) {
    auto it = images.find(img);
    if (it != images.end()) return it->second;
    uint32_t& slot = images[img];
    std::string_view bytes = img->bytes;
    int w = 0, h = 0, comps = 0;
    std::string dict;
    std::string data, alpha;
    if (img->format == ImageData::Format::Jpeg && jpegFrame(bytes, w, h, comps)) {
      dict = comps == 1   ? "/ColorSpace /DeviceGray"
             : comps == 3 ? "/ColorSpace /DeviceRGB"
                          : "/ColorSpace /DeviceCMYK /Decode [1 0 1 0 1 0 1 0]";
      dict += " /Filter /DCTDecode";
      data = bytes;
    } else if (img->format == ImageData::Format::Png) {
      QImage q = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()),
                                  static_cast<int>(bytes.size()), "PNG");
      if (q.isNull()) return slot = 0;
      const bool hasAlpha = q.hasAlphaChannel();
      q = q.convertToFormat(hasAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
      w = q.width();
      h = q.height();
      data.reserve(static_cast<size_t>(w) * h * 3);
      if (hasAlpha) alpha.reserve(static_cast<size_t>(w) * h);
      for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const char*>(q.constScanLine(y));
        if (!hasAlpha) {
          data.append(row, static_cast<size_t>(w) * 3);
          continue;
        }
        for (int x = 0; x < w; ++x) {
          data.append(row + 4 * x, 3);
          alpha += row[4 * x + 3];
        }
      }
      data = deflateBytes(data);
      dict = "/ColorSpace /DeviceRGB /Filter /FlateDecode";
    } else {
      // A picture that cannot be read is left out rather than failing the report.
      return slot = 0;
    }
    std::string size = "/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " +
                       std::to_string(h) + " /BitsPerComponent 8 ";
    if (!alpha.empty()) {
      const uint32_t mask = out->reserve();
      out->stream(mask, size + "/ColorSpace /DeviceGray /Filter /FlateDecode", deflateBytes(alpha));
      dict += " /SMask " + std::to_string(mask) + " 0 R";
    }
    slot = out->reserve();
    out->stream(slot, size + dict, data);
    imageIds.push_back(slot);
    return slot;
  }
  void drawPicture(const Picture& p) override {
    endText();
    const uint32_t id = imageObject(p.image);
    if (!id) return;
    content += "q\n";
    num(p.w);
    content += "0 0 ";
    num(p.h);
    num(p.x);
    num(height - p.y - p.h);
    content += "cm\n/Im";
    content += std::to_string(id);
    content += " Do\nQ\n";
  }
  void drawLine(const LineSeg& l) override {
    endText();
    num(l.width);
    content += "w\n";
    appendRgb(content, l.color, " RG\n");
    num(l.x1);
    num(height - l.y1);
    content += "m\n";
    num(l.x2);
    num(height - l.y2);
    content += "l\nS\n";
  }
  // The page count, known when the job ends: one form per font, size and
  // colour that every page draws where its text holds kPageCountMark.
  struct CountForm {
    int font;
    float size;
    Rgb color;
    auto operator<=>(const CountForm&) const = default;
  };
  std::map<CountForm, uint32_t> countForms;

  void drawText(const TextRun& t, std::string_view text, double baseline) override {
    const size_t mark = text.find(kPageCountMarkUtf8);
    if (mark == std::string_view::npos) {
      drawGlyphs(t, text, baseline, false);
      return;
    }
    const double advance = drawGlyphs(t, text.substr(0, mark), baseline, true);
    endText();
    uint32_t& form = countForms[{static_cast<int>(t.style), t.size, t.color}];
    if (!form) form = out->reserve();
    content += "q 1 0 0 1 ";
    num(t.x + advance);
    num(height - baseline);
    content += "cm /Pc" + std::to_string(form) + " Do Q\n";
  }

  Font& fontOf(int style, const GlyphRef& g) {
    if (g.kind != GlyphRef::Drawn || g.face == 0) return fonts[static_cast<size_t>(style)];
    if (fallbacks.size() < g.face) fallbacks.resize(g.face);
    std::unique_ptr<Font>& f = fallbacks[g.face - 1u];
    if (!f) {
      f = std::make_unique<Font>();
      f->file = FontMetrics::instance().fallbackFace(g.face).font;
      f->usedFor.assign(static_cast<size_t>(f->file->numGlyphs()), 0);
      f->number = 4 + g.face;
    }
    return *f;
  }

  // Writes the text's glyphs to `stream` as two-byte glyph ids, switching
  // fonts where a glyph comes from another (`current` is the font the stream
  // has selected: its number and size), and marks the glyphs used. Returns
  // the advance in points (the layout's own measure) when asked to measure it.
  double glyphText(std::string& stream, std::string_view text, int style, float size,
                   std::pair<int, float>& current, bool measure) {
    const FontMetrics& fm = FontMetrics::instance();
    const auto st = static_cast<FontStyle>(style);
    Font& report = fonts[static_cast<size_t>(style)];
    double advance = 0;
    glyphBytes.clear();
    auto flush = [&] {
      if (glyphBytes.empty()) return;
      appendLiteral(stream, glyphBytes);
      stream += " Tj\n";
      glyphBytes.clear();
    };
    Font* selected = nullptr;
    auto select = [&](Font& font) {
      if (&font == selected) return;
      if (font.number != current.first || size != current.second) {
        flush();
        stream += "/F";
        stream += std::to_string(font.number);
        stream += ' ';
        appendNumber(stream, size);
        stream += " Tf\n";
        current = {font.number, size};
        font.selected = true;
      }
      selected = &font;
    };
    auto put = [&](Font& font, uint16_t id, char32_t user) {
      char32_t& u = font.usedFor[id];
      if (!u) u = user;
      glyphBytes += static_cast<char>(id >> 8);
      glyphBytes += static_cast<char>(id & 0xFF);
    };
    for (size_t i = 0; i < text.size();) {
      const auto b = static_cast<unsigned char>(text[i]);
      const char32_t cp = b < 0x80 ? (++i, b) : nextCodePoint(text, i);
      // Most glyphs of a report are the report font's own, and looked up once.
      const int32_t known = cp < report.low.size() ? report.low[cp] : -2;
      if (known >= 0 && !measure) {
        select(report);
        put(report, static_cast<uint16_t>(known), cp);
        continue;
      }
      const GlyphRef g = fm.glyph(cp, st);
      if (known == -1) report.low[cp] = g.kind == GlyphRef::Drawn && g.face == 0 ? g.id : -2;
      if (g.kind == GlyphRef::Control) continue;
      Font& font = g.kind == GlyphRef::Drawn && g.face == 0 ? report : fontOf(style, g);
      select(font);
      put(font, g.id, g.kind == GlyphRef::Missing ? U'?' : cp);
      advance += static_cast<double>(g.advance);
    }
    flush();
    return advance * size;
  }

  // Draws the text as one run; returns its advance in points when asked to measure it.
  double drawGlyphs(const TextRun& t, std::string_view text, double baseline, bool measure) {
    if (text.empty()) return 0;
    if (!inText) {
      content += "BT\n";
      inText = true;
      lineX = lineY = 0;
    }
    setFill(t.color);
    // Relative moves in whole units of the last decimal, so that rounding never adds up.
    const long long x = std::llround(t.x * kNumberScale),
                    y = std::llround((height - baseline) * kNumberScale);
    num(static_cast<double>(x - lineX) / kNumberScale);
    num(static_cast<double>(y - lineY) / kNumberScale);
    content += "Td\n";
    lineX = x;
    lineY = y;
    std::pair<int, float> current{curFont, curSize};
    const double advance =
        glyphText(content, text, static_cast<int>(t.style), t.size, current, measure);
    curFont = current.first;
    curSize = current.second;
    return advance;
  }

  void writeCountForms() {
    const std::string count = std::to_string(pageIds.size());
    std::string stream;
    for (const auto& [key, id] : countForms) {
      stream = "BT ";
      appendRgb(stream, key.color, " rg\n");
      std::pair<int, float> current{0, 0.f};
      const double width = glyphText(stream, count, key.font, key.size, current, true);
      stream += "ET\n";
      std::string dict = "/Type /XObject /Subtype /Form /BBox [0 ";
      appendNumber(dict, -key.size);
      dict += ' ';
      appendNumber(dict, width);
      dict += ' ';
      appendNumber(dict, 2 * key.size);
      dict += "] /Resources ";
      appendRef(dict, resourcesId);
      out->stream(id, dict, stream);
    }
  }

  // The ToUnicode map: each glyph drawn to the character it stands for.
  static std::string toUnicodeMap(const std::vector<std::pair<uint16_t, char32_t>>& used) {
    static const char hex[] = "0123456789ABCDEF";
    auto unit = [&](std::string& out, uint16_t u) {
      for (int shift = 12; shift >= 0; shift -= 4) out += hex[(u >> shift) & 0xF];
    };
    std::string m =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    auto it = used.begin();
    while (it != used.end()) {
      const size_t n = std::min<size_t>(100, static_cast<size_t>(std::distance(it, used.end())));
      m += std::to_string(n) + " beginbfchar\n";
      for (size_t k = 0; k < n; ++k, ++it) {
        m += '<';
        unit(m, it->first);
        m += "> <";
        char32_t cp = it->second;
        if (cp >= 0x10000) {
          cp -= 0x10000;
          unit(m, static_cast<uint16_t>(0xD800 + (cp >> 10)));
          unit(m, static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
          unit(m, static_cast<uint16_t>(cp));
        }
        m += ">\n";
      }
      m += "endbfchar\n";
    }
    m += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return m;
  }

  void writeFont(const Font& font, uint32_t fontId) {
    const TrueTypeFont& ttf = *font.file;
    const double scale = 1000.0 / ttf.unitsPerEm();
    // Vertical metrics cut toward zero: a line box just under the line
    // spacing keeps text extractors from merging consecutive lines.
    auto glyphUnits = [&](int v) { return std::to_string(static_cast<long>(v * scale)); };
    std::vector<bool> glyphs(static_cast<size_t>(ttf.numGlyphs()), false);
    // A subset's name starts with a tag of six capitals, here from the glyphs it holds.
    uint32_t hash = 2166136261u + static_cast<uint32_t>(font.number);
    // Widths unrounded, so that text lands where the layout measured it.
    std::string widths;
    int32_t previous = -2;
    std::vector<std::pair<uint16_t, char32_t>> used;
    for (size_t g = 0; g < font.usedFor.size(); ++g)
      if (font.usedFor[g]) used.emplace_back(static_cast<uint16_t>(g), font.usedFor[g]);
    for (const auto& [g, cp] : used) {
      glyphs[g] = true;
      hash = (hash ^ g) * 16777619u;
      if (g != previous + 1) {
        if (previous >= 0) widths += "]\n";
        widths += std::to_string(g) + " [";
      } else {
        widths += ' ';
      }
      appendNumber(widths, ttf.advance(g) * scale);
      previous = g;
    }
    if (previous >= 0) widths += "]";
    std::string name;
    for (int i = 0; i < 6; ++i, hash /= 26) name += static_cast<char>('A' + hash % 26);
    name += '+' + ttf.postScriptName;

    const std::string raw = ttf.subset(glyphs);
    const uint32_t fileId = out->reserve(), descId = out->reserve(), cidId = out->reserve(),
                   mapId = out->reserve();
    out->stream(fileId, "/Length1 " + std::to_string(raw.size()) + " /Filter /FlateDecode",
                deflateBytes(raw));
    int flags = 4;  // symbolic: glyphs are named by id, not by a standard encoding
    if (ttf.fixedPitch) flags |= 1;
    if (ttf.italicAngle != 0) flags |= 64;
    std::string d = "<< /Type /FontDescriptor /FontName /" + name + " /Flags " +
                    std::to_string(flags) + " /FontBBox [";
    for (int i = 0; i < 4; ++i) {
      d += glyphUnits(ttf.bbox[i]);
      d += i < 3 ? " " : "]";
    }
    d += " /ItalicAngle ";
    appendNumber(d, ttf.italicAngle);
    d += " /Ascent " + glyphUnits(ttf.ascent) + " /Descent " + glyphUnits(ttf.descent) +
         " /CapHeight " + glyphUnits(ttf.capHeight) + " /StemV " + (ttf.bold ? "120" : "80") +
         " /FontFile2 ";
    appendRef(d, fileId);
    d += " >>";
    out->object(descId, d);
    std::string cid = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
                      " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                      " /CIDToGIDMap /Identity /W [\n" +
                      widths + "] /FontDescriptor ";
    appendRef(cid, descId);
    cid += " >>";
    out->object(cidId, cid);
    out->stream(mapId, "/Filter /FlateDecode", deflateBytes(toUnicodeMap(used)));
    std::string dict = "<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
                       " /Encoding /Identity-H /DescendantFonts [";
    appendRef(dict, cidId);
    dict += "] /ToUnicode ";
    appendRef(dict, mapId);
    dict += " >>";
    out->object(fontId, dict);
  }

  // Paints the page into its content stream and writes its objects.
  void write(const Page& page);

  // Writes the outline tree; 0 when there is none. Entries with children
  // start closed, so the outline opens showing its outermost level.
  uint32_t writeOutline() {
    if (outline.empty()) return 0;
    const size_t n = outline.size();
    constexpr size_t kRoot = static_cast<size_t>(-1);
    std::vector<size_t> parent(n, kRoot), first(n, kRoot), last(n, kRoot), prev(n, kRoot),
        next(n, kRoot);
    std::vector<int> children(n, 0);
    size_t rootFirst = kRoot, rootLast = kRoot;
    int rootCount = 0;
    std::vector<size_t> open;  // the chain of entries a new one may nest under
    for (size_t i = 0; i < n; ++i) {
      while (!open.empty() && outline[open.back()].level >= outline[i].level) open.pop_back();
      const size_t p = open.empty() ? kRoot : open.back();
      parent[i] = p;
      size_t& f = p == kRoot ? rootFirst : first[p];
      size_t& l = p == kRoot ? rootLast : last[p];
      if (f == kRoot) f = i;
      if (l != kRoot) {
        next[l] = i;
        prev[i] = l;
      }
      l = i;
      ++(p == kRoot ? rootCount : children[p]);
      open.push_back(i);
    }
    const uint32_t rootId = out->reserve();
    std::vector<uint32_t> ids(n);
    for (auto& id : ids) id = out->reserve();
    auto ref = [&](std::string& d, const char* key, size_t i) {
      if (i == kRoot) return;
      d += key;
      appendRef(d, ids[i]);
    };
    for (size_t i = 0; i < n; ++i) {
      const OutlineEntry& e = outline[i];
      std::string d = "<< /Title ";
      appendTextString(d, e.title);
      d += " /Parent ";
      appendRef(d, parent[i] == kRoot ? rootId : ids[parent[i]]);
      ref(d, " /Prev ", prev[i]);
      ref(d, " /Next ", next[i]);
      ref(d, " /First ", first[i]);
      ref(d, " /Last ", last[i]);
      if (children[i]) d += " /Count -" + std::to_string(children[i]);
      d += " /Dest [";
      appendRef(d, e.page);
      d += " /XYZ null ";
      appendNumber(d, e.y);
      d += " null] >>";
      out->object(ids[i], d);
    }
    std::string root = "<< /Type /Outlines";
    ref(root, " /First ", rootFirst);
    ref(root, " /Last ", rootLast);
    root += " /Count " + std::to_string(rootCount) + " >>";
    out->object(rootId, root);
    return rootId;
  }

  void finish() {
    writeCountForms();
    std::string res = "<< /Font <<";
    std::vector<const Font*> all;
    for (const Font& f : fonts) all.push_back(&f);
    for (const auto& f : fallbacks)
      if (f) all.push_back(f.get());
    for (const Font* f : all) {
      if (!f->selected) continue;
      const uint32_t id = out->reserve();
      writeFont(*f, id);
      res += " /F" + std::to_string(f->number) + ' ';
      appendRef(res, id);
    }
    res += " >>";
    if (!imageIds.empty() || !countForms.empty()) {
      res += " /XObject <<";
      for (uint32_t id : imageIds) {
        res += " /Im" + std::to_string(id) + ' ';
        appendRef(res, id);
      }
      for (const auto& form : countForms) {
        res += " /Pc" + std::to_string(form.second) + ' ';
        appendRef(res, form.second);
      }
      res += " >>";
    }
    res += " >>";
    out->object(resourcesId, res);

    std::string kids = "<< /Type /Pages /Count " + std::to_string(pageIds.size()) + " /Kids [";
    for (size_t i = 0; i < pageIds.size(); ++i) {
      appendRef(kids, pageIds[i]);
      kids += i % 8 == 7 ? '\n' : ' ';
    }
    kids += "] >>";
    out->object(pagesId, kids);
    const uint32_t outlines = writeOutline();
    const uint32_t catalog = out->reserve(), info = out->reserve();
    std::string cat = "<< /Type /Catalog /Pages " + std::to_string(pagesId) + " 0 R";
    if (outlines) cat += " /Outlines " + std::to_string(outlines) + " 0 R /PageMode /UseOutlines";
    out->object(catalog, cat + " >>");
    std::string infoDict = "<< /Producer (erp report)";
    if (!title.empty()) {
      infoDict += " /Title ";
      appendTextString(infoDict, title);
    }
    infoDict += " >>";
    out->object(info, infoDict);
    out->finish(catalog, info);
  }
};

// Painting a page into its content stream and compressing it is a third of
// a long report's time; on a thread of its own it overlaps the layout of the
// next pages. It stays a few pages behind, and stops at its first failure,
// which the next page handed over, or the end of the job, rethrows.
class PdfDevice::Writer {
 public:
  explicit Writer(State& st) : st_(st), thread_([this] { work(); }) {}
  ~Writer() { drain(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void add(Page&& page) {
    std::unique_lock<std::mutex> l(m_);
    cv_.wait(l, [&] { return pages_.size() < kAhead || error_; });
    if (error_) std::rethrow_exception(error_);
    pages_.push_back(std::move(page));
    cv_.notify_all();
  }
  // Returns once every page handed over is written, or the writer failed.
  std::exception_ptr drain() {
    {
      std::lock_guard<std::mutex> l(m_);
      closing_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    return error_;
  }

 private:
  static constexpr std::size_t kAhead = 8;

  void work() {
    // Lower priority (this thread only): when the cores are short, the layout
    // and the reading of rows, which the pages wait for anyway, go first.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5);
    for (;;) {
      Page page;
      {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [&] { return !pages_.empty() || closing_; });
        if (pages_.empty()) return;
        page = std::move(pages_.front());
        pages_.pop_front();
        cv_.notify_all();
      }
      try {
        st_.write(page);
      } catch (...) {
        std::lock_guard<std::mutex> l(m_);
        error_ = std::current_exception();
        pages_.clear();
        cv_.notify_all();
        return;
      }
    }
  }

  State& st_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Page> pages_;
  bool closing_ = false;
  std::exception_ptr error_;
  std::thread thread_;  // last: starts once the rest is ready
};

PdfDevice::PdfDevice(std::string fileName, bool installWhenComplete)
    : fileName_(std::move(fileName)), installWhenComplete_(installWhenComplete) {}

void PdfDevice::drain() {
  if (!writer_) return;
  const std::exception_ptr error = writer_->drain();
  writer_.reset();
  if (error) std::rethrow_exception(error);
}

PdfDevice::~PdfDevice() {
  writer_.reset();
  if (st_) st_->out.reset();
  file_.reset();
}

void PdfDevice::discard() {
  writer_.reset();
  if (st_) st_->out.reset();
  file_.reset();
}

void PdfDevice::install() {
  if (!file_) throw std::logic_error("no complete PDF document to put in place");
  std::unique_ptr<util::OutputFile> file = std::move(file_);
  try {
    file->install();
  } catch (const util::OutputError& e) {
    throw std::runtime_error("cannot write the PDF file " + fileName_ + ": " + e.reason());
  }
}

void PdfDevice::startJob(const Report& r) {
  if (fileName_.empty()) throw std::runtime_error("PDF output needs a file name");
  discard();
  st_ = std::make_unique<State>();
  // Written aside and put in place at the end, so a failure leaves no half file.
  try {
    file_ = std::make_unique<util::OutputFile>(fileName_);
  } catch (const util::OutputError& e) {
    throw std::runtime_error("cannot write the PDF file " + fileName_ + ": " + e.reason());
  }
  st_->out = std::make_unique<PdfWriter>(file_->fd(), "cannot write the PDF file " + fileName_);
  st_->pagesId = st_->out->reserve();
  st_->resourcesId = st_->out->reserve();
  st_->title = r.title;
  const double mm = 72.0 / 25.4;
  st_->pageWidth = r.page.paperWidth * mm;
  st_->pageHeight = r.page.paperHeight * mm;
  const FontMetrics& fm = FontMetrics::instance();
  for (int s = 0; s < 4; ++s) {
    State::Font& font = st_->fonts[static_cast<size_t>(s)];
    font.file = std::make_shared<const TrueTypeFont>(
        TrueTypeFont::fromFile(fm.fontFile(static_cast<FontStyle>(s))));
    font.usedFor.assign(static_cast<size_t>(font.file->numGlyphs()), 0);
    font.number = s + 1;
  }
}

bool PdfDevice::addPage(Page&& page) {
  if (!writer_) writer_ = std::make_unique<Writer>(*st_);
  writer_->add(std::move(page));
  return true;
}

void PdfDevice::State::write(const Page& page) {
  State& s = *this;
  s.content.clear();
  s.height = page.height;
  s.curFont = 0;
  s.curSize = 0;
  s.curFill = 0;  // a new page starts with black fill
  s.inText = false;
  paintPage(page, s);
  s.endText();
  const uint32_t contentId = s.out->reserve(), pageId = s.out->reserve();
  s.out->stream(contentId, "/Filter /FlateDecode", deflateBytes(s.content));
  std::string dict = "<< /Type /Page /Parent ";
  appendRef(dict, s.pagesId);
  dict += " /MediaBox [0 0 ";
  appendNumber(dict, page.width);
  dict += ' ';
  appendNumber(dict, page.height);
  dict += "] /Resources ";
  appendRef(dict, s.resourcesId);
  dict += " /Contents ";
  appendRef(dict, contentId);
  dict += " >>";
  s.out->object(pageId, dict);
  s.pageIds.push_back(pageId);
  for (const Bookmark& b : page.content.bookmarks)
    s.outline.push_back({pageId, static_cast<float>(page.height - b.top), b.level, b.title});
}

void PdfDevice::endJob(bool completed) {
  if (!st_ || !st_->out) return;
  if (!completed) {
    discard();
    return;
  }
  try {
    drain();
    // A document has at least one page: an empty report is one blank sheet.
    if (st_->pageIds.empty()) {
      Page blank;
      blank.width = st_->pageWidth;
      blank.height = st_->pageHeight;
      blank.pageNumber = blank.absolutePageNumber = 1;
      st_->write(blank);
    }
    st_->finish();
    st_->out.reset();
  } catch (...) {
    discard();
    throw;
  }
  if (installWhenComplete_) install();
}

}  // namespace report
