#pragma once
// The benchmarks' floor writer: texts and rules written straight to a PDF
// with libharu, one call each, at the places a report would put them (A4,
// millimetres from the left margin, points from the top of the paper). No
// engine, no display list: what any report's output must at least cost.
#include <hpdf.h>

#include <string>
#include <string_view>

#include "report/fonts.h"
#include "report/report.h"

namespace benchfloor {

struct PdfFloor {
  HPDF_Doc doc = HPDF_New(nullptr, nullptr);
  HPDF_Page page = nullptr;
  HPDF_Font fonts[4]{};
  HPDF_Image img = nullptr;
  const report::FontMetrics& fm = report::FontMetrics::instance();
  const double k = 72.0 / 25.4;  // points per millimetre
  double pageH = 297 * k, left = 6.35 * k;
  int curFont = -1;
  double curSize = 0;

  // Compressed pages; the report fonts embedded; the picture, when given, as PNG bytes.
  explicit PdfFloor(const std::string* png = nullptr) {
    HPDF_SetCompressionMode(doc, HPDF_COMP_ALL);
    for (int s = 0; s < 4; ++s)
      fonts[s] =
          HPDF_GetFont(doc,
                       HPDF_LoadTTFontFromFile(
                           doc, fm.fontFile(static_cast<report::FontStyle>(s)).c_str(), HPDF_TRUE),
                       "CP1252");
    if (png)
      img = HPDF_LoadPngImageFromMem(doc, reinterpret_cast<const HPDF_BYTE*>(png->data()),
                                     static_cast<HPDF_UINT>(png->size()));
  }
  ~PdfFloor() { HPDF_Free(doc); }
  PdfFloor(const PdfFloor&) = delete;
  PdfFloor& operator=(const PdfFloor&) = delete;

  static std::string latin1(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
      char32_t cp = report::nextCodePoint(s, i);
      out += cp < 0x100 ? static_cast<char>(cp) : '?';
    }
    return out;
  }
  // One text: `l` and `w` in millimetres, `top` in points.
  void put(double l, double top, double w, std::string_view s, double size,
           report::Align a = report::Align::Left,
           report::FontStyle st = report::FontStyle::Regular) {
    if (s.empty()) return;
    if (static_cast<int>(st) != curFont || size != curSize) {
      HPDF_Page_SetFontAndSize(page, fonts[static_cast<int>(st)], static_cast<float>(size));
      curFont = static_cast<int>(st);
      curSize = size;
    }
    double x = left + l * k;
    if (a != report::Align::Left) {
      const double tw = fm.textWidth(s, st, size);
      x += a == report::Align::Right ? w * k - tw : (w * k - tw) / 2;
    }
    const double base = top + fm.ascent(st, size);
    HPDF_Page_TextOut(page, static_cast<float>(x), static_cast<float>(pageH - base),
                      latin1(s).c_str());
  }
  // A full-width rule at `top` points.
  void rule(double top) {
    HPDF_Page_SetLineWidth(page, 0.75);
    HPDF_Page_MoveTo(page, static_cast<float>(left), static_cast<float>(pageH - top));
    HPDF_Page_LineTo(page, static_cast<float>(left + 192 * k), static_cast<float>(pageH - top));
    HPDF_Page_Stroke(page);
  }
};

}  // namespace benchfloor
