#pragma once
// The viewer widget a preview window embeds: it generates the attached report
// onto the screen (page 1 shows as soon as it exists), pages and zooms through
// it, and prints it. Scroll positions and sizes are in screen pixels.
#include <QAbstractScrollArea>
#include <QColor>
#include <memory>

namespace report {

class Report;
class ScreenDevice;
struct Page;

class Viewer : public QAbstractScrollArea {
  Q_OBJECT

 public:
  enum class ZoomSetting { PageWidth, WholePage, Percentage };

  explicit Viewer(QWidget* parent = nullptr);
  ~Viewer() override;

  // Attaches a report (not owned); forgets the pages of the previous one.
  void setReport(Report* report);
  Report* report() const { return report_; }

  // Generates the report into the viewer. Window events are processed between
  // pages, so the first page shows while the rest is made; closing or hiding
  // the viewer cancels. Errors of the report's handlers propagate.
  void render();
  bool isGenerating() const { return generating_; }

  void firstPage();
  void priorPage();
  void nextPage();
  // While generating, goes on to each new page until the last one exists.
  void lastPage();
  // Moves to an absolute page number; beyond the last page it shows the last.
  void gotoPage(int absolutePage);
  // Whether a request for the last page waits for the generation to end.
  bool goingToLastPage() const { return toLast_; }
  int absolutePageNo() const { return current_; }
  int pageCount() const;  // pages generated so far
  // A page already made and kept by the page cache, or null: never makes one.
  std::shared_ptr<const Page> cachedPage(int absolutePage) const;

  // Text search over the pages made so far: shows the page of the next (or
  // previous) page text holding `text`, case and accents ignored, counting
  // from the last one found, or from the page on show for a new text; every
  // text of that page holding it is marked. False, with nothing moved, when
  // no further page holds it.
  bool findText(const QString& text, bool forward = true);
  // Forgets the search and its marks.
  void clearFind();
  // The page of the text found last (0: none).
  int foundPage() const { return foundPage_; }

  void setZoomSetting(ZoomSetting z);
  ZoomSetting zoomSetting() const { return zoom_; }
  // Sets the zoom setting to Percentage.
  void setZoomPercentage(int percent);
  // The effective zoom, also under page width and whole page.
  int zoomPercentage() const;

  // Prints the attached report: its print dialog first (cancel prints
  // nothing); the report's device is Screen again afterwards.
  void print();

  QString statusText() const { return status_; }
  // The status texts, in the language of the window that embeds the viewer:
  // while generating ("%1" the pages so far), on a page ("%1" of "%2"), and
  // for a report without pages; after the page text when the limit cut it.
  struct StatusTexts {
    QString generating = QStringLiteral("Gerando página %1...");
    QString pageOfPages = QStringLiteral("Página %1 de %2");
    QString noPages = QStringLiteral("Nenhuma página");
    // Follows the page text when the page limit cut the report ("%1" the limit).
    QString cutAtPageLimit =
        QStringLiteral(" - relatório interrompido no limite de %1 páginas; há dados não impressos");
    // While generating, after the last page was asked for ("%1" the pages so far).
    QString generatingToLast =
        QStringLiteral("Gerando página %1... a última página será mostrada ao terminar");
  };
  void setStatusTexts(StatusTexts texts) { texts_ = std::move(texts); }

  // The scroll box, as the preview's keyboard handling sees it: the range is
  // the whole height (or width) of the content; the position goes from 0 to
  // range minus the client size.
  int scrollPosition(Qt::Orientation o) const;
  void setScrollPosition(Qt::Orientation o, int position);
  int scrollRange(Qt::Orientation o) const;
  int scrollIncrement(Qt::Orientation o) const;
  int clientHeight() const;
  int clientWidth() const;

  int deadSpace() const { return deadSpace_; }
  void setDeadSpace(int px);
  void setPageColor(const QColor& c);
  void setBackgroundColor(const QColor& c);

 signals:
  void statusChanged();
  void pageChanged();
  // A generation starts: the pages of the one before are gone.
  void generationStarted();
  // Pages arrived: `count` exist so far.
  void pagesAdded(int count);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  std::shared_ptr<const Page> pageFor(int n);
  double scale() const;  // pixels per point
  void updateScrollBars();
  void setStatus(const QString& s);
  void showPage(int n);
  void goTo(int n);  // a page the user asked for: no longer heading for the last
  void setGeneratingStatus(int pages);

  Report* report_ = nullptr;
  std::unique_ptr<ScreenDevice> screen_;
  std::shared_ptr<const Page> shown_;
  ZoomSetting zoom_ = ZoomSetting::PageWidth;
  int percent_ = 100;
  int current_ = 0;
  int deadSpace_ = 30;
  bool generating_ = false, cancel_ = false;
  bool cut_ = false;     // the last generation stopped at the report's page limit
  bool toLast_ = false;  // the last page was asked for while generating
  QString findKey_;      // the text searched for, folded
  int foundPage_ = 0, foundText_ = -1;
  QColor pageColor_ = Qt::white;
  QString status_;
  StatusTexts texts_;
};

}  // namespace report
