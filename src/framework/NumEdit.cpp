#include "framework/NumEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "report/format.h"
#include "ui/application.h"
#include "ui/messages.h"

namespace {

constexpr QChar kBackspace(0x08);
constexpr QChar kCopy(0x03);
constexpr QChar kPaste(0x16);
constexpr QChar kCut(0x18);

// The character a key press types, as the edit's key filter sees it; a null
// character for keys that type nothing (navigation, Enter, function keys).
QChar typedCharacter(const QKeyEvent* event) {
  // Alt combinations are menu and button accelerators, never typed text.
  if (event->modifiers() & (Qt::AltModifier | Qt::MetaModifier)) return {};
  if (event->matches(QKeySequence::Copy)) return kCopy;
  if (event->matches(QKeySequence::Paste)) return kPaste;
  if (event->matches(QKeySequence::Cut)) return kCut;
  switch (event->key()) {
    case Qt::Key_Backspace:
      return kBackspace;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
      return {};
    default:
      break;
  }
  const QString text = event->text();
  return text.size() == 1 ? text.front() : QChar();
}

bool isDigit(QChar ch) {
  return ch >= u'0' && ch <= u'9';
}

// Focus that comes back from another window or a menu: the field never left.
bool windowSwitch(Qt::FocusReason reason) {
  return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

}  // namespace

TNumEdit::TNumEdit(QWidget* parent) : QLineEdit(parent) {
  QLineEdit::setAlignment(FAlignment);
  setText(formatFixed(0, FDecimals, false));
}

QChar TNumEdit::decimalSeparator() {
  return QChar::fromLatin1(report::formatSettings().decimalSeparator);
}
QChar TNumEdit::thousandSeparator() {
  return QChar::fromLatin1(report::formatSettings().thousandSeparator);
}

QString TNumEdit::formatFixed(double value, int decimals, bool thousands) {
  std::string mask = thousands ? "#,0" : "0";
  if (decimals > 0) mask += '.' + std::string(decimals, '0');
  return QString::fromStdString(report::formatNumber(std::isfinite(value) ? value : 0, mask));
}

double TNumEdit::Value() const {
  QString number = QStringLiteral("0");
  bool separatorSeen = false;
  const QString current = text();
  for (QChar ch : current) {
    if (isDigit(ch)) {
      number += ch;
    } else if (ch == decimalSeparator() && !separatorSeen) {
      number += u'.';
      separatorSeen = true;
    }
  }
  bool ok = false;
  double value = number.toDouble(&ok);
  if (!ok || !std::isfinite(value))
    throw std::runtime_error(
        QStringLiteral("'%1' não é um valor numérico válido").arg(current).toStdString());
  if (value != 0 && current.startsWith(u'-')) value = -value;
  return value;
}

void TNumEdit::setValue(double value) {
  setText(formatFixed(value, FDecimals, false));
  selectAllIfFocused();
  update();
}

void TNumEdit::setDecimals(int decimals) {
  const double value = Value();
  FDecimals = std::clamp(decimals, 0, 255);
  setText(formatFixed(value, FDecimals, false));
  selectAllIfFocused();
  update();
}

void TNumEdit::setAlignment(Qt::Alignment alignment) {
  FAlignment = alignment & Qt::AlignHorizontal_Mask;
  QLineEdit::setAlignment(FAlignment);
  selectAllIfFocused();
}

void TNumEdit::setShowSeparator(bool show) {
  FShowSeparator = show;
  update();
}

bool TNumEdit::allSelected() const {
  return hasSelectedText() && selectedText() == text();
}

bool TNumEdit::inRange(double value) const {
  if (FMaxValue == 0 && FMinValue == 0) return true;
  return FMinValue <= value && value <= FMaxValue;
}

void TNumEdit::selectAllIfFocused() {
  // Entered counts as focused also while its window is not the active one.
  if (hasFocus() || inside_) selectAll();
}

// The box does not scroll: it takes no more characters than its width shows.
bool TNumEdit::fits(const QString& candidate) const {
  QStyleOptionFrame option;
  initStyleOption(&option);
  QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
  area = area.marginsRemoved(textMargins());
  constexpr int kInnerMargin = 2;  // the edit's own horizontal margin each side
  return fontMetrics().horizontalAdvance(candidate) <= area.width() - 2 * kInnerMargin;
}

bool TNumEdit::event(QEvent* event) {
  // The window's shortcuts (menu items) come before the field's own keys.
  if (event->type() == QEvent::ShortcutOverride) {
    event->ignore();
    return false;
  }
  return QLineEdit::event(event);
}

void TNumEdit::keyPressEvent(QKeyEvent* event) {
  emit keyDown(event->key(), event->modifiers());
  ui::run(this, [&] {
    const QChar ch = typedCharacter(event);
    if (ch.isNull() || !filterCharacter(ch, event)) QLineEdit::keyPressEvent(event);
  });
}

bool TNumEdit::filterCharacter(QChar ch, QKeyEvent* event) {
  event->accept();
  const QChar separator = decimalSeparator();
  if (ch == u'.' || ch == u',') ch = separator;
  const bool command = ch == kBackspace || ch == kCopy || ch == kPaste || ch == kCut;
  if (!isDigit(ch) && ch != separator && ch != u'-' && !command) {
    ui::beep();
    return true;
  }
  // Nothing may be typed in front of the sign.
  if (ch != u'-' && cursorPosition() == 0 && !hasSelectedText() && Value() < 0) {
    ui::beep();
    return true;
  }
  if (ch == separator && FDecimals == 0) {
    ui::beep();
    return true;
  }

  QString current = text();
  const int caret = cursorPosition();
  if (ch == u'-' && !allSelected()) {
    const double value = Value();
    if (value > 0) {
      setText(u'-' + current);
      setCursorPosition(caret + 1);
    } else if (value < 0) {
      setText(current.mid(1));
      setCursorPosition(std::max(0, caret - 1));
    }
    return true;
  }
  if (ch == separator && !allSelected()) {
    const int existing = current.indexOf(separator);
    if (existing >= 0) {
      setCursorPosition(existing + 1);
      return true;
    }
    if (current.size() - caret > FDecimals) {
      current.truncate(caret + FDecimals);
      setText(current);
      setCursorPosition(caret);
    }
  }
  // Typing into a full decimal part overwrites it: the last digit gives way so
  // that the part keeps its length; at the very end there is no room left.
  // Backspace and the clipboard commands remove or copy, so they never push a
  // digit out.
  const int separatorAt = current.indexOf(separator);
  if (!command && separatorAt >= 0 && caret > separatorAt && !hasSelectedText() &&
      current.size() - separatorAt - 1 >= FDecimals) {
    if (caret >= current.size()) {
      ui::beep();
      return true;
    }
    current.chop(1);
    setText(current);
    setCursorPosition(caret);
  }

  if (ch == kBackspace) {
    backspace();
  } else if (ch == kCopy) {
    copy();
  } else if (ch == kPaste) {
    paste();
    keepDecimals();
  } else if (ch == kCut) {
    cut();
  } else {
    QString candidate = text();
    const int from = hasSelectedText() ? selectionStart() : cursorPosition();
    candidate.replace(from, selectedText().size(), ch);
    if (fits(candidate)) insert(QString(ch));
  }
  return true;
}

void TNumEdit::keepDecimals() {
  QString current = text();
  const int separatorAt = current.indexOf(decimalSeparator());
  if (separatorAt < 0) return;
  QString decimals;
  for (QChar ch : QStringView(current).mid(separatorAt + 1))
    if (isDigit(ch) && decimals.size() < FDecimals) decimals += ch;
  const QString kept =
      current.left(separatorAt) + (FDecimals > 0 ? decimalSeparator() + decimals : QString());
  if (kept == current) return;
  const int caret = cursorPosition();
  setText(kept);
  setCursorPosition(std::min(caret, static_cast<int>(kept.size())));
}

void TNumEdit::focusInEvent(QFocusEvent* event) {
  const bool entering = !(inside_ && windowSwitch(event->reason()));
  if (entering) ui::run(this, [this] { setText(formatFixed(Value(), FDecimals, false)); });
  const int selectionFrom = selectionStart();
  const int selectionLength = static_cast<int>(selectedText().size());
  QLineEdit::focusInEvent(event);
  if (!entering) {
    // The field is as the user left it, selection included.
    if (selectionLength > 0) setSelection(selectionFrom, selectionLength);
    return;
  }
  inside_ = true;
  selectOnClick_ = event->reason() == Qt::MouseFocusReason;
  emit entered();
  selectAll();
}

void TNumEdit::mousePressEvent(QMouseEvent* event) {
  QLineEdit::mousePressEvent(event);
  if (selectOnClick_ && event->button() == Qt::LeftButton) selectAll();
  selectOnClick_ = false;
}

void TNumEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  selectOnClick_ = false;
  // Switching to another window or opening a menu does not leave the field.
  if (windowSwitch(event->reason())) return;
  inside_ = false;
  ui::run(this, [this] {
    if (inRange(Value())) {
      update();
      emit exited();
      return;
    }
    if (OnOutOfRange)
      OnOutOfRange(this);
    else
      ui::beep();
    selectAll();
    takeFocusBack();
  });
}

void TNumEdit::hideEvent(QHideEvent* event) {
  QLineEdit::hideEvent(event);
  // Hidden by the program (not minimised): showing it again is a new entry.
  if (!event->spontaneous()) inside_ = false;
}

void TNumEdit::takeFocusBack() {
  QTimer::singleShot(0, this, [this] {
    setFocus(Qt::OtherFocusReason);
    selectAll();
  });
}

void TNumEdit::paintEvent(QPaintEvent* event) {
  if (hasFocus()) {
    QLineEdit::paintEvent(event);
    return;
  }
  QPainter painter(this);
  QStyleOptionFrame option;
  initStyleOption(&option);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
  QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
  area = area.marginsRemoved(textMargins()).adjusted(2, 0, -2, 0);
  QString shown;
  try {
    shown = formatFixed(Value(), FDecimals, FShowSeparator);
  } catch (const std::exception&) {
    shown = text();
  }
  painter.setFont(font());
  painter.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
  painter.setClipRect(area);
  // A text wider than the box shows its start, the digits that matter most.
  const Qt::Alignment alignment =
      painter.fontMetrics().horizontalAdvance(shown) > area.width() ? Qt::AlignLeft : FAlignment;
  painter.drawText(area, static_cast<int>(alignment | Qt::AlignVCenter), shown);
}
