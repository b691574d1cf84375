#pragma once
// Single-line edit for one number with a fixed count of decimals: it keeps the
// text a well-formed number while the user types, shows thousands separators
// while it has no focus and checks an optional range when the user leaves.

#include <QLineEdit>

#include <functional>

class TNumEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TNumEdit(QWidget* parent = nullptr);

  Qt::Alignment Alignment() const { return FAlignment; }
  void setAlignment(Qt::Alignment alignment);
  int Decimals() const { return FDecimals; }
  void setDecimals(int decimals);
  double MaxValue() const { return FMaxValue; }
  void setMaxValue(double value) { FMaxValue = value; }
  double MinValue() const { return FMinValue; }
  void setMinValue(double value) { FMinValue = value; }
  bool ShowSeparator() const { return FShowSeparator; }
  void setShowSeparator(bool show);

  // Reads the text: digits and the first decimal separator count, everything
  // else (thousands separators, spaces) is ignored; a leading "-" negates.
  double Value() const;
  // Writes the value in fixed notation with Decimals() decimals.
  void setValue(double value);

  // Puts the focus back into the field with all text selected, once the focus
  // move under way is over: for exit handlers that refuse the value (the
  // move cannot be undone from inside it).
  void takeFocusBack();

  // Called on leaving when the value is out of range; without one, a beep.
  std::function<void(TNumEdit* sender)> OnOutOfRange;

  // The module's number format.
  static QChar decimalSeparator();
  static QChar thousandSeparator();
  // Fixed notation, optionally grouped by thousands, with the module's
  // separators: fixed(1234567.5, 2, true) is "1.234.567,50".
  static QString formatFixed(double value, int decimals, bool thousands);

 signals:
  // The ordinary enter/exit notifications; exited() is not sent while the
  // value is out of range, since the focus goes back into the field.
  void entered();
  void exited();
  // Every key press, before the field handles it (nothing is consumed).
  void keyDown(int key, Qt::KeyboardModifiers modifiers);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool allSelected() const;
  bool inRange(double value) const;
  void selectAllIfFocused();
  bool fits(const QString& text) const;
  // The key filter; true when the character was handled or refused here.
  bool filterCharacter(QChar ch, QKeyEvent* event);
  // After a paste: the decimal part keeps Decimals() digits at most, and only
  // digits.
  void keepDecimals();

  Qt::Alignment FAlignment = Qt::AlignRight;
  int FDecimals = 2;
  double FMaxValue = 0;
  double FMinValue = 0;
  bool FShowSeparator = true;
  bool selectOnClick_ = false;
  // Entered and not left since (a switch to another window does not leave).
  bool inside_ = false;
};
