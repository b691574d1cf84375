/*
 * Drives the error window as a user would: an exception goes into Translate, a ModalAnswer acts on
 * the window that appears, and the test then looks at the memo, the clipboard or the menu.
 * Translate holds the test up while its window is open, so the answer has to be armed first and
 * has to end by closing the window. Errors raised from inside an answer check that a second window
 * can stand over the first. The tests share a fixture whose data module works on the test
 * database's own connection.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

#include "fixture.h"
#include "helpers.h"
#include "host/U_Erro.h"
#include "session/U_Datamodule_Library.h"

namespace {

// The error window over the module's connection, adopted from a fresh
// database.
class ErroTest : public ::testing::Test {
 protected:
  // Members are built in the order erp, data, erro and destroyed in reverse, so the data module is
  // gone before the database whose connection it adopted.
  ErroTest() { erp.adopt(data.Database1); }

  // Translate with the window answered by `act`; returns the memo's text as
  // shown.
  QString translate(const std::string& message, std::function<void(TF_Erro*)> act) {
    // The text is copied before `act` runs, because `act` may close the window or change it. The
    // count of one answer proves that a window did appear; without it an unopened window would
    // just give an empty text.
    QString shown;
    testing_helpers::ModalAnswer answer([&](QWidget* w) {
      shown = erro.Memo1->toPlainText();
      act(static_cast<TF_Erro*>(w));
    });
    erro.Translate(nullptr, std::runtime_error(message));
    EXPECT_EQ(answer.answered, 1);
    return shown;
  }

  testing_erp::ErpDatabase erp;
  TDataModule_Library data{QStringLiteral("/nonexistent")};
  TF_Erro erro;
};

// The raw message begins with ORA-20999, the code for which the fixture stores a user message. The
// memo shows the stored text, while the clipboard carries both texts under their headings.
TEST_F(ErroTest, ShowsTheDatabasesUserMessageAndCopiesBothMessages) {
  const QString shown = translate(testing_erp::kErrorMessage, [](TF_Erro* w) {
    w->Copiarinformaestcnicas1->trigger();
    w->SpeedButton1->click();
  });
  EXPECT_EQ(shown, QString::fromUtf8(testing_erp::kUserMessage));
  EXPECT_EQ(QApplication::clipboard()->text(),
            QStringLiteral("****** Mensagem Exibida ******\r\n") +
                QString::fromUtf8(testing_erp::kUserMessage) +
                QStringLiteral("\r\n\r\n\r\n****** Mensagem Técnica ******\r\n") +
                QString::fromUtf8(testing_erp::kErrorMessage) + QStringLiteral("\r\n"));
}

// Every memo line brings its own CR LF, followed by two more before the next heading. Two lines
// therefore end in three CR LF pairs, while an empty memo leaves just the two after its heading's
// own.
TEST_F(ErroTest, MemoLinesEndWithCrLfOnTheClipboard) {
  erro.Memo1->setPlainText(QStringLiteral("primeira\nsegunda"));
  EXPECT_TRUE(erro.informacoesTecnicas().startsWith(
      QStringLiteral("****** Mensagem Exibida ******\r\nprimeira\r\nsegunda\r\n\r\n\r\n")));
  erro.Memo1->clear();
  EXPECT_TRUE(erro.informacoesTecnicas().startsWith(
      QStringLiteral("****** Mensagem Exibida ******\r\n\r\n\r\n****** Mensagem Técnica")));
}

TEST_F(ErroTest, WithoutTheDatabaseTheRawMessageIsShown) {
  // Closing the connection and clearing both variables leaves the window no database to look the
  // message up in.
  data.Database1.close();
  ::unsetenv("CONTABIL_DB_SERVER");
  ::unsetenv("CONTABIL_CONFIG");
  const QString shown =
      translate("ORA-03113: end-of-file on communication channel", [](TF_Erro* w) { w->close(); });
  EXPECT_EQ(shown, QStringLiteral("ORA-03113: end-of-file on communication channel"));
}

TEST_F(ErroTest, EnterCloses) {
  // The menu names the key as the window's users know it.
  EXPECT_EQ(erro.Fechar1->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Enter"));
  bool closedByEnter = false;
  translate("x", [&](TF_Erro* w) {
    // Window shortcuts need the window active; on a busy machine it may not be yet.
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    // The key goes to the memo, the widget that could swallow it. It is Key_Return, although the
    // menu shows "Enter".
    QTest::keyClick(w->Memo1, Qt::Key_Return);
    closedByEnter = !w->isVisible();
    // Without this a failed shortcut would leave the modal window open and hang the test instead
    // of failing it.
    if (!closedByEnter) w->close();
  });
  EXPECT_TRUE(closedByEnter);
}

}  // namespace

namespace {

// The first window's answer raises the second error, so the calls nest: "primeiro" opens,
// "segundo" opens and closes over it, then the first closes. The inner answer is armed within the
// outer one, just before the window it is for.
TEST_F(ErroTest, AnErrorWhileOneIsShownGetsAWindowOfItsOwn) {
  QStringList shown;
  bool nested = false;
  testing_helpers::ModalAnswer outer([&](QWidget* w) {
    shown.append(static_cast<TF_Erro*>(w)->Memo1->toPlainText());
    nested = true;
    testing_helpers::ModalAnswer inner([&](QWidget* w2) {
      shown.append(static_cast<TF_Erro*>(w2)->Memo1->toPlainText());
      w2->close();
    });
    erro.Translate(nullptr, std::runtime_error("segundo"));
    w->close();
  });
  erro.Translate(nullptr, std::runtime_error("primeiro"));
  EXPECT_TRUE(nested);
  EXPECT_EQ(shown, QStringList({"primeiro", "segundo"}));
}

}  // namespace

namespace {

// The language changes after `erro` was built, and the text is read from the second window's own
// menu, so a window made later must pick up the language by itself.
TEST_F(ErroTest, TheSecondErrorWindowSpeaksTheSessionsLanguage) {
  data.siLangDispatcher_Main.setActiveLanguage(3);
  QString item;
  testing_helpers::ModalAnswer outer([&](QWidget* w) {
    testing_helpers::ModalAnswer inner([&](QWidget* w2) {
      item = static_cast<TF_Erro*>(w2)->Copiarinformaestcnicas1->text();
      w2->close();
    });
    erro.Translate(nullptr, std::runtime_error("segundo"));
    w->close();
  });
  erro.Translate(nullptr, std::runtime_error("primeiro"));
  EXPECT_EQ(item, QStringLiteral("Copy technical information"));
}

}  // namespace
