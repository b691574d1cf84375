#include <hpdf.h>
#include <hpdf_objects.h>
#include <hpdf_pages.h>
#include <hpdf_streams.h>

#include <cstdio>
#include <map>
#include <stdexcept>

#include "report/device.h"
#include "report/hpdf_pack.h"
#include "report/report.h"

namespace report {

namespace {
// libharu's TrueType fonts take a single-byte encoding; CP1252 holds every
// letter of Portuguese and Spanish. Anything else prints as '?'.
std::string toCp1252(std::string_view utf8) {
  static const std::map<char32_t, char> extra = {
      {0x20AC, '\x80'}, {0x201A, '\x82'}, {0x0192, '\x83'}, {0x201E, '\x84'}, {0x2026, '\x85'},
      {0x2020, '\x86'}, {0x2021, '\x87'}, {0x02C6, '\x88'}, {0x2030, '\x89'}, {0x0160, '\x8A'},
      {0x2039, '\x8B'}, {0x0152, '\x8C'}, {0x017D, '\x8E'}, {0x2018, '\x91'}, {0x2019, '\x92'},
      {0x201C, '\x93'}, {0x201D, '\x94'}, {0x2022, '\x95'}, {0x2013, '\x96'}, {0x2014, '\x97'},
      {0x02DC, '\x98'}, {0x2122, '\x99'}, {0x0161, '\x9A'}, {0x203A, '\x9B'}, {0x0153, '\x9C'},
      {0x017E, '\x9E'}, {0x0178, '\x9F'}};
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = nextCodePoint(utf8, i);
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
    } else {
      auto it = extra.find(cp);
      out += it != extra.end() ? it->second : '?';
    }
  }
  return out;
}

void onHpdfError(HPDF_STATUS error, HPDF_STATUS detail, void* data);

}  // namespace

struct PdfDevice::State : Canvas {
  HPDF_Doc doc = nullptr;
  HPDF_Page page = nullptr;
  HPDF_Font fonts[4] = {};
  std::map<const ImageData*, HPDF_Image> images;
  HPDF_STATUS error = 0, detail = 0;
  double height = 0;
  // What the page's graphics state holds, to skip repeated operators.
  int curFont = -1;
  float curSize = 0;
  Rgb curFill = 0xFFFFFFFF;
  bool inText = false;

  void check(const char* what) {
    if (error) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "PDF output failed (%s): libharu error 0x%04X, detail %u",
                    what, static_cast<unsigned>(error), static_cast<unsigned>(detail));
      error = 0;
      throw std::runtime_error(buf);
    }
  }
  void endText() {
    if (inText) HPDF_Page_EndText(page);
    inText = false;
  }
  void setFill(Rgb c) {
    if (c == curFill) return;
    curFill = c;
    HPDF_Page_SetRGBFill(page, ((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f,
                         (c & 0xFF) / 255.0f);
  }
  void drawBox(const Box& b) override {
    endText();
    if (b.filled) {
      setFill(b.fill);
      HPDF_Page_Rectangle(page, b.x, static_cast<float>(height - b.y - b.h), b.w, b.h);
      HPDF_Page_Fill(page);
    }
    if (b.strokeWidth > 0) {
      HPDF_Page_SetLineWidth(page, b.strokeWidth);
      Rgb c = b.stroke;
      HPDF_Page_SetRGBStroke(page, ((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f,
                             (c & 0xFF) / 255.0f);
      HPDF_Page_Rectangle(page, b.x, static_cast<float>(height - b.y - b.h), b.w, b.h);
      HPDF_Page_Stroke(page);
    }
  }
  void drawPicture(const Picture& p) override {
    endText();
    auto it = images.find(p.image.get());
    HPDF_Image img = nullptr;
    if (it != images.end()) {
      img = it->second;
    } else {
      const auto* bytes = reinterpret_cast<const HPDF_BYTE*>(p.image->bytes.data());
      auto size = static_cast<HPDF_UINT>(p.image->bytes.size());
      if (p.image->format == ImageData::Format::Png)
        img = HPDF_LoadPngImageFromMem(doc, bytes, size);
      else if (p.image->format == ImageData::Format::Jpeg)
        img = HPDF_LoadJpegImageFromMem(doc, bytes, size);
      // A picture libharu cannot read is left out rather than failing the report.
      error = 0;
      images[p.image.get()] = img;
    }
    if (img) HPDF_Page_DrawImage(page, img, p.x, static_cast<float>(height - p.y - p.h), p.w, p.h);
  }
  void drawLine(const LineSeg& l) override {
    endText();
    HPDF_Page_SetLineWidth(page, l.width);
    Rgb c = l.color;
    HPDF_Page_SetRGBStroke(page, ((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f,
                           (c & 0xFF) / 255.0f);
    HPDF_Page_MoveTo(page, l.x1, static_cast<float>(height - l.y1));
    HPDF_Page_LineTo(page, l.x2, static_cast<float>(height - l.y2));
    HPDF_Page_Stroke(page);
  }
  void drawText(const TextRun& t, std::string_view text, double baseline) override {
    if (!inText) {
      HPDF_Page_BeginText(page);
      inText = true;
    }
    int f = static_cast<int>(t.style);
    if (f != curFont || t.size != curSize) {
      HPDF_Page_SetFontAndSize(page, fonts[f], t.size);
      curFont = f;
      curSize = t.size;
    }
    setFill(t.color);
    HPDF_Page_TextOut(page, t.x, static_cast<float>(height - baseline), toCp1252(text).c_str());
  }
};

namespace {
void onHpdfError(HPDF_STATUS error, HPDF_STATUS detail, void* data) {
  auto* st = static_cast<PdfDevice::State*>(data);
  if (!st->error) {
    st->error = error;
    st->detail = detail;
  }
}
}  // namespace

PdfDevice::PdfDevice(std::string fileName) : fileName_(std::move(fileName)) {}

PdfDevice::~PdfDevice() {
  if (st_ && st_->doc) HPDF_Free(st_->doc);
}

void PdfDevice::startJob(const Report& r) {
  if (fileName_.empty()) throw std::runtime_error("PDF output needs a file name");
  if (st_ && st_->doc) HPDF_Free(st_->doc);
  st_ = std::make_unique<State>();
  st_->doc = HPDF_New(onHpdfError, st_.get());
  if (!st_->doc) throw std::runtime_error("PDF output failed: out of memory");
  HPDF_SetCompressionMode(st_->doc, HPDF_COMP_ALL);
  const FontMetrics& fm = FontMetrics::instance();
  for (int s = 0; s < 4; ++s) {
    const char* name = HPDF_LoadTTFontFromFile(
        st_->doc, fm.fontFile(static_cast<FontStyle>(s)).c_str(), HPDF_TRUE);
    st_->check("loading a font");
    st_->fonts[s] = HPDF_GetFont(st_->doc, name, "CP1252");
    st_->check("loading a font");
  }
  if (!r.title.empty()) HPDF_SetInfoAttr(st_->doc, HPDF_INFO_TITLE, toCp1252(r.title).c_str());
  st_->error = 0;
}

bool PdfDevice::addPage(Page&& page) {
  State& s = *st_;
  s.page = HPDF_AddPage(s.doc);
  HPDF_Page_SetWidth(s.page, static_cast<float>(page.width));
  HPDF_Page_SetHeight(s.page, static_cast<float>(page.height));
  s.height = page.height;
  s.curFont = -1;
  s.curSize = 0;
  s.curFill = 0;  // a new page starts with black fill
  s.inText = false;
  paintPage(page, s);
  s.endText();
  s.check("writing a page");
  packHpdfPageContents(s.page);
  s.check("compressing a page");
  return true;
}

void PdfDevice::endJob(bool completed) {
  if (!st_ || !st_->doc) return;
  if (completed) {
    // Written next to the target and renamed, so a failure leaves no half file.
    std::string tmp = fileName_ + ".part";
    HPDF_SaveToFile(st_->doc, tmp.c_str());
    HPDF_STATUS err = st_->error;
    HPDF_Free(st_->doc);
    st_->doc = nullptr;
    if (err || std::rename(tmp.c_str(), fileName_.c_str()) != 0) {
      std::remove(tmp.c_str());
      throw std::runtime_error("cannot write the PDF file " + fileName_);
    }
  } else {
    HPDF_Free(st_->doc);
    st_->doc = nullptr;
  }
}

namespace {
HPDF_STATUS writeFlateFilter(HPDF_Dict, HPDF_Stream stream) {
  return HPDF_Stream_WriteStr(stream, "/Filter /FlateDecode\012");
}

}  // namespace

// libharu keeps every page's drawing operators in memory, uncompressed, until
// the document is saved. Compressing a page's stream as soon as the page is
// done cuts what a long report holds several times over. The stream is then
// written as it stands, with the filter entry libharu would have written.
void packHpdfPageContents(HPDF_Page page) {
  auto* attr = static_cast<HPDF_PageAttr>(page->attr);
  HPDF_Dict contents = attr ? attr->contents : nullptr;
  if (!contents || !attr->stream || contents->stream != attr->stream || contents->write_fn ||
      contents->filter != HPDF_STREAM_FILTER_FLATE_DECODE)
    return;
  HPDF_Stream packed = HPDF_MemStream_New(contents->mmgr, 4096);
  if (!packed) return;
  if (HPDF_Stream_WriteToStream(attr->stream, packed, HPDF_STREAM_FILTER_FLATE_DECODE, nullptr) !=
      HPDF_OK) {
    HPDF_Stream_Free(packed);
    return;
  }
  HPDF_Stream_Free(attr->stream);
  contents->stream = attr->stream = packed;
  contents->filter = HPDF_STREAM_FILTER_NONE;
  contents->write_fn = writeFlateFilter;
}

}  // namespace report
