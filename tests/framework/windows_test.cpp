/*
 * Drives the framework's base windows with simulated keys and clicks and checks what a user would
 * notice: where the focus goes, which messages appear, how the toolbar looks and which language it
 * speaks. Small subclasses override the windows' virtual handlers to record calls. Tests that
 * depend on focus first wait for the window to become active. The program starter and the language
 * dispatcher are shared by all windows, so a test that replaces one puts it back before it ends.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTextEdit>

#include <stdexcept>

#include "framework/C_Consult_Form5.h"
#include "framework/C_Print_Form5.h"
#include "helpers.h"
#include "translations.h"
#include "ui/language.h"

using testing_helpers::MessageAnswer;
using testing_helpers::ModalAnswer;

namespace {

// Keyboard focus is only dependable in an active window, hence the wait. A failed ASSERT leaves
// just this helper, not the test that called it.
template <class Window>
void showActive(Window& window) {
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// Two fields, a memo and a two-column grid below the toolbar, in tab order.
struct Controls {
  QLineEdit* first;
  QLineEdit* second;
  QTextEdit* memo;
  QTableView* grid;
  QStandardItemModel* model;

  // The window is the parent of every widget and of the model, so it deletes them and the pointers
  // are good only while it lives. Creation order sets the tab order: first, second, memo, grid.
  explicit Controls(QWidget* window) {
    first = new QLineEdit(window);
    first->setGeometry(8, 45, 100, 21);
    second = new QLineEdit(window);
    second->setGeometry(8, 70, 100, 21);
    memo = new QTextEdit(window);
    memo->setGeometry(120, 45, 100, 60);
    model = new QStandardItemModel(2, 2, window);
    grid = new QTableView(window);
    grid->setModel(model);
    grid->setGeometry(230, 45, 150, 100);
  }
};

TEST(EnterRule, SingleWindowMovesFieldsButLeavesMemosGridsAndCellsAlone) {
  TF_Single_Form5 window;
  Controls c(&window);
  showActive(window);

  c.first->setFocus();
  QTest::keyClick(c.first, Qt::Key_Return);
  EXPECT_TRUE(c.second->hasFocus());

  c.memo->setFocus();
  QTest::keyClick(c.memo, Qt::Key_Return);
  EXPECT_EQ(c.memo->toPlainText(), "\n");

  c.grid->setFocus();
  c.grid->setCurrentIndex(c.model->index(1, 0));
  // Return walks along the row: from (1, 0) to (1, 1), and from the last column back to (1, 0),
  // with the focus staying in the grid.
  QTest::keyClick(c.grid, Qt::Key_Return);
  EXPECT_EQ(c.grid->currentIndex(), c.model->index(1, 1));
  QTest::keyClick(c.grid, Qt::Key_Return);
  EXPECT_EQ(c.grid->currentIndex(), c.model->index(1, 0));
  EXPECT_TRUE(c.grid->hasFocus());

  // Opening the cell editor moves the focus into it. The ASSERT makes sure that the next key goes
  // to the editor and not to the grid itself.
  c.grid->edit(c.model->index(0, 0));
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, c.grid);
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_FALSE(c.first->hasFocus() || c.second->hasFocus() || c.memo->hasFocus());
}

TEST(EnterRule, ReportWindowMovesOnFromGridCells) {
  TF_Print_Form5 window;
  Controls c(&window);
  showActive(window);
  c.grid->setCurrentIndex(c.model->index(0, 0));
  c.grid->edit(c.model->index(0, 0));
  QWidget* editor = QApplication::focusWidget();
  ASSERT_TRUE(c.grid->isAncestorOf(editor));
  QTest::keyClick(editor, Qt::Key_Return);
  // Unlike in the single window, Return in a cell editor takes the focus out of the editor here.
  EXPECT_FALSE(c.grid->isAncestorOf(QApplication::focusWidget()));

  c.first->setFocus();
  QTest::keyClick(c.first, Qt::Key_Return);
  EXPECT_TRUE(c.second->hasFocus());
  c.memo->setFocus();
  QTest::keyClick(c.memo, Qt::Key_Return);
  EXPECT_EQ(c.memo->toPlainText(), "\n");
}

TEST(SingleWindow, EscAndSairClose) {
  TF_Consult_Form5 window;
  QLineEdit field(&window);
  showActive(window);
  field.setFocus();
  QTest::keyClick(&field, Qt::Key_Escape);
  EXPECT_FALSE(window.isVisible());

  // The same object is shown again, which works because closing has only hidden it.
  showActive(window);
  window.B_Sair->click();
  EXPECT_FALSE(window.isVisible());
}

// A line edit emits editingFinished when it loses the focus, so taking the focus away completes
// the typed entry. The count of 1 shows that this happens just once per click.
TEST(ConsultWindow, LocalizarTakesTheFocusAway) {
  TF_Consult_Form5 window;
  QLineEdit field(&window);
  int finished = 0;
  QObject::connect(&field, &QLineEdit::editingFinished, [&] { ++finished; });
  showActive(window);
  field.setFocus();
  QTest::keyClick(&field, 'x');
  window.B_Localiza->click();
  EXPECT_EQ(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(finished, 1);
}

TEST(SortByColumn, ReplacesThePreviousSortAndQuotesTheName) {
  std::vector<std::string> lines = {"SELECT *", "  FROM ZEFRA_FIS.EMPRESA"};
  ordenaPorCampo(lines, "NOME");
  ordenaPorCampo(lines, "NOME");
  EXPECT_EQ(lines, (std::vector<std::string>{"SELECT *", "  FROM ZEFRA_FIS.EMPRESA",
                                             "/* Clausula WHERE */", "/* Clausula ORDER BY */",
                                             "ORDER BY \"NOME\""}));
  // Quotes inside a name are doubled and the whole is quoted again: DIZ "SIM" becomes "DIZ
  // ""SIM""". The line count stays at 5, as the previous sort is replaced.
  ordenaPorCampo(lines, "DIZ \"SIM\"");
  EXPECT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines.back(), "ORDER BY \"DIZ \"\"SIM\"\"\"");

  // A marker on the first line is not taken for the end of the statement.
  std::vector<std::string> marked = {"/* Clausula ORDER BY */ SELECT 1 X FROM DUAL"};
  ordenaPorCampo(marked, "X");
  // The single statement line is kept whole and three lines follow it: two markers and the ORDER
  // BY.
  EXPECT_EQ(marked.size(), 4u);
  EXPECT_EQ(marked[1], "/* Clausula WHERE */");
}

// A report window whose handler records its runs and can click again or fail
// while it runs.
class ReportWindow : public TF_Print_Form5 {
 public:
  ReportWindow() {
    // Both buttons run the same handler, so only the recorded sender tells which one was clicked.
    bindClick(B_Imprime, [this](QObject* sender) { B_VisualizaClick(sender); });
  }
  void B_VisualizaClick(QObject* sender) override {
    TF_Print_Form5::B_VisualizaClick(sender);
    // Recorded before the nested click and before the throw, so a nested run would show up as an
    // extra entry and a failing run still counts.
    senders.push_back(sender);
    focusedDuringRun = QApplication::focusWidget();
    if (clickAgain) {
      // Cleared before clicking, so that a nested run, if one got through, would not click again
      // without end.
      clickAgain = false;
      B_Imprime->click();
    }
    if (fail) {
      // Cleared before throwing, so that only one run fails and the next click goes through.
      fail = false;
      throw std::runtime_error("falhou");
    }
  }
  std::vector<QObject*> senders;
  QWidget* focusedDuringRun = nullptr;
  bool clickAgain = false;
  bool fail = false;
};

TEST(ReportWindowGuard, SecondClickWhileRunningEndsSilently) {
  ReportWindow window;
  QLineEdit field(&window);
  showActive(window);
  field.setFocus();
  ModalAnswer anyModal([](QWidget* modal) { modal->close(); });
  window.clickAgain = true;
  window.B_Visualiza->click();
  // Leaves time for a message box that might open late; the count of answered modals must still be
  // 0.
  QTest::qWait(50);
  EXPECT_EQ(anyModal.answered, 0);
  ASSERT_EQ(window.senders.size(), 1u);
  EXPECT_EQ(window.senders[0], window.B_Visualiza);
  EXPECT_EQ(window.focusedDuringRun, nullptr);

  // Once the first run has ended, the other button works again, so the guard lasts only as long as
  // the run.
  window.B_Imprime->click();
  ASSERT_EQ(window.senders.size(), 2u);
  EXPECT_EQ(window.senders[1], window.B_Imprime);
}

TEST(ReportWindowGuard, FailingHandlerIsReportedAndTheButtonsStayUsable) {
  ReportWindow window;
  showActive(window);
  // Has to exist before the click, since it answers the message that the failing handler brings
  // up.
  MessageAnswer answer;
  window.fail = true;
  window.B_Visualiza->click();
  EXPECT_EQ(answer.text, "falhou");
  window.B_Visualiza->click();
  // The failing run was recorded before it threw, so two entries mean that the second click
  // reached the handler.
  EXPECT_EQ(window.senders.size(), 2u);
}

TEST(ReportWindow, ToolbarShowsVisualizaImprimeAndSairAndEscKeepsItOpen) {
  TF_Print_Form5 window;
  showActive(window);
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), "Relatorio");
  EXPECT_TRUE(window.B_Visualiza->isVisible());
  EXPECT_TRUE(window.B_Imprime->isVisible());
  EXPECT_TRUE(window.B_Sair->isVisible());
  EXPECT_FALSE(window.B_Exportar->isVisible());
  EXPECT_FALSE(window.B_Envia->isVisible());
  EXPECT_LT(window.B_Visualiza->x(), window.B_Imprime->x());
  EXPECT_LT(window.B_Imprime->x(), window.B_Sair->x());
}

TEST(OpenSpreadsheet, TriesTheSuiteThenTheDesktopThenWarnsOnce) {
  std::vector<QStringList> calls;
  auto saved = TF_Print_Form5::startProgram;
  // Records each command and reports failure, which forces the window on to its next choice. No
  // real program is started.
  TF_Print_Form5::startProgram = [&](const QString& program, const QStringList& args) {
    calls.push_back(QStringList{program} + args);
    return false;
  };
  TF_Print_Form5 window;
  MessageAnswer answer;
  window.AbrePlanilha("c:\\relatorios\\razao 1.xlsx");
  // Put back before the assertions, because a failing ASSERT leaves the test at once and the
  // static starter would keep a lambda that refers to dead locals.
  TF_Print_Form5::startProgram = saved;

  ASSERT_EQ(calls.size(), 2u);
  // The Windows path becomes a file URL: backslashes turn into slashes and the space in "razao
  // 1.xlsx" into %20.
  EXPECT_EQ(calls[0], (QStringList{"soffice", "--calc", "file:///c:/relatorios/razao%201.xlsx"}));
  EXPECT_EQ(calls[1][0], "xdg-open");
  EXPECT_EQ(answer.answered, 1);
  EXPECT_TRUE(
      answer.text.startsWith("Não foi possível iniciar o Microsoft Excel ou o OpenOffice.\n"));
}

TEST(OpenSpreadsheet, StopsAtTheFirstProgramThatStarts) {
  std::vector<QString> programs;
  auto saved = TF_Print_Form5::startProgram;
  TF_Print_Form5::startProgram = [&](const QString& program, const QStringList& args) {
    programs.push_back(program + " " + args.join(' '));
    // Reporting success on the first call must end the search, so a single command is recorded.
    return true;
  };
  TF_Print_Form5 window;
  window.AbrePlanilha("/tmp/saida.xlsx");
  TF_Print_Form5::startProgram = saved;
  EXPECT_EQ(programs, (std::vector<QString>{"soffice --calc file:///tmp/saida.xlsx"}));
}

}  // namespace

namespace {

TEST(Translation, ReportWindowFollowsTheModuleLanguage) {
  // Declared outside the window's block, so the window is destroyed while the dispatcher is still
  // installed.
  testing_helpers::FrameworkLanguage language(ui::LanguageDispatcher::English);
  ui::LanguageDispatcher& dispatcher = language.dispatcher;
  {
    TF_Print_Form5 window;
    showActive(window);
    EXPECT_EQ(window.B_Visualiza->text(), "Pre&view");
    EXPECT_EQ(window.B_Visualiza->toolTip(), "Show the report on screen");
    EXPECT_EQ(window.windowTitle(), "Report");
    // Switches the language with the window open: its texts must change in place, without a new
    // window.
    dispatcher.setActiveLanguage(ui::LanguageDispatcher::Spanish);
    EXPECT_EQ(window.B_Sair->toolTip(), "Cerrar la ventana");
    dispatcher.setActiveLanguage(ui::LanguageDispatcher::Portuguese);
    EXPECT_EQ(window.B_Sair->toolTip(), "Fechar a janela");
  }
}

}  // namespace

namespace {

TEST(EnterRule, ControlLibraryGridPassesInBaseWindowsAndMovesOnInReportWindows) {
  // Marks the grid as one of the control library's, then presses Return once on cell (0, 0) with
  // the grid itself focused.
  auto enterOnGrid = [](QWidget& window, Controls& c) {
    markControlGrid(c.grid);
    showActive(window);
    c.grid->setCurrentIndex(c.model->index(0, 0));
    c.grid->setFocus();
    QTest::keyClick(c.grid, Qt::Key_Return);
  };
  {
    TF_Single_Form5 window;
    Controls c(&window);
    enterOnGrid(window, c);
    EXPECT_TRUE(c.grid->hasFocus());
    // Still column 0: a marked grid does not step to the next cell as the plain grid does.
    EXPECT_EQ(c.grid->currentIndex().column(), 0);
  }
  {
    TF_Print_Form5 window;
    Controls c(&window);
    enterOnGrid(window, c);
    EXPECT_FALSE(c.grid->hasFocus());
    EXPECT_EQ(c.grid->currentIndex().column(), 0);
  }
}

// Counts the calls of the show handler; the base handler is not run.
struct ShowCounter : TF_Print_Form5 {
  int shows = 0;
  void FormShow(QObject*) override { ++shows; }
};

// The first show counts 1, minimising and restoring leaves it at 1, and hiding and showing again
// makes it 2. Events are handled after each state change so that a wrong extra call would be
// counted.
TEST(ReportWindow, RestoringAMinimisedWindowIsNoShowing) {
  ShowCounter window;
  showActive(window);
  EXPECT_EQ(window.shows, 1);
  window.setWindowState(Qt::WindowMinimized);
  QApplication::processEvents();
  window.setWindowState(Qt::WindowNoState);
  QApplication::processEvents();
  EXPECT_EQ(window.shows, 1);
  window.hide();
  window.show();
  EXPECT_EQ(window.shows, 2);
}

TEST(ReportWindow, ASecondWindowDoesNotCoverTheFirst) {
  TF_Print_Form5 first;
  TF_Print_Form5 second;
  first.show();
  second.show();
  EXPECT_NE(first.pos(), second.pos());
}

// The caption's descenders ("p" of "Imprime") are drawn whole: the button
// shows as much of its caption as a taller one does.
TEST(ReportWindow, ToolbarCaptionsAreNotCutOff) {
  TF_Print_Form5 window;
  showActive(window);
  // Counts pixels whose blue exceeds both red and green by more than 40. A pixel of (0, 0, 128)
  // counts; greys, with three equal parts, do not.
  auto captionInk = [](QWidget* button) {
    const QImage image = button->grab().toImage();
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.blue() > c.red() + 40 && c.blue() > c.green() + 40) ++ink;  // navy text
      }
    return ink;
  };
  for (TSpeedButton* button : {window.B_Imprime, window.B_Sair}) {
    TSpeedButton tall(window.ToolBar1);
    tall.setText(button->text());
    tall.setIcon(button->icon());
    // Same caption, icon and width, but 80 pixels high, so nothing is cut off below. Equal counts
    // then mean that the real button lost no part of its caption.
    tall.setFixedSize(button->width(), 80);
    // Without this, two buttons with no caption drawn would pass as equal, 0 to 0.
    EXPECT_GT(captionInk(button), 0);
    EXPECT_EQ(captionInk(button), captionInk(&tall)) << button->text().toStdString();
  }
}

// A disabled toolbar button is drawn disabled: no navy caption, a grey glyph.
TEST(ReportWindow, DisabledToolbarButtonsLookDisabled) {
  TF_Print_Form5 window;
  showActive(window);
  auto navyInk = [](QWidget* button) {
    const QImage image = button->grab().toImage();
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.blue() > c.red() + 40 && c.blue() > c.green() + 40) ++ink;
      }
    return ink;
  };
  for (TSpeedButton* button : {window.B_Visualiza, window.B_Imprime, window.B_Sair}) {
    // Measured while enabled first, so that the 0 afterwards is due to disabling and not to a
    // caption that never had the colour.
    EXPECT_GT(navyInk(button), 0) << button->objectName().toStdString();
    button->setEnabled(false);
    EXPECT_EQ(navyInk(button), 0) << button->objectName().toStdString();
    button->setEnabled(true);
  }
}

// In every language the accelerators of one window are unique.
TEST(Translation, AcceleratorsOfAWindowAreUnique) {
  testing_helpers::FrameworkLanguage translations(ui::LanguageDispatcher::Portuguese);
  for (int language : {1, 2, 3}) {
    translations.dispatcher.setActiveLanguage(language);
    TF_Print_Form5 window;
    showActive(window);
    QMap<QChar, QString> seen;
    // The search covers nested children and hidden buttons too, so a button that is shown later
    // cannot clash either.
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
      const qsizetype amp = button->text().indexOf(u'&');
      // Skips captions without an ampersand or with one as the last character, where no key
      // follows.
      if (amp < 0 || amp + 1 >= button->text().size()) continue;
      // Lower case makes &V and &v the same key. "Pre&view" has its ampersand at 3, so its key is
      // v.
      const QChar key = button->text().at(amp + 1).toLower();
      EXPECT_FALSE(seen.contains(key)) << language << ": " << button->text().toStdString()
                                       << " and " << seen.value(key).toStdString();
      seen.insert(key, button->text());
    }
    // Keeps the test from passing on a window where hardly any accelerators were found.
    EXPECT_GE(seen.size(), 5);
  }
}

}  // namespace
