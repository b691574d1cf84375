#include "report/qtcanvas.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QPaintDevice>

#include <cstring>

namespace report {

namespace {
QColor rgb(Rgb c) {
  return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}
}  // namespace

QString QtCanvas::fontFamily() {
  static QString family = [] {
    QString fam;
    const FontMetrics& fm = FontMetrics::instance();
    for (int s = 0; s < 4; ++s) {
      int id = QFontDatabase::addApplicationFont(
          QString::fromStdString(fm.fontFile(static_cast<FontStyle>(s))));
      const QStringList fams = QFontDatabase::applicationFontFamilies(id);
      if (fam.isEmpty() && !fams.isEmpty()) fam = fams.first();
    }
    return fam.isEmpty() ? QStringLiteral("Liberation Sans") : fam;
  }();
  return family;
}

QtCanvas::QtCanvas(QPainter& painter) : p_(painter) {
  // Fonts are sized in the painter's logical units, which are points here.
  int dpi = painter.device() ? painter.device()->logicalDpiY() : 72;
  dpiScale_ = 72.0 / (dpi > 0 ? dpi : 72);
}

void QtCanvas::drawBox(const Box& b) {
  QRectF r(b.x, b.y, b.w, b.h);
  if (b.filled) p_.fillRect(r, rgb(b.fill));
  if (b.strokeWidth > 0) {
    p_.setPen(QPen(rgb(b.stroke), b.strokeWidth));
    p_.setBrush(Qt::NoBrush);
    p_.drawRect(r);
  }
}

void QtCanvas::drawPicture(const Picture& pic) {
  auto it = images_.find(pic.image.get());
  if (it == images_.end())
    it = images_.insert(pic.image.get(),
                        QImage::fromData(reinterpret_cast<const uchar*>(pic.image->bytes.data()),
                                         static_cast<int>(pic.image->bytes.size())));
  if (!it->isNull()) p_.drawImage(QRectF(pic.x, pic.y, pic.w, pic.h), *it);
}

void QtCanvas::drawLine(const LineSeg& l) {
  p_.setPen(QPen(rgb(l.color), l.width, Qt::SolidLine, Qt::FlatCap));
  p_.drawLine(QPointF(l.x1, l.y1), QPointF(l.x2, l.y2));
}

void QtCanvas::drawText(const TextRun& t, std::string_view text, double baseline) {
  quint32 sizeBits;
  std::memcpy(&sizeBits, &t.size, sizeof sizeBits);
  quint64 key = (static_cast<quint64>(sizeBits) << 8) | static_cast<quint64>(t.style);
  auto it = fonts_.find(key);
  if (it == fonts_.end()) {
    QFont f(fontFamily());
    f.setPointSizeF(t.size * dpiScale_);
    f.setBold(static_cast<int>(t.style) & 1);
    f.setItalic(static_cast<int>(t.style) & 2);
    f.setKerning(false);
    f.setHintingPreference(QFont::PreferNoHinting);
    // No glyphs from other fonts: a character the font lacks is the '?' the layout measured.
    f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::NoFontMerging));
    it = fonts_.insert(key, f);
  }
  p_.setFont(*it);
  p_.setPen(rgb(t.color));
  const std::string drawn = FontMetrics::instance().drawnText(text, t.style);
  p_.drawText(QPointF(t.x, baseline),
              QString::fromUtf8(drawn.data(), static_cast<qsizetype>(drawn.size())));
}

std::shared_ptr<const ImageData> loadImage(const std::string& bytes) {
  auto img = ImageData::fromBytes(bytes);
  if (img->format != ImageData::Format::Unknown) return img;
  QImage decoded = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()),
                                    static_cast<int>(bytes.size()));
  if (decoded.isNull()) return img;
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  decoded.save(&buffer, "PNG");
  return ImageData::fromBytes(png.toStdString());
}

void paintPageQt(const Page& page, QPainter& painter) {
  QtCanvas canvas(painter);
  paintPage(page, canvas);
}

}  // namespace report
