#pragma once
// Pages as compact lists of primitives in points, origin at the top-left of the
// paper. Layout writes them once; no device changes them; every device paints
// them through paintPage().
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "report/fonts.h"

namespace report {

using Rgb = uint32_t;  // 0xRRGGBB

// An encoded picture (PNG or JPEG bytes) shared by every page that shows it.
struct ImageData {
  enum class Format { Png, Jpeg, Unknown };
  std::string bytes;
  Format format = Format::Unknown;
  int pixelWidth = 0, pixelHeight = 0;
  // Reads the format and pixel size from the header; Unknown when unrecognised.
  static std::shared_ptr<const ImageData> fromBytes(std::string bytes);
};

// Stands in a text for the page count a device fills in at the end of the
// job; it takes no room in the layout (a control character).
constexpr char32_t kPageCountMark = U'\x1A';
inline constexpr char kPageCountMarkUtf8[] = "\x1A";

struct TextRun {
  float x, top, size;  // left edge and top of the line box
  Rgb color;
  uint32_t offset, length;  // into the list's text pool (UTF-8)
  FontStyle style;
};

struct LineSeg {
  float x1, y1, x2, y2, width;
  Rgb color;
};

struct Box {
  float x, y, w, h;
  Rgb fill, stroke;
  float strokeWidth;  // 0: no outline
  bool filled;
};

struct Picture {
  float x, y, w, h;
  std::shared_ptr<const ImageData> image;
};

// An entry of the document outline at a place on the page; `level` 0 is the
// outermost and an entry nests under the closest one before it of a lower level.
struct Bookmark {
  float top;
  int level;
  std::string title;  // UTF-8
};

class DisplayList {
 public:
  void text(double x, double top, std::string_view s, FontStyle st, double size, Rgb color);
  void line(double x1, double y1, double x2, double y2, double width, Rgb color);
  void box(double x, double y, double w, double h, bool filled, Rgb fill, double strokeWidth,
           Rgb stroke);
  void picture(double x, double y, double w, double h, std::shared_ptr<const ImageData> img);

  // Parts starting above `cut` go to `above` as they are; the others to
  // `below`, moved up by `cut`.
  void split(double cut, DisplayList& above, DisplayList& below) const;
  // Copies `src` moved down by `dy`.
  void append(const DisplayList& src, double dy);
  void clear();
  // Bookmarks alone leave a list empty: they draw nothing.
  bool empty() const { return texts.empty() && lines.empty() && boxes.empty() && pictures.empty(); }
  std::string_view textOf(const TextRun& t) const { return {pool.data() + t.offset, t.length}; }

  std::vector<TextRun> texts;
  std::vector<LineSeg> lines;
  std::vector<Box> boxes;
  std::vector<Picture> pictures;
  std::vector<Bookmark> bookmarks;
  std::string pool;
};

struct Page {
  double width = 0, height = 0;  // points
  int pageNumber = 0;            // as printed (may restart with a group)
  int absolutePageNumber = 0;    // 1-based position in the document
  DisplayList content;
};

// The drawing surface of one device. Coordinates in points, top-left origin;
// `baseline` is where the glyphs sit.
class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void drawBox(const Box& b) = 0;
  virtual void drawPicture(const Picture& p) = 0;
  virtual void drawLine(const LineSeg& l) = 0;
  virtual void drawText(const TextRun& t, std::string_view text, double baseline) = 0;
};

// The one painting routine: fills, pictures, lines, then texts on top.
void paintPage(const Page& page, Canvas& canvas);

}  // namespace report
