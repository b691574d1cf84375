// The "Diário Geral" window: its controls make the request, "Visualiza"
// shows the journal in the preview with page 1 while the rest is made, and
// closing the preview early writes no numbering back.
#include <QTest>
#include <QTimer>

#include "erpdb/server.h"
#include "framework/U_Preview.h"
#include "helpers.h"
#include "journal/U_RelDiarioGeral.h"
#include "journal_fixture.h"
#include "report/viewer.h"
#include "ui/application.h"

using testing_helpers::MessageAnswer;
using testing_helpers::ModalAnswer;

// Each test gets a real window over the fixture's database, with company 7 permitted, the year
// 2025 as its period and branch 1 chosen. Exceptions caught by the application's hook gather in
// errors_, and the destructor fails the test if there were any, so a test body need not look for
// them.
class Window : public testing_journal::JournalFixture {
 protected:
  Window() {
    app_.setExceptionHook([this](QObject*, const std::exception& e) { errors_ += e.what(); });
    erp_.exec(
        "INSERT INTO ZEFRA__EMPRESAS_PERMITIDAS_USUARIO(USUARIO, CODIGO_EMPRESA) VALUES "
        "('CONTABIL', 7)");
    window_ = std::make_unique<TF_RelDiarioGeral>();
    window_->show();
    window_->activateWindow();
    // The focus change below only takes effect in an active window, so the wait has to come first.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    window_->Selecao->AdrockDateTimeEdit1->setDate(QDate(2025, 1, 1));
    window_->Selecao->AdrockDateTimeEdit2->setDate(QDate(2025, 12, 31));
    // Leaving the company combo loads its default branches: after that, the memo.
    window_->Selecao->MemoFilial->setFocus();
    // Lets the work set off by the focus change finish now; run later, it could replace the "1"
    // typed next.
    QApplication::processEvents();
    window_->Selecao->MemoFilial->setPlainText(QStringLiteral("1"));
  }
  ~Window() override {
    // The window goes first, while the hook and errors_ still exist, so an error raised as it is
    // destroyed is counted too.
    window_.reset();
    EXPECT_TRUE(errors_.empty()) << errors_;
  }
  ui::Application app_;
  std::string errors_;
  std::unique_ptr<TF_RelDiarioGeral> window_;
};

TEST_F(Window, ControlsMakeTheRequest) {
  QTest::mouseClick(window_->CheckBox2, Qt::LeftButton);
  QTest::mouseClick(window_->Selecao->CheckBox5, Qt::LeftButton);
  EXPECT_TRUE(window_->Selecao->CheckBox6->isVisible());
  // The next book page: the stored last page 120 plus one.
  EXPECT_EQ(QStringLiteral("121"), window_->Selecao->Label11->text());
  const journal::Request r = window_->requisicao();
  EXPECT_EQ(7, r.periodo.empresa);
  EXPECT_TRUE(r.numeracaoAutomatica);
  // CheckBox6 has only become visible here; the tests that want the numbering saved click it as
  // well.
  EXPECT_FALSE(r.gravaNumeracao);
  EXPECT_TRUE(r.imprimeObjetoCusto);
  EXPECT_FALSE(r.imprimeAnalitico);
  EXPECT_EQ(QStringLiteral("1"), r.periodo.memoFilial);
  EXPECT_TRUE(window_->B_Exportar->isVisible());
}

TEST_F(Window, PreviewShowsPageOneAtOnceAndAnEarlyCloseWritesNothing) {
  // Enough rows that pages are still being made when the first one shows, which the early close
  // relies on.
  for (int i = 0; i < 2500; ++i) entry("2025-04-01", {{1001, 'D', 3}, {2002, 'C', 3}});
  QTest::mouseClick(window_->Selecao->CheckBox5, Qt::LeftButton);
  QTest::mouseClick(window_->Selecao->CheckBox6, Qt::LeftButton);
  // The early close has to come first: it leaves 120 stored, the number the full pass then counts
  // on from.
  for (bool waitForAll : {false, true}) {
    SCOPED_TRACE(waitForAll);
    bool generating = false;
    int shown = 0, total = 0;
    // Watches the preview from the event loop it runs while it generates.
    QTimer watch;
    ModalAnswer closePreview([&](QWidget* w) {
      auto* preview = qobject_cast<TF_Preview*>(w);
      ASSERT_TRUE(preview);
      QObject::connect(&watch, &QTimer::timeout, [&, preview] {
        report::Viewer* viewer = preview->ppViewer1;
        if (viewer->pageCount() < 1) return;
        // Only the first tick that finds a page records these; later ticks would see a further
        // state of the run.
        if (shown == 0) {
          shown = viewer->absolutePageNo();
          generating = viewer->isGenerating();
        }
        if (waitForAll && viewer->isGenerating()) return;
        // Stopped before closing, so that no later tick reaches for a preview that is gone.
        watch.stop();
        total = viewer->pageCount();
        preview->B_SairClick();
      });
      watch.start(5);
    });
    QTest::mouseClick(window_->B_Visualiza, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closePreview.answered > 0 && !F_Preview; }, 60000));
    EXPECT_EQ(1, shown);
    if (!waitForAll) {
      EXPECT_TRUE(generating);
      EXPECT_EQ("120", stored("ULTIMA_PAGINA"));
    } else {
      EXPECT_GT(total, 10);
      // The last book page is the old one plus the pages made: 50 pages would store 170.
      EXPECT_EQ(std::to_string(120 + total), stored("ULTIMA_PAGINA"));
    }
  }
}

TEST_F(Window, AFailedCheckIsShownAndEndsTheRequest) {
  // Earlier than the start date of 2025-01-01 set by the fixture, which makes the period invalid.
  window_->Selecao->AdrockDateTimeEdit2->setDate(QDate(2024, 1, 1));
  MessageAnswer answer;
  QTest::mouseClick(window_->B_Visualiza, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return answer.answered > 0; }, 5000));
  EXPECT_EQ(QStringLiteral("Data Inicial não pode ser maior que a Data Final!"), answer.text);
}

// Another user's book took the pages while the preview was open: the window
// says so in an error box, and the numbering stays as the other user left it.
TEST_F(Window, AMovedNumberingIsShownAndWritesNothing) {
  for (int i = 0; i < 200; ++i) entry("2025-04-01", {{1001, 'D', 3}, {2002, 'C', 3}});
  QTest::mouseClick(window_->Selecao->CheckBox5, Qt::LeftButton);
  QTest::mouseClick(window_->Selecao->CheckBox6, Qt::LeftButton);
  // A second connection plays the other user.
  db::Database other;
  erp_.logIn(other);
  std::unique_ptr<MessageAnswer> answer;
  QTimer watch;
  ModalAnswer closePreview([&](QWidget* w) {
    auto* preview = qobject_cast<TF_Preview*>(w);
    ASSERT_TRUE(preview);
    QObject::connect(&watch, &QTimer::timeout, [&, preview] {
      // Closing before the end would write nothing in any case, so the conflict only shows once
      // all pages are made.
      if (preview->ppViewer1->pageCount() < 1 || preview->ppViewer1->isGenerating()) return;
      watch.stop();
      // Has to fall between the making of the pages and the close, so the stored number no longer
      // matches the 120 this run started from.
      other.execute(
          "UPDATE ZEFRA_FIS.CONFIGURACAO_EXERCICIO SET ULTIMA_PAGINA = 500 WHERE CODIGO_EMPRESA = "
          "7");
      answer = std::make_unique<MessageAnswer>();
      preview->B_SairClick();
    });
    watch.start(5);
  });
  QTest::mouseClick(window_->B_Visualiza, Qt::LeftButton);
  // The pointer stays null until the timer has seen the finished preview, so it is tested before
  // it is used.
  EXPECT_TRUE(QTest::qWaitFor([&] { return answer && answer->answered > 0; }, 60000));
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->text.startsWith(
      QStringLiteral("A numeração do livro foi alterada por outro usuário")))
      << answer->text.toStdString();
  EXPECT_EQ("500", stored("ULTIMA_PAGINA"));
}
