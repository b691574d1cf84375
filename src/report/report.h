#pragma once
// The banded report model: a report has a pipeline, bands (page header,
// group headers and footers, detail, summary, page footer) holding elements,
// and events that handlers use to fill and hide things while pages are made.
// Generation (engine.cpp) turns it into pages for a Device.
//
// Element geometry is in report units (millimetres unless `units` says
// otherwise) relative to the band's top-left corner inside the margins.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "report/decimal.h"
#include "report/displaylist.h"
#include "report/fonts.h"
#include "report/format.h"
#include "report/pipeline.h"

namespace report {

class Band;
class Group;
class Report;
class Region;
class Device;

enum class Units { Millimetres, Inches, ScreenPixels, Points };
enum class Align { Left, Center, Right };

constexpr Rgb kBlack = 0x000000, kRed = 0xFF0000, kSilver = 0xC0C0C0, kWhite = 0xFFFFFF,
              kNavy = 0x000080;

struct Font {
  double size = 8;  // points
  bool bold = false, italic = false;
  Rgb color = kBlack;
  FontStyle style() const { return fontStyle(bold, italic); }
};

// What an element needs while it lays itself out.
struct RenderContext {
  const Report& report;
  Pipeline* pipeline;  // the band's pipeline (a sub-report's own for its bands)
  double scale;        // points per report unit
};

class Element {
 public:
  explicit Element(std::string name = {}) : name(std::move(name)) {}
  virtual ~Element() = default;

  std::string name;
  double left = 0, top = 0, width = 0, height = 0;  // report units, within the band
  bool visible = true;
  // Printed again at the top of the continuation when its band breaks over a page.
  bool reprintOnOverflow = false;
  // Moves down by as much as that element grew beyond its designed height.
  Element* shiftRelativeTo = nullptr;
  Region* region = nullptr;  // hidden with it

  Element& setBounds(double l, double t, double w, double h) {
    left = l, top = t, width = w, height = h;
    return *this;
  }

  // Lays the element out with its box's top-left corner at (x, y) points and
  // returns the height it used in points. With `out` null it only measures.
  virtual double render(const RenderContext& ctx, double x, double y, DisplayList* out) = 0;
  // Drops what the element remembers of its pipeline's fields; every
  // generation starts with it, as a query may have been reopened since.
  virtual void forgetFields() {}
};

// Elements that print one text: labels, data fields, memos, calculations,
// system variables.
class TextElement : public Element {
 public:
  using Element::Element;
  Font font;
  Align alignment = Align::Left;
  // Width follows the text. Any other text is cut, whole characters at a
  // time, where it leaves its box: a right-aligned one at its left edge.
  bool autoSize = false;
  bool wordWrap = false;  // break into lines inside the box
  bool stretch = false;   // grow downwards with the lines (memos)
  WrapMode wrapMode = WrapMode::Words;

  virtual std::string text(const RenderContext& ctx) = 0;
  double render(const RenderContext& ctx, double x, double y, DisplayList* out) override;
};

class Label : public TextElement {
 public:
  explicit Label(std::string name = {}, std::string caption = {})
      : TextElement(std::move(name)), caption(std::move(caption)) {}
  std::string caption;
  std::string text(const RenderContext&) override { return caption; }
};

// A field of the pipeline through a display format. A field the pipeline
// lacks raises std::invalid_argument naming the element and the field.
class DBText : public TextElement {
 public:
  explicit DBText(std::string name = {}, std::string field = {})
      : TextElement(std::move(name)), field(std::move(field)) {}
  std::string field;
  Pipeline* pipeline = nullptr;  // its own data (current row); null for the band's
  std::string displayFormat;
  bool blankWhenZero = false;
  std::string text(const RenderContext& ctx) override;
  void forgetFields() override { fieldIndex_ = -2, owner_ = nullptr; }

 private:
  int fieldIndex_ = -2;
  Pipeline* owner_ = nullptr;
};

class Memo : public TextElement {
 public:
  explicit Memo(std::string name = {}) : TextElement(std::move(name)) { stretch = wordWrap = true; }
  std::string lines;  // the text; '\n' separates lines
  std::string text(const RenderContext&) override { return lines; }
};

class DBMemo : public TextElement {
 public:
  explicit DBMemo(std::string name = {}, std::string field = {})
      : TextElement(std::move(name)), field(std::move(field)) {
    stretch = wordWrap = true;
  }
  std::string field;
  Pipeline* pipeline = nullptr;  // its own data (current row); null for the band's
  std::string text(const RenderContext& ctx) override;
  void forgetFields() override { fieldIndex_ = -2, owner_ = nullptr; }

 private:
  int fieldIndex_ = -2;
  Pipeline* owner_ = nullptr;
};

// A running count or sum over the detail lines printed since its group (or
// the report) began. The sum is exact.
class Calc : public TextElement {
 public:
  enum class Kind { Sum, Count };
  Calc(std::string name = {}, Kind kind = Kind::Sum, std::string field = {},
       Group* resetGroup = nullptr)
      : TextElement(std::move(name)), kind(kind), field(std::move(field)), resetGroup(resetGroup) {}
  Kind kind;
  std::string field;
  Group* resetGroup;  // null: the whole report
  std::string displayFormat;
  bool blankWhenZero = false;

  Decimal value() const {
    return kind == Kind::Count ? Decimal::fromUnits(count_ * Decimal::kScale) : sum_;
  }
  long count() const { return count_; }
  void reset() { sum_ = {}, count_ = 0; }
  void accumulate(Pipeline& p);
  std::string text(const RenderContext& ctx) override;
  void forgetFields() override { fieldIndex_ = -2, owner_ = nullptr; }

 private:
  friend class Generator;
  Decimal sum_;
  long count_ = 0;
  int fieldIndex_ = -2;
  Pipeline* owner_ = nullptr;
};

class SystemVariable : public TextElement {
 public:
  enum class Kind { PageNumber, PageCount, PageOfPages, PrintDate, PrintTime, PrintDateTime };
  SystemVariable(std::string name = {}, Kind kind = Kind::PageNumber)
      : TextElement(std::move(name)), kind(kind) {}
  Kind kind;
  std::string displayFormat;  // date masks for the print date and time
  std::string text(const RenderContext& ctx) override;
};

class Image : public Element {
 public:
  using Element::Element;
  std::shared_ptr<const ImageData> picture;
  bool stretch = true, keepAspect = false, center = true;
  double render(const RenderContext& ctx, double x, double y, DisplayList* out) override;
};

// A straight line along the top of its box (or its left side when vertical).
class Line : public Element {
 public:
  using Element::Element;
  double weight = 0.75;  // points
  bool vertical = false;
  Rgb color = kBlack;
  double render(const RenderContext& ctx, double x, double y, DisplayList* out) override;
};

class Shape : public Element {
 public:
  using Element::Element;
  bool filled = false;
  Rgb fill = kWhite;
  double outline = 0.75;  // points; 0 for none
  Rgb outlineColor = kBlack;
  double render(const RenderContext& ctx, double x, double y, DisplayList* out) override;
};

// Groups elements: hiding the region hides them.
class Region : public Element {
 public:
  using Element::Element;
  double outline = 0;  // points; 0 for none
  void addChild(Element& e) { e.region = this; }
  double render(const RenderContext& ctx, double x, double y, DisplayList* out) override;
};

class CheckBox : public Element {
 public:
  using Element::Element;
  bool checked = false;
  Rgb color = kBlack;
  double render(const RenderContext& ctx, double x, double y, DisplayList* out) override;
};

// A child report printed inside a band: its detail band once per row of its
// own pipeline (from the first row; once when it has none), stacked
// downwards; the band grows with it. As a section it prints instead after
// its band, on pages of its own with the child's page header and footer
// (the page numbers run on).
class SubReport : public Element {
 public:
  explicit SubReport(std::string name = {});
  ~SubReport() override;
  Report& child() { return *child_; }
  bool section = false;
  void forgetFields() override;
  double render(const RenderContext& ctx, double x, double y, DisplayList* out) override;

 private:
  std::unique_ptr<Report> child_;
};

enum class BandKind { PageHeader, GroupHeader, Detail, GroupFooter, Summary, PageFooter };

class Band {
 public:
  Band(BandKind kind, std::string name) : kind(kind), name(std::move(name)) {}
  BandKind kind;
  std::string name;
  double height = 0;     // report units; the least it takes
  bool stretch = false;  // grows with its stretching elements
  bool visible = true;   // a handler may change it for one printing
  std::function<void()> beforePrint, afterPrint;

  template <class T, class... Args>
  T& add(Args&&... args) {
    auto e = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *e;
    elements_.push_back(std::move(e));
    return ref;
  }
  const std::vector<std::unique_ptr<Element>>& elements() const { return elements_; }
  Element* find(std::string_view name) const;

  // Lays the band out at (x, y) points; returns its height in points. Elements
  // marked reprintOnOverflow also go to `reprint` when given.
  double render(const RenderContext& ctx, double x, double y, DisplayList* out,
                DisplayList* reprint = nullptr);

 private:
  std::vector<std::unique_ptr<Element>> elements_;
};

class Group {
 public:
  Group(std::string name, std::string breakField)
      : name(std::move(name)),
        breakField(std::move(breakField)),
        header(BandKind::GroupHeader, this->name + ".header"),
        footer(BandKind::GroupFooter, this->name + ".footer") {}
  std::string name;
  std::string breakField;
  bool keepTogether = false;   // move the whole group to the next page when it does not fit
  bool reprintHeader = false;  // header again at the top of a continued page
  bool newPage = false;        // each group starts a page
  bool resetPageNumber = false;
  Band header, footer;
};

enum class DeviceType { Screen, Printer, PdfFile };

struct PageSetup {
  double paperWidth = 210, paperHeight = 297;  // millimetres
  double marginTop = 6.35, marginBottom = 6.35, marginLeft = 6.35, marginRight = 6.35;
};

class Report {
 public:
  explicit Report(std::string name = {});
  ~Report();
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  std::string name;
  PageSetup page;  // always millimetres
  Units units = Units::Millimetres;
  bool blankReport = false;  // generate with no rows: page header, footer, group headers once
  int passes = 1;            // 2 to know the page count (page-of-pages text)
  int pageLimit = 0;         // stop after this page; 0 for none (see cutAtPageLimit)
  bool pageCache = true;     // keep the pages for the viewer
  DeviceType deviceType = DeviceType::Screen;
  std::string outputFileName;  // the PDF file
  bool showPrintDialog = true;
  std::string pageOfPagesText = "Página %1 de %2";
  std::string title;  // the print job's and the PDF's title

  Pipeline* pipeline = nullptr;  // not owned
  // Reports printed on pages of their own before the first page and after
  // the last (a book's opening and closing terms); not owned. Their page
  // numbers run with this report's, and the page count includes them.
  Report* openingSection = nullptr;
  Report* closingSection = nullptr;

  std::function<void()> beforePrint;  // each generation starts with it
  std::function<void()> afterPrint;
  std::function<void()> printDialogCreate, printDialogClose;

  Band& pageHeader() { return pageHeader_; }
  Band& detail() { return detail_; }
  Band& summary() { return summary_; }
  Band& pageFooter() { return pageFooter_; }
  // Groups nest in the order they are added, outermost first.
  Group& addGroup(std::string name, std::string breakField);
  const std::vector<std::unique_ptr<Group>>& groups() const { return groups_; }

  // Generation state, readable by handlers.
  int pageNumber() const { return pageNumber_; }
  int absolutePageNumber() const { return absolutePage_; }
  // Known in the last of two passes, else 0. A handler that reads it makes
  // a one-pass output (see Device::fillsPageCount) generate twice after all.
  int pageCount() const {
    pageCountRead_ = pageCountRead_ || deferPageCount_;
    return pageCount_;
  }
  // The page count printed by a device that fills it in when the job ends:
  // texts then carry kPageCountMark where the count goes.
  bool pageCountDeferred() const { return deferPageCount_; }
  bool isFirstPass() const { return firstPass_; }
  // Whether the last generation stopped at pageLimit with something left to
  // print (a report that ends exactly on the limit's page is not cut).
  bool cutAtPageLimit() const { return cutAtPageLimit_; }
  // Whether the pipeline's current row has its detail line (or its first
  // part) on the page already. During a page break the current row is the one
  // being laid out: a page footer that wants the last row printed on its page
  // reads the current row when this is true and the prior row otherwise.
  bool currentRowPrinted() const { return rowPrinted_; }
  const DateTime& printDateTime() const { return printTime_; }
  // Fixes the printing date-time (tests); otherwise the clock at generation start.
  void setPrintDateTime(std::optional<DateTime> dt) { fixedPrintTime_ = dt; }

  // Puts an entry in the document outline where the band being printed
  // lands; called from a band's beforePrint. Headers reprinted on continued
  // pages add none.
  void addBookmark(int level, std::string title) {
    bookmarks_.push_back(Bookmark{0, level, std::move(title)});
  }
  // A book in date order: the month's entry when `day` opens a month other
  // than `lastMonth` (then updated), and the day's entry under it.
  void addDayBookmark(const DateTime& day, std::string dayText, int& lastMonth) {
    const int month = day.year * 12 + day.month;
    if (month != lastMonth) addBookmark(0, monthYearText(day));
    lastMonth = month;
    addBookmark(1, std::move(dayText));
  }

  double pointsPerUnit() const;
  double toPoints(double v) const { return v * pointsPerUnit(); }
  double fromMillimetres(double mm) const;

  // Generates every page into `device` (both passes when two are set). With
  // two passes, `firstPass` (when given; it may be `device` itself) also
  // receives the first pass's pages, whose page count is not known yet, so a
  // screen can show page 1 at once; the last pass then delivers them again.
  // A first pass that the device stops ends the generation. False when the
  // device stopped the generation (cancelled, or wanted no more pages): the
  // device was told the job did not complete.
  bool printToDevice(Device& device, Device* firstPass = nullptr);
  // Prints to the device type chosen: Printer (print dialog when set) or
  // PdfFile (outputFileName). Screen output goes through a Viewer. False when
  // nothing complete was produced (the print dialog or the device cancelled).
  bool print();

 private:
  friend class Generator;
  Band pageHeader_{BandKind::PageHeader, "pageHeader"};
  Band detail_{BandKind::Detail, "detail"};
  Band summary_{BandKind::Summary, "summary"};
  Band pageFooter_{BandKind::PageFooter, "pageFooter"};
  std::vector<std::unique_ptr<Group>> groups_;
  int pageNumber_ = 0, absolutePage_ = 0, pageCount_ = 0;
  bool firstPass_ = true;
  bool deferPageCount_ = false;
  mutable bool pageCountRead_ = false;
  bool rowPrinted_ = false;
  bool cutAtPageLimit_ = false;
  DateTime printTime_;
  std::optional<DateTime> fixedPrintTime_;
  std::vector<Bookmark> bookmarks_;  // added for the band being printed
};

}  // namespace report
