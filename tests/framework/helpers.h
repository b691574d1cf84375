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

// Acts once on the next modal window that opens, for as long as it lives
// (polling, since the window only exists once the code under test has
// called exec()).
class ModalAnswer {
 public:
  explicit ModalAnswer(std::function<void(QWidget*)> act) : act_(std::move(act)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        timer_.stop();
        ++answered;
        act_(modal);
      }
    });
    timer_.start(10);
  }
  int answered = 0;

 private:
  std::function<void(QWidget*)> act_;
  QTimer timer_;
};

// Accepts the next message box and keeps its text.
class MessageAnswer : public ModalAnswer {
 public:
  MessageAnswer()
      : ModalAnswer([this](QWidget* w) {
          if (auto* box = qobject_cast<QMessageBox*>(w)) {
            text = box->text();
            box->buttons().front()->click();
          }
        }) {}
  QString text;
};

class BeepCounter {
 public:
  BeepCounter() {
    ui::setBeepHandler([this] { ++count; });
  }
  ~BeepCounter() { ui::setBeepHandler({}); }
  int count = 0;
};

}  // namespace testing_helpers
