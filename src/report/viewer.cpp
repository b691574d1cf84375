/*
 * Runs a report into a ScreenDevice and shows one of its pages, scaled and scrolled, in a scroll
 * area. render() drives the generation, and its page callback lets window events run between
 * pages, so paging, searching and painting can happen while it is still going on. Page changes end
 * in showPage(), which sets the page on show and its number together; scale(), the scroll bars and
 * paintEvent() then work from that page. A search keeps its folded key and the place of the last
 * hit, where the next search goes on and which painting outlines.
 */
#include "report/viewer.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <utility>

#include "report/device.h"
#include "report/fonts.h"
#include "report/qtcanvas.h"
#include "report/report.h"

namespace report {

namespace {
// Stands in for the page size in scale() and updateScrollBars() while no page is on show.
constexpr double kDefaultPageW = 595.3, kDefaultPageH = 841.9;  // A4 in points
}

Viewer::Viewer(QWidget* parent) : QAbstractScrollArea(parent) {
  // setBackgroundColor() changes the colour of this same palette role, so the two must agree.
  viewport()->setBackgroundRole(QPalette::Button);
  viewport()->setAutoFillBackground(true);
  verticalScrollBar()->setSingleStep(20);
  horizontalScrollBar()->setSingleStep(20);
  setFocusPolicy(Qt::StrongFocus);
}

Viewer::~Viewer() {
  cancel_ = true;
}

void Viewer::setReport(Report* report) {
  report_ = report;
  screen_.reset();
  shown_.reset();
  current_ = 0;
  // Only the place of the last hit is dropped; the key stays, and the same text is then searched
  // from page 1 of the new report.
  foundPage_ = 0;
  foundText_ = -1;
  updateScrollBars();
  viewport()->update();
}

void Viewer::setStatus(const QString& s) {
  if (s == status_) return;
  status_ = s;
  emit statusChanged();
}

void Viewer::render() {
  // Events run inside the generation can call render() again; without this check the second call
  // would replace the device the first is still filling.
  if (!report_ || generating_) return;
  generating_ = true;
  cancel_ = false;
  screen_ = std::make_unique<ScreenDevice>();
  screen_->cache = report_->pageCache;
  shown_.reset();
  current_ = 0;
  cut_ = false;
  toLast_ = false;
  foundPage_ = 0;
  foundText_ = -1;
  emit generationStarted();
  // The result tells the report whether to go on. It is read after the events have run, so a hide
  // handled there stops the generation at this very page.
  screen_->pageAdded = [this](int n) {
    // Page 1 at once; the page on show again when a later pass remakes it
    // (with the page count known).
    if (current_ == 0 && n == 1) {
      showPage(1);
    } else if (n == current_) {
      // showPage() reuses the page on show when its number matches, so without this reset the
      // version from the earlier pass would stay.
      shown_.reset();
      showPage(n);
    } else if (toLast_) {
      showPage(pageCount());
    }
    setGeneratingStatus(n);
    emit pagesAdded(n);
    QCoreApplication::processEvents();
    return !cancel_;
  };
  // The report's device type is changed only for the run and put back on the normal and the
  // throwing path alike.
  const DeviceType saved = report_->deviceType;
  report_->deviceType = DeviceType::Screen;
  try {
    report_->printToDevice(*screen_, screen_.get());
  } catch (...) {
    // Left set, this flag would make every later render() and print() return at once.
    generating_ = false;
    report_->deviceType = saved;
    setStatus(QString());
    throw;
  }
  report_->deviceType = saved;
  // Cleared before showPage() below, which otherwise would not write the page status and could not
  // have a page made again.
  generating_ = false;
  cut_ = report_->cutAtPageLimit();
  const bool toLast = std::exchange(toLast_, false);
  if (screen_->pagesReceived() == 0) {
    setStatus(texts_.noPages);
  } else {
    // With 10 pages and page 3 on show, this stays on 3, or goes to 10 if the last page was asked
    // for; page 1 is taken when none was shown yet.
    showPage(toLast ? pageCount() : current_ > 0 ? current_ : 1);
  }
}

void Viewer::setGeneratingStatus(int pages) {
  setStatus((toLast_ ? texts_.generatingToLast : texts_.generating).arg(pages));
}

int Viewer::pageCount() const {
  return screen_ ? screen_->pagesReceived() : 0;
}

std::shared_ptr<const Page> Viewer::cachedPage(int absolutePage) const {
  return screen_ ? screen_->page(absolutePage) : nullptr;
}

std::shared_ptr<const Page> Viewer::pageFor(int n) {
  if (!screen_) return nullptr;
  if (auto p = screen_->page(n)) return p;
  // The report is already running during a generation and is not started a second time; showPage()
  // then leaves the view as it was.
  if (generating_ || !report_) return nullptr;
  // Without the page cache the page is made again, the others thrown away.
  ScreenDevice once;
  once.cache = false;
  // For page 3 this answers true to pages 1 and 2 and false to 3, which ends the run there.
  once.pageAdded = [n](int got) { return got < n; };
  report_->printToDevice(once);
  return once.page(n);
}

void Viewer::showPage(int n) {
  const int count = pageCount();
  if (count == 0) return;
  // Callers may pass a number out of range: stepping back from page 1 gives 0 and shows 1,
  // stepping past the last shows the last.
  n = std::clamp(n, 1, count);
  auto p = shown_ && shown_->absolutePageNumber == n ? shown_ : pageFor(n);
  if (!p) return;
  const bool changed = n != current_;
  shown_ = std::move(p);
  current_ = n;
  updateScrollBars();
  viewport()->update();
  // While generating, the progress text stays; render() comes back here at the end for the page
  // text.
  if (!generating_) {
    QString status = texts_.pageOfPages.arg(n).arg(count);
    // A listing the page limit cut must not pass for a complete one.
    if (cut_) status += texts_.cutAtPageLimit.arg(report_->pageLimit);
    setStatus(status);
  }
  if (changed) emit pageChanged();
}

void Viewer::goTo(int n) {
  // With toLast_ still set, the next page to arrive would pull the view away from the page asked
  // for. The status is rewritten at once because its wording depends on this flag.
  if (toLast_) {
    toLast_ = false;
    setGeneratingStatus(pageCount());
  }
  showPage(n);
}

void Viewer::firstPage() {
  goTo(1);
}
void Viewer::priorPage() {
  goTo(current_ - 1);
}
void Viewer::nextPage() {
  goTo(current_ + 1);
}
// Calls showPage() directly, since goTo() would clear the flag set here.
void Viewer::lastPage() {
  if (generating_) {
    // The last page is not made yet: follow the new pages up to it.
    toLast_ = true;
    setGeneratingStatus(pageCount());
  }
  showPage(pageCount());
}
void Viewer::gotoPage(int n) {
  goTo(n);
}

namespace {

// A text as a search compares it: without accents, case folded.
QString folded(const QString& text) {
  // Form D splits an accented letter into its base and combining marks, which the loop drops:
  // "Ação" ends as "acao".
  const QString decomposed = text.normalized(QString::NormalizationForm_D);
  QString out;
  out.reserve(decomposed.size());
  for (QChar c : decomposed)
    if (c.category() != QChar::Mark_NonSpacing) out += c;
  return out.toCaseFolded();
}

}  // namespace

bool Viewer::findText(const QString& text, bool forward) {
  const QString key = folded(text);
  // An empty key would be contained in every text, so it ends the search instead.
  if (key.isEmpty()) {
    clearFind();
    return false;
  }
  if (key != findKey_) {
    findKey_ = key;
    foundPage_ = 0;
    foundText_ = -1;
  }
  const int step = forward ? 1 : -1;
  const int first = foundPage_ > 0 ? foundPage_ : std::max(1, current_);
  for (int n = first; n >= 1 && n <= pageCount(); n += step) {
    const std::shared_ptr<const Page> page = screen_ ? screen_->page(n) : nullptr;
    // Pages the device does not hold are passed over, not made again for the search.
    if (!page) continue;
    const std::vector<TextRun>& texts = page->content.texts;
    const int count = static_cast<int>(texts.size());
    int i = forward ? 0 : count - 1;
    // After a hit at index 4, forward starts at 5 and backward at 3. An index past either end
    // skips the inner loop, and the search moves on to the neighbouring page.
    if (n == foundPage_) i = foundText_ + step;
    for (; i >= 0 && i < count; i += step) {
      const TextRun& run = texts[static_cast<std::size_t>(i)];
      const std::string_view found = page->content.textOf(run);
      if (!folded(QString::fromUtf8(found.data(), static_cast<qsizetype>(found.size())))
               .contains(key))
        continue;
      foundPage_ = n;
      foundText_ = i;
      // Shown before the position is worked out, because scale() and the scroll range depend on
      // the size of this page.
      showPage(n);
      // The found text a third down the view.
      const double y = deadSpace_ + run.top * scale();
      // The scroll bar limits the value to its range: a hit at 100 in a view 600 high gives -100
      // and scrolls to 0.
      setScrollPosition(Qt::Vertical, static_cast<int>(y) - clientHeight() / 3);
      viewport()->update();
      return true;
    }
  }
  return false;
}

void Viewer::clearFind() {
  findKey_.clear();
  foundPage_ = 0;
  foundText_ = -1;
  viewport()->update();
}

void Viewer::setZoomSetting(ZoomSetting z) {
  zoom_ = z;
  updateScrollBars();
  viewport()->update();
}

void Viewer::setZoomPercentage(int percent) {
  percent_ = std::clamp(percent, 1, 1000);
  setZoomSetting(ZoomSetting::Percentage);
}

double Viewer::scale() const {
  const double pw = shown_ ? shown_->width : kDefaultPageW;
  const double ph = shown_ ? shown_->height : kDefaultPageH;
  const QSize vp = viewport()->size();
  // Page sizes are in points, 72 to the inch: at 96 dpi this is 1.33 pixels per point, and 150
  // percent makes it 2.0.
  const double natural = logicalDpiX() / 72.0;
  // The floor of 10 keeps the scale above zero when the viewport is smaller than its margins.
  const double availW = std::max(10, vp.width() - 2 * deadSpace_);
  const double availH = std::max(10, vp.height() - 2 * deadSpace_);
  switch (zoom_) {
    case ZoomSetting::PageWidth:
      return availW / pw;
    case ZoomSetting::WholePage:
      return std::min(availW / pw, availH / ph);
    case ZoomSetting::Percentage:
      break;
  }
  return natural * percent_ / 100.0;
}

int Viewer::zoomPercentage() const {
  if (zoom_ == ZoomSetting::Percentage) return percent_;
  // Undoes the last step of scale(): 2.0 pixels per point at 96 dpi gives 150.
  return static_cast<int>(std::lround(scale() / (logicalDpiX() / 72.0) * 100.0));
}

void Viewer::updateScrollBars() {
  const double s = scale();
  const double pw = shown_ ? shown_->width : kDefaultPageW;
  const double ph = shown_ ? shown_->height : kDefaultPageH;
  // Margins are not scaled. A page 1000 pixels high with a dead space of 30 makes 1060; in a
  // viewport of 600 the bar then runs from 0 to 460.
  const int contentW = static_cast<int>(std::ceil(pw * s)) + 2 * deadSpace_;
  const int contentH = static_cast<int>(std::ceil(ph * s)) + 2 * deadSpace_;
  const QSize vp = viewport()->size();
  horizontalScrollBar()->setRange(0, std::max(0, contentW - vp.width()));
  horizontalScrollBar()->setPageStep(vp.width());
  verticalScrollBar()->setRange(0, std::max(0, contentH - vp.height()));
  verticalScrollBar()->setPageStep(vp.height());
}

int Viewer::scrollPosition(Qt::Orientation o) const {
  return o == Qt::Vertical ? verticalScrollBar()->value() : horizontalScrollBar()->value();
}

void Viewer::setScrollPosition(Qt::Orientation o, int position) {
  (o == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar())->setValue(position);
  viewport()->update();
}

int Viewer::scrollRange(Qt::Orientation o) const {
  const QScrollBar* b = o == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
  // Maximum plus page step gives back the content size, 460 + 600 = 1060; when the content fits,
  // it is the viewport size.
  return b->maximum() + b->pageStep();
}

int Viewer::scrollIncrement(Qt::Orientation o) const {
  return (o == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar())->singleStep();
}

int Viewer::clientHeight() const {
  return viewport()->height();
}
int Viewer::clientWidth() const {
  return viewport()->width();
}

void Viewer::setDeadSpace(int px) {
  deadSpace_ = std::max(0, px);
  updateScrollBars();
  viewport()->update();
}

void Viewer::setPageColor(const QColor& c) {
  pageColor_ = c;
  viewport()->update();
}

void Viewer::setBackgroundColor(const QColor& c) {
  QPalette pal = viewport()->palette();
  pal.setColor(QPalette::Button, c);
  viewport()->setPalette(pal);
}

void Viewer::print() {
  if (!report_ || generating_) return;
  const DeviceType saved = report_->deviceType;
  report_->deviceType = DeviceType::Printer;
  try {
    report_->print();
  } catch (...) {
    // A failed print brings back the earlier device type, except Printer, which becomes Screen as
    // after a print that succeeds.
    report_->deviceType = saved == DeviceType::Printer ? DeviceType::Screen : saved;
    throw;
  }
  report_->deviceType = DeviceType::Screen;
}

void Viewer::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  if (!shown_) return;
  const double s = scale();
  const double pw = shown_->width * s, ph = shown_->height * s;
  double x = deadSpace_ - horizontalScrollBar()->value();
  // A page that fits with its margins is centred: 600 pixels wide in a viewport of 1000 starts at
  // 200.
  if (pw + 2 * deadSpace_ < viewport()->width()) x = (viewport()->width() - pw) / 2;
  const double y = deadSpace_ - verticalScrollBar()->value();
  painter.fillRect(QRectF(x + 3, y + 3, pw, ph), QColor(0, 0, 0, 90));
  painter.fillRect(QRectF(x, y, pw, ph), pageColor_);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.translate(x, y);
  // From here on the painter works in page points, so the text positions and sizes below are used
  // unscaled.
  painter.scale(s, s);
  paintPageQt(*shown_, painter);
  if (findKey_.isEmpty()) return;
  // The search's texts on this page marked, the one found last outlined.
  const FontMetrics& metrics = FontMetrics::instance();
  const std::vector<TextRun>& texts = shown_->content.texts;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const TextRun& run = texts[i];
    const std::string_view text = shown_->content.textOf(run);
    if (!folded(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())))
             .contains(findKey_))
      continue;
    const QRectF mark(run.x, run.top, metrics.textWidth(text, run.style, run.size),
                      metrics.lineHeight(run.style, run.size));
    painter.fillRect(mark, QColor(255, 210, 0, 90));
    // The index counts within one page only, so the page number must match too.
    if (shown_->absolutePageNumber == foundPage_ && static_cast<int>(i) == foundText_) {
      painter.setPen(QPen(QColor(230, 120, 0), 1.0));
      painter.drawRect(mark);
    }
  }
}

void Viewer::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  // Under page width and whole page the scale follows the viewport, so the ranges change with it.
  updateScrollBars();
}

void Viewer::hideEvent(QHideEvent* e) {
  // Only raises the flag; the page callback of render() reads it, and the next render() clears it.
  cancel_ = true;
  QAbstractScrollArea::hideEvent(e);
}

}  // namespace report
