/*
 * A masked line edit whose text is turned into a QDate and back by the ui short-date helpers.
 */
#include "framework/DateEdit.h"

#include "ui/application.h"

TAdrockDateTimeEdit::TAdrockDateTimeEdit(QWidget* parent) : QLineEdit(parent) {
  setInputMask(QStringLiteral("99/99/9999; "));
}

bool TAdrockDateTimeEdit::blank() const {
  // text() leaves out the mask's blanks but keeps its separators, hence two bare slashes.
  return text() == QStringLiteral("//");
}

QDate TAdrockDateTimeEdit::date() const {
  return ui::parseShortDate(text());
}

void TAdrockDateTimeEdit::setDate(const QDate& date) {
  setText(date.isValid() ? ui::formatShortDate(date) : QString());
}
