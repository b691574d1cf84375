/*
 * Stores page content as separate lists of primitives and moves whole lists about when a band is
 * placed on a page or broken over two. Text runs hold only an offset and length into the shared
 * pool, so append() and split() must keep runs and pool in step. paintPage() replays a finished
 * page on a canvas, and ImageData::fromBytes() reads a picture's size without decoding it.
 */
#include "report/displaylist.h"

#include <algorithm>

namespace report {

void DisplayList::text(double x, double top, std::string_view s, FontStyle st, double size,
                       Rgb color) {
  if (s.empty()) return;
  // The offset is the pool size before the append below; in the other order the run would start
  // past its own characters.
  texts.push_back(TextRun{static_cast<float>(x), static_cast<float>(top), static_cast<float>(size),
                          color, static_cast<uint32_t>(pool.size()),
                          static_cast<uint32_t>(s.size()), st});
  pool.append(s);
}

void DisplayList::line(double x1, double y1, double x2, double y2, double width, Rgb color) {
  lines.push_back(LineSeg{static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                          static_cast<float>(y2), static_cast<float>(width), color});
}

void DisplayList::box(double x, double y, double w, double h, bool filled, Rgb fill,
                      double strokeWidth, Rgb stroke) {
  boxes.push_back(Box{static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                      static_cast<float>(h), fill, stroke, static_cast<float>(strokeWidth),
                      filled});
}

void DisplayList::picture(double x, double y, double w, double h,
                          std::shared_ptr<const ImageData> img) {
  pictures.push_back(Picture{static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                             static_cast<float>(h), std::move(img)});
}

void DisplayList::append(const DisplayList& src, double dy) {
  const auto d = static_cast<float>(dy);
  // Taken before the pools are joined: a run at offset 4 of `src` lands at 34 when this pool
  // already holds 30 bytes.
  const auto base = static_cast<uint32_t>(pool.size());
  pool.append(src.pool);
  for (TextRun t : src.texts) {
    t.top += d;
    t.offset += base;
    texts.push_back(t);
  }
  for (LineSeg l : src.lines) {
    l.y1 += d;
    l.y2 += d;
    lines.push_back(l);
  }
  for (Box b : src.boxes) {
    b.y += d;
    boxes.push_back(b);
  }
  for (Picture p : src.pictures) {
    p.y += d;
    pictures.push_back(std::move(p));
  }
  for (Bookmark b : src.bookmarks) {
    b.top += d;
    bookmarks.push_back(std::move(b));
  }
}

namespace {
template <class T, class TopOf, class MoveUp>
void splitItems(const std::vector<T>& items, double cut, std::vector<T>& above,
                std::vector<T>& below, TopOf topOf, MoveUp moveUp) {
  // Works on copies, as the source list stays intact, and keeps the relative order in both halves.
  for (T item : items) {
    if (topOf(item) < cut) {
      above.push_back(std::move(item));
    } else {
      moveUp(item, static_cast<float>(cut));
      below.push_back(std::move(item));
    }
  }
}
}  // namespace

void DisplayList::split(double cut, DisplayList& above, DisplayList& below) const {
  constexpr double kEps = 0.01;
  for (const auto& t : texts) {
    // A text less than 0.01 point above the cut goes below it: with a cut at 100, one at 99.995
    // moves and one at 88 stays. Going through text() copies the characters into the target's own
    // pool.
    const bool up = t.top < cut - kEps;
    (up ? above : below).text(t.x, up ? t.top : t.top - cut, textOf(t), t.style, t.size, t.color);
  }
  // The upper end decides, so a line crossing the cut stays whole in `above`.
  splitItems(
      lines, cut, above.lines, below.lines, [](const LineSeg& l) { return std::min(l.y1, l.y2); },
      [](LineSeg& l, float d) { l.y1 -= d, l.y2 -= d; });
  splitItems(
      boxes, cut, above.boxes, below.boxes, [](const Box& b) { return b.y; },
      [](Box& b, float d) { b.y -= d; });
  splitItems(
      pictures, cut, above.pictures, below.pictures, [](const Picture& p) { return p.y; },
      [](Picture& p, float d) { p.y -= d; });
  splitItems(
      bookmarks, cut, above.bookmarks, below.bookmarks, [](const Bookmark& b) { return b.top; },
      [](Bookmark& b, float d) { b.top -= d; });
}

void DisplayList::clear() {
  texts.clear();
  lines.clear();
  boxes.clear();
  pictures.clear();
  bookmarks.clear();
  pool.clear();
}

void paintPage(const Page& page, Canvas& canvas) {
  const auto& c = page.content;
  for (const auto& b : c.boxes) canvas.drawBox(b);
  for (const auto& p : c.pictures) canvas.drawPicture(p);
  for (const auto& l : c.lines) canvas.drawLine(l);
  const FontMetrics& fm = FontMetrics::instance();
  for (const auto& t : c.texts) canvas.drawText(t, c.textOf(t), t.top + fm.ascent(t.style, t.size));
}

namespace {
uint32_t be32(const std::string& b, size_t i) {
  // The step through unsigned char keeps bytes from 0x80 up from being sign-extended over the
  // others. The caller ensures that four bytes are there.
  return (static_cast<uint32_t>(static_cast<unsigned char>(b[i])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b[i + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b[i + 2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[i + 3]));
}
}  // namespace

std::shared_ptr<const ImageData> ImageData::fromBytes(std::string bytes) {
  auto img = std::make_shared<ImageData>();
  const std::string& b = bytes;
  // The size follows the 8-byte signature and 8 bytes of chunk length and type, hence the 24 bytes
  // required.
  if (b.size() >= 24 && b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
    img->format = Format::Png;
    img->pixelWidth = static_cast<int>(be32(b, 16));
    img->pixelHeight = static_cast<int>(be32(b, 20));
  } else if (b.size() >= 4 && static_cast<unsigned char>(b[0]) == 0xFF &&
             static_cast<unsigned char>(b[1]) == 0xD8) {
    img->format = Format::Jpeg;
    size_t i = 2;
    // Walks the segments up to the frame header. If none is found, the format stays Jpeg with a
    // size of 0, and Image::render draws nothing.
    while (i + 9 < b.size()) {
      if (static_cast<unsigned char>(b[i]) != 0xFF) break;
      auto marker = static_cast<unsigned char>(b[i + 1]);
      size_t len =
          (static_cast<unsigned char>(b[i + 2]) << 8) | static_cast<unsigned char>(b[i + 3]);
      // C4, C8 and CC lie in the range of frame headers but are other segments. In a frame header
      // one precision byte comes between the length and the height.
      if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
        img->pixelHeight =
            (static_cast<unsigned char>(b[i + 5]) << 8) | static_cast<unsigned char>(b[i + 6]);
        img->pixelWidth =
            (static_cast<unsigned char>(b[i + 7]) << 8) | static_cast<unsigned char>(b[i + 8]);
        break;
      }
      // The length counts its own two bytes but not the marker: a segment of length 16 moves `i`
      // by 18.
      i += 2 + len;
    }
  }
  img->bytes = std::move(bytes);
  return img;
}

}  // namespace report
