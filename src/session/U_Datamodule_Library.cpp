/*
 * Sets up the module's database connection and the translation objects of its user interface. The
 * constructor gives the connection its parameters and an after-connect hook, loads the
 * translations and registers the dispatcher and localizer with the ui layer; the destructor takes
 * them out again. The hook prepares a database session in three steps: role, number settings,
 * company. SetNlsParameters() and SetEmpresa() run the last two on their own.
 */
#include "session/U_Datamodule_Library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <stdexcept>

#include "db/query.h"
#include "session/routines.h"
#include "ui/language.h"

TDataModule_Library* DataModule_Library = nullptr;

TDataModule_Library::TDataModule_Library(const QString& programFolder) : Database1("Data_Base") {
  Database1.setParams(designParams());
  Database1.setAfterConnect([this](db::Database& database) { Database1AfterConnect(database); });
  siLangDispatcher_Main.loadResources();
  // isNull() tells a folder not given from an empty one: only a null string falls back to the
  // executable's folder.
  DataModuleCreate(programFolder.isNull() ? QCoreApplication::applicationDirPath() : programFolder);
  ui::setLanguageDispatcher(&siLangDispatcher_Main);
  ui::setLocalizer(&cxLocalizer);
}

TDataModule_Library::~TDataModule_Library() {
  // The ui layer holds plain pointers to members of this object, so they must go before the
  // members do. The comparison leaves alone an instance registered by someone else since.
  if (ui::languageDispatcher() == &siLangDispatcher_Main) ui::setLanguageDispatcher(nullptr);
  if (ui::localizer() == &cxLocalizer) ui::setLocalizer(nullptr);
}

std::vector<std::string> TDataModule_Library::designParams() {
  // Entries have the form NAME=VALUE; Database1AfterConnect() reads DEFAULT COMPANY back by its
  // name.
  return {"NET PROTOCOL=TNS",          "OPEN MODE=READ/WRITE", "SCHEMA CACHE SIZE=8",
          "LANGDRIVER=BLLT1PT0",       "SQLQRYMODE=SERVER",    "SQLPASSTHRU MODE=SHARED AUTOCOMMIT",
          "SCHEMA CACHE TIME=-1",      "MAX ROWS=-1",          "BATCH COUNT=200",
          "ENABLE SCHEMA CACHE=FALSE", "SCHEMA CACHE DIR=",    "ENABLE BCD=FALSE",
          "ENABLE INTEGERS=FALSE",     "LIST SYNONYMS=NONE",   "ROWSET SIZE=20",
          "BLOBS TO CACHE=6144",       "BLOB SIZE=8192",       "DEFAULT COMPANY=1"};
}

void TDataModule_Library::DataModuleCreate(const QString& programFolder) {
  const QString path = QDir(programFolder).filePath(QStringLiteral("traducaodevexpress.ini"));
  // The file is optional: without it the localizer stays unloaded and no error is raised.
  if (!QFileInfo::exists(path)) return;
  cxLocalizer.load(path);
  // The file's second language; a file with one language leaves the
  // controls' own texts as they are.
  if (cxLocalizer.languages().size() > 1) {
    cxLocalizer.selectLanguage(1);
    cxLocalizer.setActive(true);
  }
}

void TDataModule_Library::Database1AfterConnect(db::Database& database) {
  db::Query q(database);
  // The role password is bound, never written into the statement's text:
  // SET ROLE takes no bind variables, so the block hands it to the
  // database's own set-role procedure, quoted as an identifier (which
  // cannot hold a double quote).
  const std::string& senha = database.settings().rolePassword;
  // Checked before the first statement, so a refused password leaves the role unset and reaches no
  // SQL.
  if (senha.find('"') != std::string::npos)
    throw std::runtime_error(
        ui::tr(QStringLiteral("A senha do papel ZEFRA_USER não pode conter aspas duplas."))
            .toStdString());
  // With the password abc the procedure receives ZEFRA_USER IDENTIFIED BY "abc"; the quotes come
  // from the block, not from the bound value.
  q.setSql(std::string_view(
      "BEGIN DBMS_SESSION.SET_ROLE('ZEFRA_USER IDENTIFIED BY \"' || :senha || '\"'); END;"));
  q.bindText("senha", senha);
  q.execSql();
  q.setSql(std::string_view("BEGIN ZEFRA.SET_NLS_PARAMETERS; END;"));
  q.execSql();
  q.setSql(std::string_view("BEGIN ZEFRA.PKG_ZEFRA.SET_EMPRESA(:empresa); END;"));
  bool number = false;
  double empresa = numeroDoModulo(database.param("DEFAULT COMPANY"), &number);
  // A company parameter that does not read as a number falls back to company 1.
  q.bindFloat("empresa", number ? empresa : 1.0);
  q.execSql();
}

// Works on the connection passed in and needs no instance, so it also serves one other than
// Database1.
void TDataModule_Library::SetNlsParameters(db::Database& database) {
  database.execute("BEGIN ZEFRA.SET_NLS_PARAMETERS; END;");
}

void TDataModule_Library::SetEmpresa(double empresa) {
  // Finds the connection by the alias the constructor gave Database1; the two names must stay the
  // same.
  db::Query q("Data_Base");
  q.setSql(std::string_view("BEGIN ZEFRA.PKG_ZEFRA.SET_EMPRESA(:empresa); END;"));
  q.bindFloat("empresa", empresa);
  q.execSql();
}
