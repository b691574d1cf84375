// The session data module: the module's one database connection (alias
// "Data_Base"), the translation dispatcher of its windows and the localizer
// of its controls' own texts.
#pragma once

#include <QObject>
#include <QString>

#include "db/database.h"
#include "ui/language.h"
#include "ui/localizer.h"

class TDataModule_Library : public QObject {
  Q_OBJECT

 public:
  // Runs DataModuleCreate with the folder of the host program's executable,
  // or with `programFolder` when one is given.
  explicit TDataModule_Library(const QString& programFolder = QString());
  ~TDataModule_Library() override;

  // The parameter list the connection holds when it logs in by itself: the
  // fixed driver options plus "DEFAULT COMPANY=1". Server, user and
  // passwords are deployment settings (db::DeploymentSettings), never here.
  static std::vector<std::string> designParams();

  void DataModuleCreate(const QString& programFolder);
  void Database1AfterConnect(db::Database& database);
  void SetEmpresa(double empresa);
  // The session's number settings (the decimal comma that TO_NUMBER of a
  // classification reads); a connection adopted from the host gets them too.
  static void SetNlsParameters(db::Database& database);

  db::Database Database1;
  ui::LanguageDispatcher siLangDispatcher_Main;
  ui::Localizer cxLocalizer;
};

// The module-wide instance (created at module start, destroyed by LibExit).
extern TDataModule_Library* DataModule_Library;
