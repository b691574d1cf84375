/*
 * Fills a two-tab side panel from a Viewer's signals: an outline tree and a list of page
 * thumbnails. A start of generation empties both, each report of added pages extends them up to
 * the new total, and a page change moves the thumbnail selection. In the other direction, a click
 * on either tab reads the page number stored with the item and passes it to the viewer. The
 * thumbnail model holds only a row count and a picture cache; the pages themselves come from the
 * viewer when a row is drawn.
 */
#include "report/page_navigator.h"

#include <QAbstractListModel>
#include <QCache>
#include <QHeaderView>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

#include "report/displaylist.h"
#include "report/qtcanvas.h"
#include "report/viewer.h"

namespace report {

namespace {
// Holds the 1-based page number, in outline items and thumbnail rows alike, so both click handlers
// read it the same way.
constexpr int kPageRole = Qt::UserRole + 1;
}

// One row per page made so far; a thumbnail is painted only when the list
// shows it, and a bounded number are kept, so a book of thousands of pages
// costs no more than the few on screen.
class ThumbnailModel : public QAbstractListModel {
 public:
  explicit ThumbnailModel(Viewer* viewer, QObject* parent)
      : QAbstractListModel(parent), viewer_(viewer), cache_(200) {}

  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rows_) return {};
    const int page = index.row() + 1;
    if (role == Qt::DisplayRole) return QString::number(page);
    if (role == kPageRole) return page;
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignHCenter | Qt::AlignTop);
    if (role != Qt::DecorationRole) return {};
    if (QPixmap* kept = cache_.object(page)) return *kept;
    auto p = viewer_->cachedPage(page);
    // Nothing is cached for a page the viewer cannot give, so a later repaint of the row asks
    // again.
    if (!p || p->width <= 0) return {};
    // A page 595 wide and 842 high gives a scale of about 0.185 and a picture of 110 by 156
    // pixels.
    const double s = PageNavigator::kThumbnailWidth / p->width;
    QPixmap picture(PageNavigator::kThumbnailWidth, static_cast<int>(std::ceil(p->height * s)));
    picture.fill(Qt::white);
    {
      // The painter must end with this block, before the pixmap is copied into the cache.
      QPainter painter(&picture);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setRenderHint(QPainter::TextAntialiasing);
      painter.scale(s, s);
      paintPageQt(*p, painter);
      // The frame is drawn in picture pixels, not page units; the rectangle is one pixel smaller
      // because drawRect's outline reaches one past its width and height.
      painter.resetTransform();
      painter.setPen(QColor(160, 160, 160));
      painter.drawRect(picture.rect().adjusted(0, 0, -1, -1));
    }
    // The cache owns this copy and may delete it on a later insert, so callers get their own.
    cache_.insert(page, new QPixmap(picture));
    return picture;
  }

  // Takes the total number of rows, not an increment. A smaller total starts over: from 10 rows to
  // 4, the model resets and inserts rows 0 to 3. Zero stops after the reset, since an insertion
  // needs at least one row.
  void setRows(int rows) {
    if (rows == rows_) return;
    if (rows < rows_) {
      reset();
      if (rows == 0) return;
    }
    beginInsertRows({}, rows_, rows - 1);
    rows_ = rows;
    endInsertRows();
  }
  void reset() {
    beginResetModel();
    rows_ = 0;
    cache_.clear();
    endResetModel();
  }

 private:
  Viewer* viewer_;
  int rows_ = 0;
  // Mutable because data() is const yet stores what it paints.
  mutable QCache<int, QPixmap> cache_;
};

PageNavigator::PageNavigator(Viewer* viewer, const QString& outlineCaption,
                             const QString& thumbnailsCaption, const QString& pageCaption,
                             QWidget* parent)
    : QTabWidget(parent), viewer_(viewer), pageCaption_(pageCaption) {
  setObjectName(QStringLiteral("PageNavigator"));
  outline_ = new QTreeWidget(this);
  outline_->setObjectName(QStringLiteral("Outline"));
  outline_->setHeaderHidden(true);
  outline_->setColumnCount(1);
  outline_->setUniformRowHeights(true);
  outline_->setFocusPolicy(Qt::NoFocus);
  addTab(outline_, outlineCaption);

  model_ = new ThumbnailModel(viewer, this);
  thumbnails_ = new QListView(this);
  thumbnails_->setObjectName(QStringLiteral("Thumbnails"));
  thumbnails_->setModel(model_);
  thumbnails_->setViewMode(QListView::ListMode);
  thumbnails_->setFlow(QListView::TopToBottom);
  thumbnails_->setIconSize({kThumbnailWidth, kThumbnailWidth * 3 / 2});
  // Lets the view size its rows from one item; asking each for its size would fetch, and so paint,
  // its thumbnail.
  thumbnails_->setUniformItemSizes(true);
  thumbnails_->setSpacing(4);
  thumbnails_->setFocusPolicy(Qt::NoFocus);
  thumbnails_->setSelectionMode(QAbstractItemView::SingleSelection);
  addTab(thumbnails_, thumbnailsCaption);

  connect(viewer_, &Viewer::generationStarted, this, [this] { restart(); });
  connect(viewer_, &Viewer::pagesAdded, this, [this](int count) { addPages(count); });
  connect(viewer_, &Viewer::pageChanged, this, [this] { pageShown(); });
  connect(outline_, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { viewer_->gotoPage(item->data(0, kPageRole).toInt()); });
  connect(thumbnails_, &QListView::clicked, this,
          [this](const QModelIndex& index) { viewer_->gotoPage(index.data(kPageRole).toInt()); });
}

PageNavigator::~PageNavigator() = default;

void PageNavigator::restart() {
  outline_->clear();
  // These point to items that clearing the tree has just deleted.
  open_.clear();
  outlined_ = 0;
  bookmarked_ = false;
  model_->reset();
}

void PageNavigator::addPages(int count) {
  // A report remade in a second pass sends its pages again: the outline keeps
  // what the first pass gave and takes only pages it has not seen.
  for (int n = outlined_ + 1; n <= count; ++n) {
    auto page = viewer_->cachedPage(n);
    if (!page) continue;
    // Only page nodes can be in the tree here and open_ is still empty, so no pointer is left
    // dangling.
    if (!bookmarked_ && !page->content.bookmarks.empty()) outline_->clear();  // the page nodes
    for (const Bookmark& b : page->content.bookmarks) {
      const auto level = static_cast<std::size_t>(std::max(0, b.level));
      // Cuts the chain back to the new node's ancestors. Levels 0, 1, 1 give one parent with two
      // children; a jump from 0 to 3 nests directly under the 0, as the minimum keeps the vector
      // from growing with null pointers.
      open_.resize(std::min(open_.size(), level));
      auto* item =
          open_.empty() ? new QTreeWidgetItem(outline_) : new QTreeWidgetItem(open_.back());
      item->setText(0, QString::fromStdString(b.title));
      item->setData(0, kPageRole, n);
      open_.push_back(item);
      bookmarked_ = true;
    }
    // A report without groups to bookmark lists its pages.
    if (!bookmarked_) {
      auto* item = new QTreeWidgetItem(outline_);
      item->setText(0, pageCaption_.arg(n));
      item->setData(0, kPageRole, n);
    }
    outlined_ = n;
  }
  model_->setRows(count);
}

void PageNavigator::pageShown() {
  const int page = viewer_->absolutePageNo();
  // The page shown may not have a row yet. Setting the current index does not emit clicked, so
  // this does not call back into gotoPage.
  if (page >= 1 && page <= model_->rowCount({}))
    thumbnails_->setCurrentIndex(model_->index(page - 1));
}

}  // namespace report
