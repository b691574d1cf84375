#pragma once
// The preview's side panel: the report's outline (the groups its bands
// bookmarked, as the PDF's outline has them) and page thumbnails. Both follow
// a Viewer: they fill as its pages arrive and a click shows that page.
#include <QTabWidget>

class QListView;
class QTreeWidget;
class QTreeWidgetItem;

namespace report {

class Viewer;
class ThumbnailModel;

class PageNavigator : public QTabWidget {
  Q_OBJECT

 public:
  // `outlineCaption`, `thumbnailsCaption`: the tabs' captions; `pageCaption`
  // names a page node ("%1" its number) in a report without bookmarks.
  PageNavigator(Viewer* viewer, const QString& outlineCaption, const QString& thumbnailsCaption,
                const QString& pageCaption, QWidget* parent = nullptr);
  ~PageNavigator() override;

  QTreeWidget* outline() const { return outline_; }
  QListView* thumbnails() const { return thumbnails_; }
  // Thumbnails are this many pixels wide.
  static constexpr int kThumbnailWidth = 110;

 private:
  void restart();
  void addPages(int count);
  void pageShown();

  Viewer* viewer_;
  QTreeWidget* outline_;
  QListView* thumbnails_;
  ThumbnailModel* model_;
  QString pageCaption_;
  int outlined_ = 0;  // pages whose bookmarks are in the outline
  bool bookmarked_ = false;
  std::vector<QTreeWidgetItem*> open_;  // the last node of each level
};

}  // namespace report
