// A date field that can be blank: a masked edit in the module's short date
// format ("dd/mm/yyyy"). Blank, its text is the bare mask "  /  /    " and it
// holds no date; a text that is not a whole valid date holds no date either.
#pragma once

#include <QDate>
#include <QLineEdit>

class TAdrockDateTimeEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TAdrockDateTimeEdit(QWidget* parent = nullptr);

  // The text as shown, mask included ("  /  /    " when blank).
  QString texto() const { return displayText(); }
  bool blank() const;
  // Null when blank or not a valid date.
  QDate date() const;
  // A null date blanks the field.
  void setDate(const QDate& date);
};
