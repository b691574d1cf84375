/*
 * Opens the print preview on generated reports and drives it by keys, buttons, searches and its
 * navigation panel. NumberedReport prints one numbered row per line and counts generations;
 * OpenPreview shows it and waits until rendering has ended, so the tests start with all pages
 * made. Several tests check that the viewer's page, the page field and the status line agree, and
 * that focus changes, zooming or restoring the window cause no second generation. Tests that need
 * to act during rendering hook the detail band's beforePrint or use a timer, because events are
 * let through while pages are made.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "framework/C_Print_Form5.h"
#include "framework/U_Preview.h"
#include "helpers.h"
#include "report/page_navigator.h"
#include "report/report.h"
#include "report/viewer.h"
#include "translations.h"
#include "ui/language.h"

namespace {

// A report of numbered lines, tall enough for several pages.
struct NumberedReport {
  // Declared before the report, which keeps a pointer to it, so that it is destroyed after the
  // report.
  report::MemoryPipeline rows{{"N"}};
  report::Report report;
  int generations = 0;

  explicit NumberedReport(int lines = 200) {
    for (int n = 1; n <= lines; ++n) rows.addRow({static_cast<double>(n)});
    report.pipeline = &rows;
    // The fixed row height sets the page count: 40 rows fill two pages, and the default 200 fill
    // more than four.
    report.detail().height = 10;
    report.detail().add<report::DBText>("N", "N").setBounds(10, 1, 40, 6);
    // Captures `this`, so an instance must stay where it was built.
    report.beforePrint = [this] { ++generations; };
  }
};

struct OpenPreview {
  // The order matters: the data outlives the preview that shows it, and `viewer` can be bound only
  // once `preview` exists.
  NumberedReport data;
  TF_Preview preview;
  report::Viewer& viewer = *preview.ppViewer1;

  OpenPreview() {
    // The report is set before show(), since opening the window starts the rendering.
    viewer.setReport(&data.report);
    preview.resize(800, 600);
    preview.show();
    preview.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&preview));
    // Both conditions are needed: before rendering starts isGenerating() may already be false, and
    // the count goes up in beforePrint, before the pages are done.
    EXPECT_TRUE(QTest::qWaitFor([&] { return data.generations == 1 && !viewer.isGenerating(); }));
  }
  // Sends keys to the page field, where the focus is after opening, so the preview must handle
  // scrolling keys that arrive there.
  void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(preview.NumEdit1, static_cast<Qt::Key>(key), modifiers);
  }
  int vertical() const { return viewer.scrollPosition(Qt::Vertical); }
  // The largest scroll offset: a range of 1000 in a view 400 high ends at 600.
  int bottom() const { return viewer.scrollRange(Qt::Vertical) - viewer.clientHeight(); }
};

TEST(Preview, RendersOnceWhenItOpens) {
  OpenPreview p;
  EXPECT_TRUE(p.preview.NumEdit1->hasFocus());
  EXPECT_GT(p.viewer.pageCount(), 4);
  EXPECT_EQ(p.viewer.absolutePageNo(), 1);
  EXPECT_NE(p.preview.L_Status->text(), "...");

  // Leaving and re-entering the page field must not start the report again.
  p.preview.AdrockComboBox1->setFocus();
  p.preview.NumEdit1->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(p.data.generations, 1);
}

TEST(Preview, PageFieldAndButtonsFollowEachOther) {
  OpenPreview p;
  QTest::keyClicks(p.preview.NumEdit1, "3");
  p.key(Qt::Key_Return);
  EXPECT_EQ(p.viewer.absolutePageNo(), 3);
  p.preview.SpeedButton5->click();
  EXPECT_EQ(p.viewer.absolutePageNo(), 4);
  EXPECT_EQ(p.preview.NumEdit1->text(), "4");
  p.preview.SpeedButton3->click();
  EXPECT_EQ(p.preview.NumEdit1->text(), "1");
}

TEST(Preview, PageKeysCrossPageEdges) {
  OpenPreview p;
  ASSERT_GT(p.bottom(), 0) << "the page must be taller than the view";
  // The guard ends the loop after 100 presses if paging stops making progress, so the test fails
  // instead of hanging.
  for (int guard = 0; p.vertical() < p.bottom() && guard < 100; ++guard) p.key(Qt::Key_PageDown);
  EXPECT_EQ(p.viewer.absolutePageNo(), 1);
  p.key(Qt::Key_PageDown);
  EXPECT_EQ(p.viewer.absolutePageNo(), 2);
  EXPECT_EQ(p.vertical(), 0);

  // Going back lands at the bottom of the previous page, so reading upwards continues where that
  // page ends.
  p.key(Qt::Key_PageUp);
  EXPECT_EQ(p.viewer.absolutePageNo(), 1);
  EXPECT_EQ(p.vertical(), p.bottom());

  p.key(Qt::Key_Home);
  EXPECT_EQ(p.vertical(), 0);
  p.key(Qt::Key_Down);
  EXPECT_EQ(p.vertical(), p.viewer.scrollIncrement(Qt::Vertical));

  p.key(Qt::Key_End);
  EXPECT_EQ(p.viewer.absolutePageNo(), 1);
  EXPECT_EQ(p.vertical(), p.bottom());
  // Shift makes it another chord, so it must not act as Ctrl+End; the page stays at 1.
  p.key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(p.viewer.absolutePageNo(), 1);
  p.key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(p.viewer.absolutePageNo(), p.viewer.pageCount());
  EXPECT_EQ(p.preview.NumEdit1->Value(), p.viewer.pageCount());
  p.key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(p.viewer.absolutePageNo(), 1);
}

// The last page asked for while pages are still being made: the preview
// says it waits, follows the new pages and ends on the last one, by button
// or by Ctrl+End; another page asked for afterwards stops the wait.
TEST(Preview, LastPageAskedForDuringGenerationEndsOnTheLastPage) {
  // With `thenFirst`, the first page is asked for after the last one, and the wait must be given
  // up.
  struct Case {
    const char* name;
    bool button;
    bool thenFirst;
  } cases[] = {{"button", true, false}, {"ctrl+end", false, false}, {"then first", true, true}};
  for (const Case& c : cases) {
    // 2000 rows keep the generation running well past rows 150 and 400, where the requests are
    // made.
    NumberedReport data(2000);
    TF_Preview preview;
    report::Viewer& viewer = *preview.ppViewer1;
    viewer.setReport(&data.report);
    QString status;
    int row = 0;
    // Runs inside the generation, before a row is printed, so the clicks reach the preview while
    // pages are still being added.
    data.report.detail().beforePrint = [&] {
      if (++row == 150) {
        if (c.button)
          preview.SpeedButton6->click();
        else
          QTest::keyClick(preview.NumEdit1, Qt::Key_End, Qt::ControlModifier);
        // Read at once, because the waiting message is replaced by the page count when the
        // generation ends.
        status = preview.L_Status->text();
      }
      if (c.thenFirst && row == 400) preview.SpeedButton3->click();
    };
    preview.resize(800, 600);
    preview.show();
    preview.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&preview));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return data.generations == 1 && !viewer.isGenerating(); }, 20000));
    EXPECT_TRUE(status.contains(QStringLiteral("última página")))
        << c.name << ": " << status.toStdString();
    const int last = viewer.pageCount();
    EXPECT_GT(last, 20);
    // Only the case that asked for the first page afterwards stays on page 1; the others end on
    // the last page, known only now.
    EXPECT_EQ(viewer.absolutePageNo(), c.thenFirst ? 1 : last) << c.name;
    EXPECT_EQ(preview.NumEdit1->Value(), viewer.absolutePageNo()) << c.name;
    EXPECT_EQ(preview.L_Status->text(),
              QStringLiteral("Página %1 de %2").arg(viewer.absolutePageNo()).arg(last))
        << c.name;
  }
}

// The search finds a text on any page, forward and back, from the page on
// show; a text no page holds leaves the page as it was.
TEST(Preview, TextSearchGoesToThePagesHoldingTheText) {
  OpenPreview p;
  report::Viewer& v = p.viewer;
  // Only row 150 of the 200 holds this text, so its page serves as a reference point for the
  // searches below.
  p.preview.EditLocalizar->setText(QStringLiteral("150"));
  QTest::keyClick(p.preview.EditLocalizar, Qt::Key_Return);
  const int pagina150 = v.absolutePageNo();
  EXPECT_GT(pagina150, 1);
  EXPECT_EQ(v.foundPage(), pagina150);
  EXPECT_EQ(p.preview.NumEdit1->Value(), pagina150);

  // "19" is in 19, 119 and 190 to 199
  p.preview.EditLocalizar->setText(QStringLiteral("19"));
  // Back to the first page, because a search starts from the page on show and row 19 lies before
  // row 150.
  p.preview.SpeedButton3->click();
  p.preview.SpeedButton8->click();
  const int pagina19 = v.absolutePageNo();
  EXPECT_LT(pagina19, pagina150);
  for (int i = 0; i < 10; ++i) p.preview.SpeedButton8->click();
  EXPECT_GT(v.absolutePageNo(), pagina150);
  // One step and nine more undo the ten steps taken after the first hit, so the search is back on
  // row 19's page.
  p.preview.SpeedButton7->click();
  for (int i = 0; i < 9; ++i) p.preview.SpeedButton7->click();
  EXPECT_EQ(v.absolutePageNo(), pagina19);

  // Starts counting here, so the single beep belongs to the text that no page holds.
  testing_helpers::BeepCounter beeps;
  const int antes = v.absolutePageNo();
  p.preview.EditLocalizar->setText(QStringLiteral("não há"));
  p.preview.SpeedButton8->click();
  EXPECT_EQ(beeps.count, 1);
  EXPECT_EQ(v.absolutePageNo(), antes);
}

TEST(Preview, ZoomChoicesApplyAndReturnToThePageField) {
  OpenPreview p;
  QComboBox* zoom = p.preview.AdrockComboBox1;
  EXPECT_EQ(zoom->currentText(), "Largura da Página");
  auto choose = [&](const QString& item) {
    zoom->setFocus();
    // setCurrentIndex does not emit activated, which Qt keeps for choices by the user, so the
    // signal is emitted by hand.
    zoom->setCurrentIndex(zoom->findText(item));
    emit zoom->activated(zoom->currentIndex());
  };
  choose("50%");
  EXPECT_EQ(p.viewer.zoomPercentage(), 50);
  choose("Tamanho Normal");
  EXPECT_EQ(p.viewer.zoomPercentage(), 100);
  EXPECT_TRUE(p.preview.NumEdit1->hasFocus());
  // The zoom is already 100 here; going through 150% shows that the "100%" item itself takes
  // effect.
  choose("150%");
  choose("100%");
  EXPECT_EQ(p.viewer.zoomPercentage(), 100);
  choose("Página Inteira");
  EXPECT_EQ(p.viewer.zoomSetting(), report::Viewer::ZoomSetting::WholePage);
}

TEST(Preview, ReportWindowShowsThePreviewModallyAndReleasesIt) {
  NumberedReport data(40);
  TF_Print_Form5 window;
  int pages = 0;
  // The viewer lets events through while it renders, so this check runs
  // inside the rendering: it must not block, only look again later.
  QTimer closeWhenRendered;
  QObject::connect(&closeWhenRendered, &QTimer::timeout, [&] {
    auto* preview = qobject_cast<TF_Preview*>(QApplication::activeModalWidget());
    // Looks again on the next tick while there is no preview, its report has not started or pages
    // are still being made.
    if (!preview || data.generations != 1 || preview->ppViewer1->isGenerating()) return;
    closeWhenRendered.stop();
    pages = preview->ppViewer1->pageCount();
    QTest::keyClick(preview->NumEdit1, Qt::Key_Escape);
  });
  closeWhenRendered.start(10);
  // Blocks until the timer's Escape closes the preview, so the timer has to be running beforehand.
  window.Preview(&window, data.report);
  EXPECT_EQ(pages, 2);
  EXPECT_FALSE(closeWhenRendered.isActive());
  // Deferred deletions wait for an event loop, and none runs here after Preview() returns, so they
  // are delivered by hand before the pointer is checked.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(F_Preview.isNull());
}

}  // namespace

namespace {

TEST(Preview, RestoringAMinimisedWindowKeepsZoomAndPages) {
  OpenPreview p;
  QComboBox* zoom = p.preview.AdrockComboBox1;
  zoom->setCurrentIndex(zoom->findText("50%"));
  emit zoom->activated(zoom->currentIndex());
  // Restoring shows the window a second time. If that repeated the opening steps, the zoom would
  // go back to the page width and the report would be generated again.
  p.preview.setWindowState(Qt::WindowMinimized);
  QApplication::processEvents();
  p.preview.setWindowState(Qt::WindowNoState);
  QApplication::processEvents();
  EXPECT_TRUE(p.preview.executed());
  EXPECT_EQ(zoom->currentText(), "50%");
  EXPECT_EQ(p.viewer.zoomPercentage(), 50);
  zoom->setCurrentIndex(zoom->findText("75%"));
  emit zoom->activated(zoom->currentIndex());
  QApplication::processEvents();
  EXPECT_EQ(p.data.generations, 1);
}

TEST(Preview, MenuShortcutsComeBeforeThePageFieldsKeys) {
  OpenPreview p;
  // The page field beeps at characters it refuses, so a count of zero shows that the shortcut did
  // not arrive there as text.
  testing_helpers::BeepCounter beeps;
  ASSERT_TRUE(p.preview.NumEdit1->hasFocus());
  p.key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(p.preview.AdrockComboBox1->hasFocus());
  EXPECT_EQ(beeps.count, 0);
  p.preview.NumEdit1->setFocus();
  p.key(Qt::Key_G, Qt::ControlModifier);
  EXPECT_TRUE(p.preview.NumEdit1->hasFocus());
  EXPECT_EQ(beeps.count, 0);
}

TEST(Preview, EscClosesAnOpenZoomListFirst) {
  OpenPreview p;
  QComboBox* zoom = p.preview.AdrockComboBox1;
  zoom->setFocus();
  zoom->showPopup();
  QTRY_VERIFY(zoom->view()->isVisible());
  // Sent to the list's own view; this first Escape may close only the list, and the second, sent
  // to the box, closes the preview.
  QTest::keyClick(zoom->view(), Qt::Key_Escape);
  QTRY_VERIFY(!zoom->view()->isVisible());
  EXPECT_TRUE(p.preview.isVisible());
  QTest::keyClick(zoom, Qt::Key_Escape);
  EXPECT_FALSE(p.preview.isVisible());
}

// The preview's texts in the session's language, the status line included.
TEST(Preview, StatusLineFollowsTheLanguage) {
  // Set before the preview is built, so that its texts and first status line are made in English.
  testing_helpers::FrameworkLanguage language(ui::LanguageDispatcher::English);
  OpenPreview p;
  EXPECT_EQ(p.preview.L_Status->text(), QStringLiteral("Page 1 of %1").arg(p.viewer.pageCount()));
  EXPECT_EQ(p.preview.windowTitle(), "Preview");
}

}  // namespace

namespace {
// Rows of groups of 50 (bookmarked "Grupo k") in parts of 10 ("Parte k.j").
void bookmarkGroups(NumberedReport& data) {
  // Shared by both closures, which go on using the counter after this function has returned.
  auto row = std::make_shared<int>(0);
  data.report.detail().beforePrint = [&data, row] {
    // Row 101 gives 101 / 50 + 1 = 3, so "Grupo 3", and then "Parte 3.1". Row 141 gives 141 % 50 /
    // 10 + 1 = 5, so "Parte 3.5". The group is added before its first part, so that the part falls
    // under it.
    const int n = ++*row;
    if (n % 50 == 1) data.report.addBookmark(0, "Grupo " + std::to_string(n / 50 + 1));
    if (n % 10 == 1)
      data.report.addBookmark(
          1, "Parte " + std::to_string(n / 50 + 1) + "." + std::to_string(n % 50 / 10 + 1));
  };
  // Replaces the hook set by NumberedReport, so it must count the generation itself. Resetting the
  // row makes a second rendering produce the same bookmarks.
  data.report.beforePrint = [&data, row] {
    *row = 0;
    ++data.generations;
  };
}
}  // namespace

TEST(Preview, OutlineAndThumbnailsFollowThePages) {
  NumberedReport data;
  bookmarkGroups(data);
  TF_Preview preview;
  report::Viewer& viewer = *preview.ppViewer1;
  viewer.setReport(&data.report);
  preview.resize(800, 600);
  preview.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return data.generations == 1 && !viewer.isGenerating(); }));

  QTreeWidget* outline = preview.Navegador->outline();
  // 200 rows in groups of 50 make four groups, each with five parts of ten rows.
  ASSERT_EQ(outline->topLevelItemCount(), 4);
  QTreeWidgetItem* third = outline->topLevelItem(2);
  EXPECT_EQ(third->text(0), "Grupo 3");
  ASSERT_EQ(third->childCount(), 5);
  EXPECT_EQ(third->child(4)->text(0), "Parte 3.5");
  EXPECT_FALSE(third->isExpanded());  // opens at the groups

  // A node shows the page its group starts on: row 101 is the third group's first.
  const QRect at = outline->visualItemRect(third);
  QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, at.center());
  const int page = viewer.absolutePageNo();
  EXPECT_GT(page, 1);
  EXPECT_EQ(preview.NumEdit1->Value(), page);
  // Finds row 101 by its text, which checks the page reached through the outline by a separate
  // route.
  viewer.findText(QStringLiteral("101"));
  EXPECT_EQ(viewer.foundPage(), page);

  QListView* thumbs = preview.Navegador->thumbnails();
  ASSERT_EQ(thumbs->model()->rowCount(), viewer.pageCount());
  EXPECT_EQ(thumbs->currentIndex().row(), page - 1);
  const QPixmap picture = thumbs->model()->index(0, 0).data(Qt::DecorationRole).value<QPixmap>();
  EXPECT_EQ(picture.width(), report::PageNavigator::kThumbnailWidth);
  EXPECT_GT(picture.height(), picture.width());  // a portrait page
  const QModelIndex last = thumbs->model()->index(viewer.pageCount() - 1, 0);
  // The last thumbnail must be scrolled into view first, or its rectangle would lie outside the
  // viewport that gets the click.
  thumbs->scrollTo(last);
  QTest::mouseClick(thumbs->viewport(), Qt::LeftButton, {}, thumbs->visualRect(last).center());
  EXPECT_EQ(viewer.absolutePageNo(), viewer.pageCount());

  // Generated again (a zoom does not regenerate; a new render does): no duplicates.
  viewer.render();
  EXPECT_EQ(outline->topLevelItemCount(), 4);
  EXPECT_EQ(thumbs->model()->rowCount(), viewer.pageCount());
}

TEST(Preview, OutlineListsThePagesOfAReportWithoutGroups) {
  OpenPreview p;
  QTreeWidget* outline = p.preview.Navegador->outline();
  // Without bookmarks the outline has one node per page, so the node at index 2 leads to page 3.
  ASSERT_EQ(outline->topLevelItemCount(), p.viewer.pageCount());
  EXPECT_EQ(outline->topLevelItem(2)->text(0), "Página 3");
  QTest::mouseClick(outline->viewport(), Qt::LeftButton, {},
                    outline->visualItemRect(outline->topLevelItem(2)).center());
  EXPECT_EQ(p.viewer.absolutePageNo(), 3);
}
