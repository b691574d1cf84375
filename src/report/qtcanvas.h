#pragma once
// Painting display lists with QPainter (screen and printer). The painter's
// coordinates must be points: scale it by the device's dots per point first.
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>

#include "report/displaylist.h"

namespace report {

class QtCanvas : public Canvas {
 public:
  explicit QtCanvas(QPainter& painter);
  void drawBox(const Box& b) override;
  void drawPicture(const Picture& p) override;
  void drawLine(const LineSeg& l) override;
  void drawText(const TextRun& t, std::string_view text, double baseline) override;

  // The family of the layout's font files, registered with Qt on first use.
  static QString fontFamily();
  // The font that draws glyphs of `face` (as GlyphRef names it) for a text
  // of `style`, at `pointSize` in the painter's units.
  static QFont font(uint16_t face, FontStyle style, double pointSize);

 private:
  const QFont& fontFor(uint16_t face, const TextRun& t);
  QPainter& p_;
  double dpiScale_;
  QHash<quint64, QFont> fonts_;
  QHash<const ImageData*, QImage> images_;
};

// A picture from encoded bytes in any format Qt reads (BMP and GIF logos
// included): PNG and JPEG are kept as they are, others become PNG so that
// every device can draw them. Unreadable bytes give an empty picture.
std::shared_ptr<const ImageData> loadImage(const std::string& bytes);

// Paints one page in points onto a painter already scaled to points.
void paintPageQt(const Page& page, QPainter& painter);

}  // namespace report
