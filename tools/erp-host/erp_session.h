// The ERP's side of the session: its own connection to the ERP database
// (through its own copy of the database layer, as the real ERP has its own
// access layer), its user's login, its company, and the session parameter
// rows it leaves for the module.
#pragma once

#include <QString>

#include <memory>

#include "db/database.h"

struct sqlite3;

class ErpSession {
 public:
  // Opens the database (CONTABIL_DB_SERVER when `path` is empty, else
  // erp-demo.db), creating it with the sample ledger when the file does not
  // exist, and logs in with the deployment's user and password. Throws
  // std::runtime_error with a message for the user (also when the file is not
  // an ERP database).
  explicit ErpSession(const QString& path);

  // Sets the session's company and writes the "*BDE*" parameter rows the
  // module reads in DBSync. Throws std::runtime_error when the company does
  // not exist.
  void prepareForModule(int language, double company);

  sqlite3* handle() const { return database_.handle(); }
  QString companyName() const;

 private:
  db::Database database_;
};
