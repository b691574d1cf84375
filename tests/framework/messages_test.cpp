/*
 * Shows real message boxes through ui::showMessage and compares the returned answer, caption and
 * icon with a table. press() arms a ModalAnswer, makes the blocking call, and the helper reads the
 * box and ends it from inside that call's event loop. An empty label closes the box instead, which
 * fixes the answer for dismissal: Ok, No or Cancel, depending on the button set.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>

#include "helpers.h"
#include "ui/messages.h"

namespace {

using testing_helpers::ModalAnswer;

// Shows a box, presses the button with `label` (or closes the box when it is
// empty) and returns the answer with the caption and icon shown.
struct Shown {
  ui::Answer answer;
  QString caption;
  QMessageBox::Icon icon;
};

Shown press(const QString& label, ui::Icon icon, ui::Buttons buttons, const QString& caption = {}) {
  Shown shown{};
  // Must be armed before showMessage, which does not return until the box has ended. The lambda
  // writes to `shown`, declared earlier so that it outlives the timer.
  ModalAnswer act([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return;
    shown.caption = box->windowTitle();
    shown.icon = box->icon();
    // Labels are compared with their mnemonic sign, so "&Sim" matches and "Sim" would not.
    for (QAbstractButton* button : box->buttons())
      if (button->text() == label) return button->click();
    box->close();
  });
  shown.answer = ui::showMessage("texto", icon, buttons, caption);
  return shown;
}

TEST(MessageBoxes, ButtonsIconsAndCaptions) {
  const struct {
    const char* press;
    ui::Icon icon;
    ui::Buttons buttons;
    ui::Answer answer;
    const char* caption;
    QMessageBox::Icon shownIcon;
  } cases[] = {
      {"OK", ui::Icon::Warning, ui::Buttons::Ok, ui::Answer::Ok, "Aviso", QMessageBox::Warning},
      {"", ui::Icon::Information, ui::Buttons::Ok, ui::Answer::Ok, "Informação",
       QMessageBox::Information},
      {"&Sim", ui::Icon::Question, ui::Buttons::YesNo, ui::Answer::Yes, "Confirmação",
       QMessageBox::Question},
      {"&Não", ui::Icon::Question, ui::Buttons::YesNo, ui::Answer::No, "Confirmação",
       QMessageBox::Question},
      {"", ui::Icon::Warning, ui::Buttons::YesNo, ui::Answer::No, "Aviso", QMessageBox::Warning},
      {"Cancelar", ui::Icon::Error, ui::Buttons::OkCancel, ui::Answer::Cancel, "Erro",
       QMessageBox::Critical},
      {"", ui::Icon::Question, ui::Buttons::YesNoCancel, ui::Answer::Cancel, "Confirmação",
       QMessageBox::Question},
  };
  for (const auto& c : cases) {
    const Shown shown = press(QString::fromUtf8(c.press), c.icon, c.buttons);
    EXPECT_EQ(shown.answer, c.answer) << c.press << " " << c.caption;
    EXPECT_EQ(shown.caption, QString::fromUtf8(c.caption));
    EXPECT_EQ(shown.icon, c.shownIcon);
  }
  // A given caption replaces the one the icon would choose, here "Aviso".
  EXPECT_EQ(press("OK", ui::Icon::Warning, ui::Buttons::Ok, ".:: Advertência ::.").caption,
            ".:: Advertência ::.");
}

}  // namespace
