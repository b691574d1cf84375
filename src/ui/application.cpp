#include "ui/application.h"

#include <QApplication>

#include <algorithm>
#include <stdexcept>

#include "ui/language.h"
#include "ui/messages.h"

namespace ui {

namespace {

Application* current = nullptr;

// Our own QApplication: routes every event through run() as a last net for
// handlers that were not wrapped.
class GuardedApplication : public QApplication {
 public:
  GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

  bool notify(QObject* receiver, QEvent* event) override {
    bool result = false;
    run(receiver, [&] { result = QApplication::notify(receiver, event); });
    return result;
  }
};

int appArgc = 1;
char appName[] = "contabil";
char* appArgv[] = {appName, nullptr};

}  // namespace

Application::Application() {
  if (!QCoreApplication::instance()) {
    // Qt would end the process on a missing display; say so instead.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
      throw std::runtime_error(
          "Sem tela: defina DISPLAY ou WAYLAND_DISPLAY, ou QT_QPA_PLATFORM=offscreen.");
    owned_ = new GuardedApplication(appArgc, appArgv);
    // Nobody runs this application's main loop; closing our last window must
    // not ask it to end.
    owned_->setQuitOnLastWindowClosed(false);
  } else if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    throw std::runtime_error(
        "A aplicação Qt do programa hospedeiro não tem janelas (QCoreApplication).");
  }
  current = this;
}

Application::~Application() {
  destroyWindows();
  if (current == this) current = nullptr;
  delete owned_;
}

Application* Application::instance() {
  return current;
}

void Application::adopt(QWidget* window) {
  windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                [](const QPointer<QWidget>& w) { return w.isNull(); }),
                 windows_.end());
  windows_.emplace_back(window);
}

void Application::destroyWindows() {
  while (!windows_.empty()) {
    QPointer<QWidget> window = windows_.back();
    windows_.pop_back();
    delete window.data();
  }
}

void Application::handleException(QObject* sender, const std::exception& error) {
  try {
    if (hook_)
      hook_(sender, error);
    else
      showDefaultError(error);
  } catch (...) {
    // The hook is the end of the road; nothing may unwind into Qt from here.
  }
}

namespace {
QString shortDate = QStringLiteral("dd/mm/yyyy");

// The toolkit's "m" (month in a date) is Qt's "M".
QString qtDateFormat() {
  return QString(shortDate).replace(u'm', u'M');
}
}  // namespace

void setShortDateFormat(const QString& format) {
  shortDate = format;
}
QString shortDateFormat() {
  return shortDate;
}
QString formatShortDate(const QDate& date) {
  return date.toString(qtDateFormat());
}
QDate parseShortDate(const QString& text) {
  return QDate::fromString(text, qtDateFormat());
}

void showDefaultError(const std::exception& error) {
  ui::error(QString::fromUtf8(error.what()));
}

void run(QObject* sender, const std::function<void()>& handler) {
  auto report = [sender](const std::exception& error) {
    try {
      if (Application* app = Application::instance())
        app->handleException(sender, error);
      else
        showDefaultError(error);
    } catch (...) {
    }
  };
  try {
    handler();
  } catch (const SilentAbort&) {
  } catch (const std::exception& error) {
    report(error);
  } catch (...) {
    report(std::runtime_error(tr(QStringLiteral("Erro desconhecido.")).toStdString()));
  }
}

}  // namespace ui
