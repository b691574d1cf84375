#include "host/module.h"

#include <QApplication>

#include <stdexcept>
#include <utility>

#include "host/U_Erro.h"
#include "lookup/C_PesquisaGlobal5.h"
#include "session/U_Datamodule_Library.h"
#include "session/routines.h"
#include "ui/application.h"
#include "ui/language.h"
#include "ui/messages.h"

namespace host {

std::function<QDateTime()> localClock = [] { return QDateTime::currentDateTime(); };

namespace {

std::unique_ptr<ui::Application> application;

// Three hours, the largest difference between the clocks that the modal
// reports accept.
constexpr qint64 kClockTolerance = 3 * 60 * 60;

}  // namespace

bool moduleStarted() {
  return application && DataModule_Library;
}

void moduleStart() {
  if (moduleStarted()) return;
  // After LibExit the application object still owns the modeless windows;
  // a new start reuses it.
  std::unique_ptr<ui::Application> app =
      application ? std::move(application) : std::make_unique<ui::Application>();
  try {
    criaPesquisas(*app);
    F_Erro = new TF_Erro();
    app->adopt(F_Erro);
    DataModule_Library = new TDataModule_Library();
  } catch (...) {
    delete std::exchange(F_Erro, nullptr);
    liberaPesquisas();
    application = std::move(app);
    throw;
  }
  ui::setShortDateFormat(QStringLiteral("dd/mm/yyyy"));
  DataModule_Library->siLangDispatcher_Main.link(F_Erro);
  application = std::move(app);
}

namespace {

void adoptHost(db::Database& database, sqlite3* connection) {
  database.adopt(connection);
}
void adoptHost(db::Database& database, PGconn* connection) {
  database.adopt(connection);
}
void releaseHost(db::Database& database, sqlite3*) {
  database.release();
}
void releaseHost(db::Database& database, PGconn*) {
  database.releasePostgres();
}

template <class Connection>
void syncWith(Connection* connection) {
  if (!application) throw std::logic_error("DBSync antes do início do módulo.");
  application->setExceptionHook(
      [](QObject* sender, const std::exception& error) { F_Erro->Translate(sender, error); });

  db::Database& database = DataModule_Library->Database1;
  database.close();  // closes every query attached to it first
  // The session rows come first: on a connection that is no ERP database the
  // missing session table names the cause.
  database.setSessionSetup(nullptr);
  adoptHost(database, connection);
  const QString parameters = LeParametrosSessao();
  releaseHost(database, connection);
  std::vector<std::string> lines;
  if (!parameters.isEmpty())
    for (const QString& line : parameters.split(u'\n')) lines.push_back(line.toStdString());
  database.setParams(std::move(lines));
  database.setSessionSetup(&TDataModule_Library::SetNlsParameters);
  adoptHost(database, connection);

  bool whole = false;
  const int language = QString::fromStdString(database.param("LANGUAGE")).toInt(&whole);
  DataModule_Library->siLangDispatcher_Main.setActiveLanguage(
      whole && language >= 1 && language <= 3 ? language : 1);
}

}  // namespace

void dbSync(sqlite3* connection) {
  syncWith(connection);
}
void dbSync(PGconn* connection) {
  syncWith(connection);
}

void ExibeTela(QDialog* window, bool modal) {
  std::unique_ptr<QDialog> owned(window);
  QDateTime server;
  try {
    server = DataServidor();
  } catch (const std::exception& error) {
    throw std::runtime_error(
        ui::tr(QStringLiteral("Não foi possível ler a data/hora do servidor: %1"))
            .arg(QString::fromUtf8(error.what()))
            .toStdString());
  }
  const QDateTime local = localClock();
  if (!modal) {
    application->adopt(owned.release());
    window->show();
    return;
  }
  if (server.addSecs(-kClockTolerance) > local || server.addSecs(kClockTolerance) < local)
    ui::warning(
        ui::tr(QStringLiteral("Data/hora do servidor é muito diferente do computador local.")),
        ui::tr(QStringLiteral("Aviso")));
  else
    window->exec();
}

void LibExit() {
  if (application) application->clearExceptionHook();
  liberaPesquisas();
  delete std::exchange(F_Erro, nullptr);
  delete std::exchange(DataModule_Library, nullptr);
}

void unload() {
  if (!application) return;
  if (!QCoreApplication::instance()) {
    // The host's QApplication is already gone (process exit): widgets cannot
    // be destroyed any more, and the process frees everything anyway.
    (void)application.release();
    return;
  }
  LibExit();
  application.reset();
}

}  // namespace host
