// A generated ERP database (fixed seed, a few hundred items) adopted by a
// connection registered as "Data_Base", as the module's queries find it.
//
// The sample's group: head company 1 with branches 1-3 (active, companies
// 2-4), 4 (inactive, company 5) and 5 (the affiliated company 10); company 20
// has no branches.
//
// With CONTABIL_TEST_BACKEND=postgresql the generated rows are copied to a
// database of their own on the test cluster and the connection adopts a
// host's connection to it (see tests/support/server_copy.h); a window test
// asks for SQLite and is skipped there.
#pragma once

#include <libpq-fe.h>
#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "../support/server_copy.h"
#include "db/database.h"
#include "db/query.h"
#include "erpdb/database.h"
#include "erpdb/generator.h"
#include "erpdb/server.h"

namespace testing_lookup {

enum class Backend { AsTheRunSays, SQLite };

class ErpFixture {
 public:
  explicit ErpFixture(Backend backend = Backend::AsTheRunSays) {
    sqlite3* raw = nullptr;
    sqlite3_open(":memory:", &raw);
    connection_.reset(raw);
    erpdb::installServer(raw);
    erpdb::GeneratorOptions options;
    options.items = 200;
    options.seed = 1;
    erpdb::generate(raw, options);
    if (backend == Backend::AsTheRunSays && testing_backend::onPostgres()) {
      server_ = std::make_unique<testing_backend::ServerCopy>(
          raw, options.user, testing_backend::kServerPassword, "papel de teste");
      host_ = server_->hostConnection();
      database.adopt(host_);
    } else {
      database.adopt(raw);
    }
  }
  ~ErpFixture() {
    if (host_) {
      database.releasePostgres();
      PQfinish(host_);
    } else {
      database.release();
    }
  }
  ErpFixture(const ErpFixture&) = delete;
  ErpFixture& operator=(const ErpFixture&) = delete;

  // Runs statements (the SQLite stand-in's spelling) on the host's
  // connection (set-up of a test).
  void exec(const char* sql) {
    if (host_) {
      PGresult* r = PQexec(host_, testing_backend::serverSpelling(sql).c_str());
      const ExecStatusType s = PQresultStatus(r);
      const std::string error = PQresultErrorMessage(r);
      PQclear(r);
      if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) throw std::runtime_error(error);
      return;
    }
    char* error = nullptr;
    if (sqlite3_exec(connection_.get(), sql, nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error ? error : "statement failed";
      sqlite3_free(error);
      throw std::runtime_error(message);
    }
  }

  void setCurrentCompany(int company) {
    database.execute("BEGIN ZEFRA.PKG_ZEFRA.SET_EMPRESA(" + std::to_string(company) + "); END;");
  }

  // The rows of a statement (Oracle dialect), one line each, values joined
  // by '|'.
  std::string rows(const std::string& sql) { return testing_backend::rowsOf(database, sql); }

  erpdb::Connection connection_;
  std::unique_ptr<testing_backend::ServerCopy> server_;
  PGconn* host_ = nullptr;
  db::Database database{"Data_Base"};
};

}  // namespace testing_lookup
