#pragma once
// Message boxes and the silent abort, shared by every window of the module so
// that all of them ask and warn the same way.

#include <QString>

#include <exception>
#include <functional>

class QWidget;

namespace ui {

// Ends the current request without a message: the place that runs event
// handlers swallows it, and the exception hook never sees it.
class SilentAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "silent abort"; }
};

[[noreturn]] void abortSilently();

enum class Icon { None, Information, Warning, Error, Question };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Answer { Ok, Cancel, Yes, No };

// Shows a modal message box over the active window and returns the button the
// user chose (closing the box counts as Cancel, or No when there is no Cancel).
// An empty caption takes the usual one of the icon ("Aviso", "Erro"...).
Answer showMessage(const QString& text, Icon icon, Buttons buttons = Buttons::Ok,
                   const QString& caption = {});

void information(const QString& text, const QString& caption = {});
void warning(const QString& text, const QString& caption = {});
void error(const QString& text, const QString& caption = {});
// Yes/No question; true on Yes.
bool ask(const QString& text, const QString& caption = {}, Icon icon = Icon::Question);

// The default beep of refused keys. Tests replace the sound to count beeps;
// an empty function restores it.
void beep();
void setBeepHandler(std::function<void()> handler);

}  // namespace ui
