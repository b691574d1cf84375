#pragma once
// The ERP database of a test on the backend of this run: the SQLite stand-in
// the test built, or with CONTABIL_TEST_BACKEND=postgresql its copy on the
// test cluster (server_copy.h). The test body stays the same on both: its
// fixture changes go through exec, its checks through rows, and the module's
// connection adopts the database as a host hands it over.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "db/database.h"
#include "erpdb/server.h"
#include "server_copy.h"

namespace testing_backend {

class Backend {
 public:
  // `rows` must outlive this object; on the server its rows are copied now.
  explicit Backend(sqlite3* rows) : rows_(rows) {
    if (onPostgres())
      server_ = std::make_unique<ServerCopy>(rows, "CONTABIL", kServerPassword, "senha-de-teste-2");
  }
  ~Backend() {
    if (host_) PQfinish(host_);
  }
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  bool onServer() const { return server_ != nullptr; }

  // Fixture changes in the SQLite stand-in's spelling, on the database the
  // module reads. Not for IN-list rows: on the server they are private to
  // the module's connection, so they go through it.
  void exec(const std::string& sql) {
    if (server_) return server_->exec(sql);
    char* error = nullptr;
    if (sqlite3_exec(rows_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string message = error ? error : "unknown error";
      sqlite3_free(error);
      throw std::runtime_error(message + " in: " + sql);
    }
  }

  // The rows of a statement in the SQLite stand-in's spelling, a line each,
  // values separated by '|' (null as nothing). Numbers print as each backend
  // gives them (100.0 on SQLite, 100.00 from a numeric(15,2) on the server):
  // compare amounts by value or format them in the statement.
  std::string rows(const std::string& sql) {
    if (server_) return server_->rows(sql);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(rows_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string(sqlite3_errmsg(rows_)) + " in: " + sql);
    std::string out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        if (c) out += '|';
        if (const unsigned char* t = sqlite3_column_text(st, c))
          out += reinterpret_cast<const char*>(t);
      }
      out += '\n';
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
      throw std::runtime_error(std::string(sqlite3_errmsg(rows_)) + " in: " + sql);
    return out;
  }

  // `d` adopts the database: the SQLite handle itself, or a connection to
  // the copy logged in as the ERP user with the ERP role, as a host hands
  // it over. detach gives it back.
  void attach(db::Database& d) {
    if (!server_) return d.adopt(rows_);
    if (!host_) host_ = server_->hostConnection();
    d.adopt(host_);
  }
  void detach(db::Database& d) {
    if (server_)
      d.releasePostgres();
    else
      d.release();
  }

  // A value of the session the module's connection sees (nullopt removes
  // it), such as the clock's SYSDATE.
  void setSession(const std::string& name, const std::optional<std::string>& value) {
    if (!server_) return erpdb::setSessionValue(rows_, name, value);
    if (!host_) throw std::runtime_error("no connection attached for a session value");
    const char* params[] = {name.c_str(), value ? value->c_str() : nullptr};
    PGresult* r = PQexecParams(host_, "SELECT zefra.erpdb_define_sessao($1, $2)", 2, nullptr,
                               params, nullptr, nullptr, 0);
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
    const std::string error = ok ? "" : PQresultErrorMessage(r);
    PQclear(r);
    if (!ok) throw std::runtime_error("session value " + name + ": " + error);
  }

 private:
  sqlite3* rows_;
  std::unique_ptr<ServerCopy> server_;
  PGconn* host_ = nullptr;
};

}  // namespace testing_backend
