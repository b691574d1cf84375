// The module's application object and the one place where its event handlers
// run.
//
// Qt is not exception safe: an exception must never unwind through Qt's event
// dispatch. So every handler of the module's windows (slots and event
// overrides alike) runs through ui::run() / ui::guarded(), which catch what
// escapes and hand it to the installed exception hook. The silent abort
// (ui::SilentAbort, see ui/messages.h) is swallowed there. This works whether
// the module or the host owns the QApplication. When the module creates the
// QApplication itself, its notify() routes through the same place as a last
// net for handlers that were not wrapped.
#pragma once

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <utility>
#include <vector>

class QApplication;

namespace ui {

// Receives every exception that escapes an event handler. `sender` is the
// object whose handler raised it (may be null). The hook must not throw.
using ExceptionHook = std::function<void(QObject* sender, const std::exception& error)>;

// Owner of the module's top-level windows and of its exception hook.
// A QApplication is created only when the process has none; one that exists
// (the host's) is used as it is and never changed.
class Application {
 public:
  Application();
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The instance alive in the process, or null.
  static Application* instance();

  // True when this object created the QApplication (and will destroy it).
  bool ownsQApplication() const { return owned_ != nullptr; }

  // Takes ownership of a top-level window: it is destroyed with this object
  // unless destroyed earlier.
  void adopt(QWidget* window);

  // Destroys every adopted window still alive, newest first.
  void destroyWindows();

  void setExceptionHook(ExceptionHook hook) { hook_ = std::move(hook); }
  void clearExceptionHook() { hook_ = nullptr; }
  bool hasExceptionHook() const { return static_cast<bool>(hook_); }

  // Hands an error to the hook, or to the default error box when no hook is
  // installed. Never throws.
  void handleException(QObject* sender, const std::exception& error);

 private:
  QApplication* owned_ = nullptr;
  std::vector<QPointer<QWidget>> windows_;
  ExceptionHook hook_;
};

// The module-wide short date format, in the notation of the host's toolkit
// ("dd/mm/yyyy": d day, m month, y year). Every conversion between a date and
// text that follows the module's default uses it.
void setShortDateFormat(const QString& format);
QString shortDateFormat();
QString formatShortDate(const QDate& date);
// An invalid date when `text` does not match the format.
QDate parseShortDate(const QString& text);

// The default error box: the message with an error icon and an OK button.
void showDefaultError(const std::exception& error);

// Runs `handler` as an event handler of `sender`: whatever escapes it goes
// to the application's exception hook; the silent abort is swallowed.
void run(QObject* sender, const std::function<void()>& handler);

// Wraps a handler for QObject::connect so that it runs through run(). The
// signal's arguments are dropped; handlers that need them call run() itself.
template <class F>
auto guarded(QObject* sender, F handler) {
  return [sender, handler = std::function<void()>(std::move(handler))] { run(sender, handler); };
}

}  // namespace ui
