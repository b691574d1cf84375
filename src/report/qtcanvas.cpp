/*
 * Draws a page's boxes, pictures, lines and text through QPainter, with glyph positions taken from
 * the layout's advances and not from Qt. paintPageQt wraps the painter in a QtCanvas and hands it
 * to paintPage. Text is cut into pieces of one font each, and the fonts and decoded pictures are
 * cached for as long as the canvas lives. loadImage stands apart: it turns encoded bytes into a
 * picture.
 */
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
  // The static initializer runs once per process, so the four style files are registered a single
  // time. The first family name Qt reports stands for all four.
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
  // Qt multiplies a point size by dpi / 72, but a logical unit here is already a point, so sizes
  // are scaled down first. At 96 dpi the scale is 0.75: 8 points become 6, and Qt makes 6 * 96 /
  // 72 = 8 units of them.
  dpiScale_ = 72.0 / (dpi > 0 ? dpi : 72);
}

void QtCanvas::drawBox(const Box& b) {
  QRectF r(b.x, b.y, b.w, b.h);
  // The fill goes first, or it would cover the inner half of the outline, which is centred on the
  // edge.
  if (b.filled) p_.fillRect(r, rgb(b.fill));
  if (b.strokeWidth > 0) {
    p_.setPen(QPen(rgb(b.stroke), b.strokeWidth));
    p_.setBrush(Qt::NoBrush);
    p_.drawRect(r);
  }
}

void QtCanvas::drawPicture(const Picture& pic) {
  auto it = images_.find(pic.image.get());
  // A failed decode is cached too, as a null image, so unreadable bytes are tried once and draw
  // nothing.
  if (it == images_.end())
    it = images_.insert(pic.image.get(),
                        QImage::fromData(reinterpret_cast<const uchar*>(pic.image->bytes.data()),
                                         static_cast<int>(pic.image->bytes.size())));
  if (!it->isNull()) p_.drawImage(QRectF(pic.x, pic.y, pic.w, pic.h), *it);
}

void QtCanvas::drawLine(const LineSeg& l) {
  // Flat caps end the line exactly at its end points; Qt's default square cap would add half the
  // width at each end.
  p_.setPen(QPen(rgb(l.color), l.width, Qt::SolidLine, Qt::FlatCap));
  p_.drawLine(QPointF(l.x1, l.y1), QPointF(l.x2, l.y2));
}

QFont QtCanvas::font(uint16_t face, FontStyle style, double pointSize) {
  QFont f;
  if (face == 0) {
    f = QFont(fontFamily());
    f.setBold(static_cast<int>(style) & 1);
    f.setItalic(static_cast<int>(style) & 2);
  } else {
    // The fallback face as it is, with no synthetic bold or slant: the
    // layout measured its own advances.
    const FallbackFace& ff = FontMetrics::instance().fallbackFace(face);
    f = QFont(QString::fromStdString(ff.family));
    f.setWeight(static_cast<QFont::Weight>(ff.weight));
    f.setItalic(ff.italic);
  }
  f.setPointSizeF(pointSize);
  // Kerning or hinting could shift glyphs away from the advances the layout added up.
  f.setKerning(false);
  f.setHintingPreference(QFont::PreferNoHinting);
  // No glyphs from other fonts than the one chosen: the layout measured that one.
  f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::NoFontMerging));
  return f;
}

const QFont& QtCanvas::fontFor(uint16_t face, const TextRun& t) {
  quint32 sizeBits;
  std::memcpy(&sizeBits, &t.size, sizeof sizeBits);
  // The style takes the low byte, the size's bits start at bit 8 and the face at bit 40, so the
  // three do not overlap.
  const quint64 key = (static_cast<quint64>(face) << 40) | (static_cast<quint64>(sizeBits) << 8) |
                      static_cast<quint64>(t.style);
  auto it = fonts_.find(key);
  if (it == fonts_.end()) it = fonts_.insert(key, font(face, t.style, t.size * dpiScale_));
  // The reference points into the hash and holds only until the next insertion; drawText passes it
  // to setFont at once.
  return *it;
}

void QtCanvas::drawText(const TextRun& t, std::string_view text, double baseline) {
  p_.setPen(rgb(t.color));
  const FontMetrics& fm = FontMetrics::instance();
  // Pieces of one font each, placed where the layout's advances put them.
  QString piece;
  uint16_t face = 0;
  double x = t.x, pieceX = t.x;
  auto flush = [&] {
    if (piece.isEmpty()) return;
    p_.setFont(fontFor(face, t));
    p_.drawText(QPointF(pieceX, baseline), piece);
    piece.clear();
  };
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const char32_t cp = nextCodePoint(text, i);
    const GlyphRef g = fm.glyph(cp, t.style);
    // A control character adds no width and does not end the current piece.
    if (g.kind == GlyphRef::Control) continue;
    const uint16_t f = g.kind == GlyphRef::Drawn ? g.face : 0;
    // With size 10 and two characters of advance 0.5 before a change of face, the new piece starts
    // at t.x + 10.
    if (f != face) {
      flush();
      face = f;
      pieceX = x;
    }
    if (g.kind == GlyphRef::Missing)
      piece += QLatin1Char('?');
    else if (cp < 0x80)
      piece += QLatin1Char(static_cast<char>(cp));
    else
      piece += QString::fromUtf8(text.data() + start, static_cast<qsizetype>(i - start));
    x += g.advance * t.size;
  }
  flush();
}

std::shared_ptr<const ImageData> loadImage(const std::string& bytes) {
  auto img = ImageData::fromBytes(bytes);
  if (img->format != ImageData::Format::Unknown) return img;
  QImage decoded = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()),
                                    static_cast<int>(bytes.size()));
  // The picture of unknown format is returned, not null.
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
