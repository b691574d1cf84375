/*
 * Puts the message boxes and the beep behind one set of calls. information(), warning(), error()
 * and ask() only choose an icon and buttons and go through showMessage(), which translates the
 * texts, runs the box modally and turns the clicked button into an Answer. The beep goes to a
 * replaceable handler kept for the life of the process, and abortSilently() ends a request by
 * throwing.
 */
#include "ui/messages.h"

#include "ui/language.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace ui {

void abortSilently() {
  throw SilentAbort();
}

namespace {

QString defaultCaption(Icon icon) {
  switch (icon) {
    case Icon::Information:
      return QStringLiteral("Informação");
    case Icon::Warning:
      return QStringLiteral("Aviso");
    case Icon::Error:
      return QStringLiteral("Erro");
    case Icon::Question:
      return QStringLiteral("Confirmação");
    case Icon::None:
      break;
  }
  return QApplication::applicationDisplayName();
}

QMessageBox::Icon boxIcon(Icon icon) {
  switch (icon) {
    case Icon::Information:
      return QMessageBox::Information;
    case Icon::Warning:
      return QMessageBox::Warning;
    case Icon::Error:
      return QMessageBox::Critical;
    case Icon::Question:
      return QMessageBox::Question;
    case Icon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

// A function-local static is built on first use, so a handler can be set at any point of start-up.
// Callers get a reference, so testing and replacing work on the same object.
std::function<void()>& beepHandler() {
  static std::function<void()> handler;
  return handler;
}

}  // namespace

Answer showMessage(const QString& text, Icon icon, Buttons buttons, const QString& caption) {
  QMessageBox box(boxIcon(icon), tr(caption.isEmpty() ? defaultCaption(icon) : caption),
                  systemErrorTexts(tr(text)), QMessageBox::NoButton, QApplication::activeWindow());
  box.setObjectName(QStringLiteral("MessageBox"));
  box.setWindowModality(Qt::ApplicationModal);
  // Portuguese captions, as the rest of the module's texts.
  auto add = [&box](const char* label, QMessageBox::ButtonRole role) {
    // The labels hold UTF-8 bytes, as in "&Não", so they are decoded explicitly before
    // translation.
    return box.addButton(tr(QString::fromUtf8(label)), role);
  };
  // Buttons that the requested set lacks stay null, and the mapping to an Answer at the end relies
  // on that.
  QAbstractButton* ok = nullptr;
  QAbstractButton* yes = nullptr;
  QAbstractButton* no = nullptr;
  QAbstractButton* cancel = nullptr;
  switch (buttons) {
    case Buttons::Ok:
      ok = add("OK", QMessageBox::AcceptRole);
      box.setEscapeButton(ok);
      break;
    case Buttons::OkCancel:
      ok = add("OK", QMessageBox::AcceptRole);
      cancel = add("Cancelar", QMessageBox::RejectRole);
      break;
    case Buttons::YesNo:
      yes = add("&Sim", QMessageBox::YesRole);
      no = add("&Não", QMessageBox::NoRole);
      box.setEscapeButton(no);
      break;
    case Buttons::YesNoCancel:
      yes = add("&Sim", QMessageBox::YesRole);
      no = add("&Não", QMessageBox::NoRole);
      cancel = add("Cancelar", QMessageBox::RejectRole);
      break;
  }
  box.exec();
  QAbstractButton* chosen = box.clickedButton();
  if (chosen && chosen == ok) return Answer::Ok;
  if (chosen && chosen == yes) return Answer::Yes;
  if (chosen && chosen == no) return Answer::No;
  // Reached when Cancel was clicked or no known button was. Without a Cancel button a Yes/No box
  // answers No, so ask() returns false; an OK-only box answers Ok, and the sets with Cancel answer
  // Cancel.
  if (!cancel && no) return Answer::No;
  return ok && !cancel ? Answer::Ok : Answer::Cancel;
}

void information(const QString& text, const QString& caption) {
  showMessage(text, Icon::Information, Buttons::Ok, caption);
}

void warning(const QString& text, const QString& caption) {
  showMessage(text, Icon::Warning, Buttons::Ok, caption);
}

void error(const QString& text, const QString& caption) {
  showMessage(text, Icon::Error, Buttons::Ok, caption);
}

bool ask(const QString& text, const QString& caption, Icon icon) {
  return showMessage(text, icon, Buttons::YesNo, caption) == Answer::Yes;
}

void beep() {
  if (beepHandler())
    beepHandler()();
  else
    QApplication::beep();
}

void setBeepHandler(std::function<void()> handler) {
  beepHandler() = std::move(handler);
}

}  // namespace ui
