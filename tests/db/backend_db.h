#pragma once
// A test database on either backend: SQLite in memory, adopted as a host's
// connection; or a database of its own on the test cluster that
// CONTABIL_TEST_PG names (its administrator URI; the password comes from
// PGPASSFILE), dropped again at the end. Without a cluster the PostgreSQL
// cases are skipped with a message.

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "db/database.h"
#include "db/dialect.h"
#include "db/pg.h"
#include "db/query.h"

inline const char* backendName(db::Target t) {
  return t == db::Target::PostgreSQL ? "PostgreSQL" : "SQLite";
}

// A fresh, empty database on the test cluster; "" (with the reason in
// `why`) when there is none.
class PgTestDatabase {
 public:
  PgTestDatabase() {
    const char* admin = std::getenv("CONTABIL_TEST_PG");
    if (!admin || !*admin) {
      why_ = "no PostgreSQL test cluster: set CONTABIL_TEST_PG (and PGPASSFILE)";
      return;
    }
    admin_ = admin;
    static std::atomic<int> serial{0};
    name_ = "contabil_db_test_" + std::to_string(::getpid()) + "_" + std::to_string(++serial);
    PGconn* c = PQconnectdb(admin_.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
      why_ = std::string("cannot reach the test cluster: ") + PQerrorMessage(c);
      PQfinish(c);
      return;
    }
    PGresult* r = PQexec(c, ("CREATE DATABASE " + name_ +
                             " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C.UTF-8' "
                             "LC_CTYPE 'C.UTF-8'")
                                .c_str());
    if (PQresultStatus(r) != PGRES_COMMAND_OK) why_ = PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    if (!why_.empty()) return;
    // The same URI with the new database's name in place of the path.
    const std::size_t scheme = admin_.find("://");
    const std::size_t path = admin_.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    const std::size_t query = admin_.find('?');
    if (path == std::string::npos || (query != std::string::npos && query < path)) {
      uri_ = admin_.substr(0, query) + "/" + name_ +
             (query == std::string::npos ? "" : admin_.substr(query));
    } else {
      uri_ = admin_.substr(0, path + 1) + name_ +
             (query == std::string::npos ? "" : admin_.substr(query));
    }
  }
  ~PgTestDatabase() {
    if (uri_.empty()) return;
    PGconn* c = PQconnectdb(admin_.c_str());
    PQclear(PQexec(c, ("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)").c_str()));
    PQfinish(c);
  }
  PgTestDatabase(const PgTestDatabase&) = delete;
  PgTestDatabase& operator=(const PgTestDatabase&) = delete;

  const std::string& uri() const { return uri_; }
  const std::string& why() const { return why_; }

 private:
  std::string admin_, name_, uri_, why_;
};

// A Database registered as "Data_Base" on the backend, opened.
class BackendDb {
 public:
  explicit BackendDb(db::Target backend) : backend_(backend) {
    if (backend == db::Target::SQLite) {
      sqlite3_open(":memory:", &host_);
      database.adopt(host_);
      return;
    }
    pg_ = std::make_unique<PgTestDatabase>();
    if (pg_->uri().empty()) return;
    db::DeploymentSettings s;
    s.server = pg_->uri();
    database.open(s);
  }
  ~BackendDb() {
    database.close();
    if (host_) sqlite3_close(host_);
  }

  bool available() const { return database.connected(); }
  std::string why() const { return pg_ ? pg_->why() : ""; }
  bool postgres() const { return backend_ == db::Target::PostgreSQL; }
  // Runs set-up SQL: `sql` on SQLite, `pgSql` (when given) on PostgreSQL,
  // where the stand-in's DDL differs (numeric, timestamp(0)).
  void exec(const std::string& sql, const std::string& pgSql = "") {
    database.execute(postgres() && !pgSql.empty() ? pgSql : sql);
  }

  // Runs the server's own SQL on PostgreSQL, untranslated (set-up that is
  // no Oracle statement: functions, generate_series).
  void server(const std::string& pgSql) { database.pgConnection()->exec(pgSql); }

  db::Database database{"Data_Base"};

 private:
  db::Target backend_;
  sqlite3* host_ = nullptr;
  std::unique_ptr<PgTestDatabase> pg_;
};

#define SKIP_WITHOUT_BACKEND(b) \
  if (!(b).available()) GTEST_SKIP() << (b).why()
