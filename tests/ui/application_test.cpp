/*
 * Checks how the module lives inside a host's Qt program: it shares a QApplication that must
 * already exist, sends exceptions from handlers to one hook, and destroys adopted windows with
 * itself. Errors enter through ui::guarded, which wraps a slot, or ui::run, which calls the
 * function at once. The short date functions are checked at the end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <stdexcept>

#include "helpers.h"
#include "ui/application.h"
#include "ui/messages.h"

namespace {

// What the hook last received. The message stays from the previous call, so the count is what
// shows whether another call came.
struct Caught {
  QObject* sender = nullptr;
  std::string message;
  int count = 0;
};

TEST(Application, UsesTheHostsQApplication) {
  QCoreApplication* before = QCoreApplication::instance();
  {
    ui::Application app;
    EXPECT_FALSE(app.ownsQApplication());
    EXPECT_EQ(QCoreApplication::instance(), before);
  }
  EXPECT_EQ(QCoreApplication::instance(), before);
}

TEST(Application, HandlerErrorsReachTheHookAndSilentAbortDoesNot) {
  ui::Application app;
  Caught caught;
  app.setExceptionHook([&](QObject* sender, const std::exception& e) {
    caught.sender = sender;
    caught.message = e.what();
    ++caught.count;
  });
  QPushButton button;
  QObject::connect(&button, &QPushButton::clicked, &button,
                   ui::guarded(&button, [] { throw std::runtime_error("ORA-00942"); }));
  button.click();
  EXPECT_EQ(caught.count, 1);
  EXPECT_EQ(caught.sender, &button);
  EXPECT_EQ(caught.message, "ORA-00942");

  // SilentAbort leaves the count at 1. The thrown int is no std::exception, so it reaches the hook
  // with a fixed text and makes the count 2.
  ui::run(&button, [] { throw ui::SilentAbort(); });
  ui::run(&button, [] { throw 42; });
  EXPECT_EQ(caught.count, 2);
  EXPECT_EQ(caught.message, "Erro desconhecido.");
}

TEST(Application, AHookThatThrowsStopsThere) {
  ui::Application app;
  app.setExceptionHook([](QObject*, const std::exception&) { throw std::logic_error("hook"); });
  EXPECT_NO_THROW(ui::run(nullptr, [] { throw std::runtime_error("x"); }));
}

TEST(Application, WithoutAHookErrorsShowInTheDefaultBox) {
  ui::Application app;
  testing_helpers::MessageAnswer answer;
  ui::run(nullptr, [] { throw std::runtime_error("sem conexão"); });
  EXPECT_EQ(answer.text, QStringLiteral("sem conexão"));
}

TEST(Application, DestroysAdoptedWindowsStillAlive) {
  QPointer<QWidget> kept = new QWidget;
  QPointer<QWidget> gone = new QWidget;
  {
    ui::Application app;
    app.adopt(kept);
    app.adopt(gone);
    // The application's destructor then meets one live window and one already deleted. A QPointer
    // turns null when its object dies, so it can still be asked afterwards.
    delete gone.data();
  }
  EXPECT_TRUE(kept.isNull());
}

TEST(ShortDate, FollowsTheModuleFormat) {
  EXPECT_EQ(ui::shortDateFormat(), QStringLiteral("dd/mm/yyyy"));
  EXPECT_EQ(ui::formatShortDate(QDate(2024, 3, 5)), QStringLiteral("05/03/2024"));
  EXPECT_EQ(ui::parseShortDate(QStringLiteral("29/02/2024")), QDate(2024, 2, 29));
  // 2024 is a leap year, so 29 February parses, but 31 February gives an invalid date instead of
  // rolling over into March.
  EXPECT_FALSE(ui::parseShortDate(QStringLiteral("31/02/2024")).isValid());
}

}  // namespace
