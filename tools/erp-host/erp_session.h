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

  // The online posting failing inside the module, for the demonstration:
  // an unbalanced entry of the session's company is posted, the posting
  // check records its inconsistencies, and from then on the session's writes
  // to the IN-list table fail with the posting's error, as they would while
  // the ERP's online posting holds the session. endPostingFailure() undoes
  // all of it; the database file is left as it was.
  void beginPostingFailure();
  void endPostingFailure();
  QString companyName() const;

 private:
  db::Database database_;
};
