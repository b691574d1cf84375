#pragma once
// The database tests run on either backend. With CONTABIL_TEST_BACKEND=postgresql
// they run on the throwaway cluster that CONTABIL_TEST_PG names (its
// administrator URI; PGPASSFILE holds the password): a fixture is built in a
// SQLite stand-in as always, copied to a database of its own on the server,
// and the module under test connects to the copy.
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/query.h"
#include "erpdb/pg.h"

namespace testing_backend {

// Whether this run of the suite is the PostgreSQL one.
inline bool onPostgres() {
  const char* b = std::getenv("CONTABIL_TEST_BACKEND");
  return b && std::string(b) == "postgresql";
}

inline const char* backendName() {
  return onPostgres() ? "postgresql" : "sqlite";
}

// A login role belongs to the whole cluster, and the suite's programs run
// side by side: every test gives the ERP user CONTABIL this one password
// there (the ERP role's password is each database's own).
inline constexpr const char* kServerPassword = "senha de teste";

// The rows of an open query, a line each, values joined by '|', as the
// module reads them (the same text on either backend).
inline std::string rowsOf(db::Query& q) {
  std::string out;
  for (q.first(); !q.eof(); q.next()) {
    for (int i = 0; i < q.fieldCount(); ++i) out += (i ? "|" : "") + q.field(i).asString();
    out += '\n';
  }
  return out;
}

// The rows of a statement (Oracle dialect) on a connection.
inline std::string rowsOf(db::Database& d, const std::string& sql) {
  db::Query q(d);
  q.setSql(std::string_view(sql));
  q.open();
  return rowsOf(q);
}

// A statement in the SQLite stand-in's spelling of names (ZEFRA_FIS__EMPRESA)
// in the server's (ZEFRA_FIS.EMPRESA, which folds to zefra_fis.empresa).
inline std::string serverSpelling(const std::string& sql) {
  static const std::regex name(R"(\b(ZEFRA(?:_[A-Za-z]+)?)__([A-Za-z0-9_]+))", std::regex::icase);
  return std::regex_replace(sql, name, "$1.$2");
}

// A copy of a SQLite fixture on the test cluster, dropped with this object.
class ServerCopy {
 public:
  ServerCopy(sqlite3* rows, const std::string& user, const std::string& password,
             const std::string& rolePassword)
      : user_(user), password_(password), rolePassword_(rolePassword) {
    const char* a = std::getenv("CONTABIL_TEST_PG");
    if (!a || !*a)
      throw std::runtime_error(
          "CONTABIL_TEST_BACKEND=postgresql needs a test cluster: set CONTABIL_TEST_PG and "
          "PGPASSFILE");
    admin_ = a;
    static std::atomic<int> serial{0};
    name_ = "contabil_t_" + std::to_string(::getpid()) + "_" + std::to_string(++serial);
    uri_ = erpdb::pgCreateCopy(admin_, name_, rows, user, password, rolePassword);
    adminHere_.reset(connect(erpdb::pgUriWith(admin_, name_), {}));
  }
  ~ServerCopy() {
    adminHere_.reset();
    std::unique_ptr<PGconn, Finish> c(connect(erpdb::pgUriWith(admin_, "postgres"), {}));
    PQclear(PQexec(c.get(), ("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)").c_str()));
  }
  ServerCopy(const ServerCopy&) = delete;
  ServerCopy& operator=(const ServerCopy&) = delete;

  // The copy's URI for the ERP user (no password in it).
  const std::string& uri() const { return uri_; }

  // Runs statements in the SQLite stand-in's spelling as the administrator
  // (fixture changes: no privileges in the way, no session of the module's).
  void exec(const std::string& sql) { PQclear(result(serverSpelling(sql), PGRES_COMMAND_OK)); }

  // The rows of a statement, a line each, values separated by '|' (null as
  // nothing), as the SQLite fixtures print them. Numbers print as the
  // server gives them (numeric(15,2) keeps its two decimals).
  std::string rows(const std::string& sql) {
    std::unique_ptr<PGresult, Clear> r(result(serverSpelling(sql), PGRES_TUPLES_OK));
    std::string out;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
      for (int c = 0; c < PQnfields(r.get()); ++c)
        out += (c ? "|" : "") + std::string(PQgetvalue(r.get(), i, c));
      out += '\n';
    }
    return out;
  }

  // A connection as the host leaves it for the module: logged in as the ERP
  // user, holding the ERP role, with the session's values (USER comes from
  // the login). The caller finishes it.
  PGconn* hostConnection(const std::map<std::string, std::string>& session = {}) {
    PGconn* c = connect(uri_, password_);
    auto run = [&](const char* sql, std::vector<const char*> params) {
      PGresult* r = PQexecParams(c, sql, static_cast<int>(params.size()), nullptr, params.data(),
                                 nullptr, nullptr, 0);
      const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK || PQresultStatus(r) == PGRES_COMMAND_OK;
      const std::string error = ok ? "" : PQresultErrorMessage(r);
      PQclear(r);
      if (!ok) {
        PQfinish(c);
        throw std::runtime_error("host session on the test server: " + error);
      }
    };
    run("SELECT zefra.erp_session_setup()", {});
    run("SELECT zefra.ora_set_role('ZEFRA_USER', $1)", {rolePassword_.c_str()});
    run("SET ROLE zefra_user", {});
    for (const auto& [k, v] : session)
      run("SELECT zefra.erpdb_define_sessao($1, $2)", {k.c_str(), v.c_str()});
    return c;
  }

 private:
  struct Finish {
    void operator()(PGconn* c) const { PQfinish(c); }
  };
  struct Clear {
    void operator()(PGresult* r) const { PQclear(r); }
  };

  static PGconn* connect(const std::string& uri, const std::string& password) {
    const char* keys[] = {"dbname", password.empty() ? nullptr : "password", nullptr};
    const char* values[] = {uri.c_str(), password.c_str(), nullptr};
    PGconn* c = PQconnectdbParams(keys, values, 1);
    if (PQstatus(c) != CONNECTION_OK) {
      const std::string error = PQerrorMessage(c);
      PQfinish(c);
      throw std::runtime_error("cannot reach the test server: " + error);
    }
    PQclear(PQexec(c, "SET client_min_messages = warning"));
    return c;
  }

  PGresult* result(const std::string& sql, ExecStatusType expected) {
    PGresult* r = PQexec(adminHere_.get(), sql.c_str());
    const ExecStatusType s = PQresultStatus(r);
    if (s != expected && !(expected == PGRES_COMMAND_OK && s == PGRES_TUPLES_OK)) {
      const std::string error = PQresultErrorMessage(r);
      PQclear(r);
      throw std::runtime_error(error + "in: " + sql);
    }
    return r;
  }

  std::string admin_, name_, uri_, user_, password_, rolePassword_;
  std::unique_ptr<PGconn, Finish> adminHere_;
};

}  // namespace testing_backend
