// Test helpers: a QApplication on the offscreen platform, and an action on the
// next modal window, for code that shows one and waits.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace testing_ui {

// Runs `act` on the next modal window as soon as it is shown (polled from
// the modal loop itself).
inline void onNextModal(std::function<void(QWidget*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
      timer->stop();
      timer->deleteLater();
      act(modal);
    }
  });
  timer->start();
}

}  // namespace testing_ui
