#pragma once
// Small helpers for window tests: answering the next modal window and
// counting beeps.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "ui/messages.h"

namespace testing_helpers {

// Runs `act` on the next modal window that opens (polling, since the window
// only exists once the code under test has called exec()).
inline void onNextModal(std::function<void(QWidget*)> act, int tries = 200) {
  QTimer::singleShot(10, [act, tries] {
    if (QWidget* modal = QApplication::activeModalWidget())
      act(modal);
    else if (tries > 0)
      onNextModal(act, tries - 1);
  });
}

// Accepts the next message box and remembers its text.
inline void acceptNextMessage(QString* text = nullptr) {
  onNextModal([text](QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      if (text) *text = box->text();
      box->buttons().front()->click();
    }
  });
}

class BeepCounter {
 public:
  BeepCounter() {
    ui::setBeepHandler([this] { ++count; });
  }
  ~BeepCounter() { ui::setBeepHandler({}); }
  int count = 0;
};

}  // namespace testing_helpers
