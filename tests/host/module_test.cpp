/*
 * Drives the module through the calls a host makes: start, DBSync, opening report windows, LibExit
 * and unload. One started module serves the suite while each test gets its own database, so a test
 * needing the connection calls sync() first, and session rows must be written before that. A call
 * that blocks on a window is answered by a ModalAnswer created beforehand. The data module, its
 * language and the local clock are shared between tests: TearDown restores the clock and closes
 * the connection, but the language carries over until DBSync or a test sets it.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdlib>
#include <stdexcept>

#include "entries/U_RelLancamentoContabil.h"
#include "fixture.h"
#include "helpers.h"
#include "host/U_Erro.h"
#include "host/module.h"
#include "journal/U_RelDiarioGeral.h"
#include "ledger/U_RelRazaoContabil.h"
#include "session/U_Datamodule_Library.h"
#include "ui/application.h"
#include "ui/messages.h"

namespace {

const QDateTime kServerNow(QDate(2024, 3, 5), QTime(12, 0, 0));

// The module started in this process, synchronised with a fresh database.
class ModuleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { host::moduleStart(); }
  static void TearDownTestSuite() { host::unload(); }

  void SetUp() override {
    host::moduleStart();  // again after a test that ran LibExit
    erp.setServerClock(kServerNow);
  }
  void TearDown() override {
    // Some tests install a clock that refers to their own local variables, so leaving it in place
    // would leave dangling references once the test body has returned.
    host::localClock = [] { return QDateTime::currentDateTime(); };
    // Closed here because erp is destroyed after TearDown, so the connection lets go of the
    // database while it still exists. The pointer is tested first since a test may already have
    // run LibExit and unload.
    if (DataModule_Library) DataModule_Library->Database1.close();
  }

  // Name and value are spliced into the SQL text, so neither may hold a single quote. DBSync lists
  // the rows by the order given here.
  void writeSession(const char* name, const char* value, int order) {
    erp.exec(
        std::string("INSERT INTO ZEFRA__ZEFRA_SESSION(NAME, C_VALUE, N_VALUE) VALUES ('*BDE*") +
        name + "', '" + value + "', " + std::to_string(order) + ")");
  }

  // DBSync on the host's connection.
  void sync() {
    erp.withHostConnection([](auto* connection) { host::dbSync(connection); });
  }

  testing_erp::ErpDatabase erp;
};

TEST_F(ModuleTest, DBSyncWithoutSessionRowsLeavesAnEmptyListAndPortuguese) {
  // Starting from language 2 proves that the final 1 was set by DBSync and is not a leftover.
  DataModule_Library->siLangDispatcher_Main.setActiveLanguage(2);
  sync();
  EXPECT_TRUE(DataModule_Library->Database1.params().empty());
  EXPECT_TRUE(DataModule_Library->Database1.adopted());
  EXPECT_EQ(DataModule_Library->siLangDispatcher_Main.activeLanguage(), 1);
}

TEST_F(ModuleTest, DBSyncTakesTheSessionParametersAndLanguage) {
  writeSession("LANGUAGE", "3", 1);
  writeSession("DEFAULT COMPANY", "15", 2);
  sync();
  EXPECT_EQ(DataModule_Library->Database1.params(),
            (std::vector<std::string>{"LANGUAGE=3", "DEFAULT COMPANY=15"}));
  EXPECT_EQ(erp.count("ZEFRA__ZEFRA_SESSION"), 0);

  // Opened modeless so that the window is still there to inspect after the call; the test then
  // deletes it itself.
  host::abrirRelatorio(F_RelRazaoContabil, false);
  ASSERT_NE(F_RelRazaoContabil, nullptr);
  EXPECT_EQ(F_RelRazaoContabil->windowTitle(), QStringLiteral("General Ledger"));
  EXPECT_EQ(F_Erro->SpeedButton1->text(), QStringLiteral("&OK"));
  EXPECT_EQ(F_Erro->Copiarinformaestcnicas1->text(), QStringLiteral("Copy technical information"));
  delete F_RelRazaoContabil;
}

TEST_F(ModuleTest, ALanguageThatIsNoWholeNumberSelectsPortuguese) {
  // The value 9 is a whole number and still ends at language 1. Language 3 is set before each
  // round so that the previous result cannot pass for this one.
  for (const char* value : {"2,5", "English", "9"}) {
    DataModule_Library->siLangDispatcher_Main.setActiveLanguage(3);
    writeSession("LANGUAGE", value, 1);
    sync();
    EXPECT_EQ(DataModule_Library->siLangDispatcher_Main.activeLanguage(), 1) << value;
  }
}

// The modal reports accept clocks up to three hours apart, both ways.
TEST_F(ModuleTest, ModalWindowsCheckTheServerClock) {
  sync();
  // The limit is inclusive: 10800 seconds either way opens the window, 10801 gives the message
  // box.
  const struct {
    qint64 localMinusServer;
    bool shown;
  } cases[] = {{3 * 3600, true},
               {-3 * 3600, true},
               {3 * 3600 + 1, false},
               {-3 * 3600 - 1, false},
               {0, true}};
  for (const auto& c : cases) {
    host::localClock = [&] { return kServerNow.addSecs(c.localMinusServer); };
    QString seen;
    QPointer<QWidget> window;
    testing_helpers::ModalAnswer answer([&](QWidget* w) {
      window = w;
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        seen = box->text();
        box->buttons().front()->click();
      } else {
        seen = w->windowTitle();
        w->close();
      }
    });
    host::abrirRelatorio(F_RelDiarioGeral, true);
    EXPECT_EQ(seen, c.shown ? QStringLiteral("Diário Geral")
                            : QStringLiteral(
                                  "Data/hora do servidor é muito diferente do computador local."))
        << c.localMinusServer;
    EXPECT_EQ(F_RelDiarioGeral, nullptr) << "a modal window is destroyed before the call returns";
  }
}

TEST_F(ModuleTest, ModelessWindowsSkipTheClockAndStayUntilUnload) {
  sync();
  host::localClock = [] { return kServerNow.addSecs(10 * 3600); };
  testing_helpers::ModalAnswer answer([](QWidget* w) { w->close(); });
  host::abrirRelatorio(F_RelRazaoContabil, false);
  // The unit's reference holds just the newest window, so the first is kept aside before the
  // second call. A QPointer turns null when its window is destroyed, which the later checks rely
  // on.
  QPointer<TF_RelRazaoContabil> first = F_RelRazaoContabil;
  host::abrirRelatorio(F_RelRazaoContabil, false);
  QPointer<TF_RelRazaoContabil> second = F_RelRazaoContabil;
  QApplication::processEvents();
  EXPECT_EQ(answer.answered, 0);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_TRUE(first->isVisible());
  EXPECT_TRUE(second->isVisible());

  first->close();  // closing only hides
  EXPECT_FALSE(first.isNull());
  host::LibExit();
  EXPECT_FALSE(second.isNull()) << "modeless windows outlive LibExit";
  host::unload();
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(second.isNull());
}

TEST_F(ModuleTest, AFailingServerClockStopsEvenAModelessWindow) {
  // No DBSync and no deployment settings: the server-time query cannot run.
  ::unsetenv("CONTABIL_DB_SERVER");
  ::unsetenv("CONTABIL_CONFIG");
  for (const auto& [language, start] :
       {std::pair{1, "Não foi possível ler a data/hora do servidor: "},
        std::pair{3, "Could not read the server date/time: "}}) {
    DataModule_Library->siLangDispatcher_Main.setActiveLanguage(language);
    try {
      host::abrirRelatorio(F_RelLancamentoContabil, false);
      ADD_FAILURE() << "the window was shown";
    } catch (const std::exception& e) {
      EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QString::fromUtf8(start))) << e.what();
    }
    EXPECT_EQ(F_RelLancamentoContabil, nullptr);
  }
  DataModule_Library->siLangDispatcher_Main.setActiveLanguage(1);
}

// The unit's reference names the new window while the base's creation step
// lets waiting messages through.
TEST_F(ModuleTest, TheWindowReferenceNamesTheWindowBeforeItsCreationRuns) {
  sync();
  void* seen = nullptr;
  // The queued call waits for the event loop, and abrirRelatorio is the one place that can run it
  // before the check.
  QMetaObject::invokeMethod(
      qApp, [&] { seen = F_RelDiarioGeral; }, Qt::QueuedConnection);
  host::abrirRelatorio(F_RelDiarioGeral, false);
  ASSERT_NE(F_RelDiarioGeral, nullptr);
  EXPECT_EQ(seen, static_cast<void*>(F_RelDiarioGeral));
  delete F_RelDiarioGeral;
}

TEST_F(ModuleTest, HandlerErrorsGoToTheErrorWindowOnceDBSyncRan) {
  sync();
  QString shown;
  testing_helpers::ModalAnswer answer([&](QWidget* w) {
    if (w == F_Erro) shown = F_Erro->Memo1->toPlainText();
    w->close();
  });
  // A SilentAbort ends the handler without a window; the runtime_error below opens one, with the
  // database's raw text turned into the user's message.
  ui::run(nullptr, [] { throw ui::SilentAbort(); });
  QApplication::processEvents();
  EXPECT_EQ(answer.answered, 0);
  ui::run(nullptr, [] { throw std::runtime_error(testing_erp::kErrorMessage); });
  EXPECT_EQ(answer.answered, 1);
  EXPECT_EQ(shown, QString::fromUtf8(testing_erp::kUserMessage));
}

}  // namespace
