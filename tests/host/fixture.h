// A small ERP database for the module's tests: the ERP schema and stored
// functions, two companies (one the branch of the other), a user with a
// password, one known error message, and a host connection that has logged
// in and chosen its company.
//
// It lives where CONTABIL_TEST_BACKEND says (see tests/support/server_copy.h):
// a SQLite file, or a database of its own on the PostgreSQL test cluster,
// copied from the same SQLite template when the fixture is made. Statements
// are written in the SQLite stand-in's spelling either way and run on the
// host's connection, the one a module adopts, so that they see its private
// tables (the IN-list, temp.ORA_SESSION) as the module does.
#pragma once

#include <libpq-fe.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>

#include "../support/server_copy.h"
#include "db/database.h"
#include "db/query.h"
#include "erpdb/database.h"
#include "erpdb/schema.h"
#include "erpdb/server.h"

namespace testing_erp {

inline constexpr int kCompany = 7;
inline constexpr int kBranchCompany = 8;
inline constexpr const char* kCompanyNameUpper = "COMÉRCIO DE TESTE LTDA";
inline constexpr const char* kUser = "CONTABIL";
inline constexpr const char* kPassword = testing_backend::kServerPassword;
inline constexpr const char* kRolePassword = "papel de teste";
inline constexpr const char* kErrorMessage = "ORA-20999: conta 1.01 sem saldo";
inline constexpr const char* kUserMessage = "A conta contábil não tem saldo.";

class ErpDatabase {
 public:
  ErpDatabase() {
    if (testing_backend::onPostgres()) {
      erpdb::Connection rows = erpdb::openDatabase(templateFile().toStdString());
      server_ = std::make_unique<testing_backend::ServerCopy>(rows.get(), kUser, kPassword,
                                                              kRolePassword);
      session_["EMPRESA"] = std::to_string(kCompany);
      return;
    }
    path_ = dir_.filePath(QStringLiteral("erp.db")).toStdString();
    if (!QFile::copy(templateFile(), QString::fromStdString(path_)))
      throw std::runtime_error("cannot copy the test database");
    connection_ = erpdb::openDatabase(path_);
    // Each test's database is thrown away: no need to wait for the disk.
    run(connection_.get(), "PRAGMA synchronous = OFF");
    // The host's own login and company, as the ERP leaves them in its session.
    erpdb::setSessionValue(handle(), "USER", kUser);
    erpdb::setSessionValue(handle(), "EMPRESA", std::to_string(kCompany));
  }
  ~ErpDatabase() {
    if (host_) PQfinish(host_);
  }
  ErpDatabase(const ErpDatabase&) = delete;
  ErpDatabase& operator=(const ErpDatabase&) = delete;

  bool onServer() const { return server_ != nullptr; }

  // The host's SQLite connection (nullptr on the server): for what only a
  // SQLite host can hand over, such as the module's exported DBSync.
  sqlite3* handle() const { return connection_.get(); }

  // Calls `f` with the host's native connection (a sqlite3* or a PGconn*),
  // as a host hands it over.
  template <class F>
  void withHostConnection(F&& f) {
    if (onServer())
      f(hostConnection());
    else
      f(handle());
  }

  // The module's connection takes over the host's, as the ERP hands it over.
  void adopt(db::Database& database) {
    if (onServer())
      database.adopt(hostConnection());
    else
      database.adopt(handle());
  }
  // Gives the host's connection back (it stays open for the fixture).
  void release(db::Database& database) {
    if (database.postgres())
      database.releasePostgres();
    else
      database.release();
  }

  // What the module needs to log in by itself to this database.
  db::DeploymentSettings settings() const {
    db::DeploymentSettings s;
    s.server = onServer() ? server_->uri() : path_;
    s.user = kUser;
    s.password = kPassword;
    s.rolePassword = kRolePassword;
    return s;
  }

  // Another user's connection, logged in by itself as the module logs in:
  // the user's password, then the ERP's role with its password.
  void logIn(db::Database& database) const {
    database.setServerInstaller([](sqlite3* h) { erpdb::installServer(h); });
    database.setAfterConnect([](db::Database& d) {
      db::Query q(d);
      q.setSql(std::string_view(
          "BEGIN DBMS_SESSION.SET_ROLE('ZEFRA_USER IDENTIFIED BY \"' || :senha || '\"'); END;"));
      q.bindText("senha", d.settings().rolePassword);
      q.execSql();
    });
    database.open(settings());
  }

  // Runs statements (SQLite stand-in's spelling) on the host's connection;
  // on the server, a change of the schema runs as its owner.
  void exec(const std::string& sql) {
    if (!onServer()) return run(handle(), sql);
    static const std::regex ddl(R"(^\s*(ALTER|CREATE|DROP)\b)", std::regex::icase);
    if (std::regex_search(sql, ddl))
      server_->exec(sql);
    else
      PQclear(hostResult(sql));
  }

  // The rows of a statement, a line each, values separated by '|' (null as
  // nothing). Values print as the backend gives them: a server's amount has
  // its two decimals, its dates their time of day.
  std::string rows(const std::string& sql) {
    std::string out;
    if (onServer()) {
      PGresult* r = hostResult(sql);
      for (int i = 0; i < PQntuples(r); ++i) {
        for (int c = 0; c < PQnfields(r); ++c)
          out += (c ? "|" : "") + std::string(PQgetvalue(r, i, c));
        out += '\n';
      }
      PQclear(r);
      return out;
    }
    char* error = nullptr;
    auto each = [](void* o, int n, char** values, char**) {
      auto* s = static_cast<std::string*>(o);
      for (int i = 0; i < n; ++i) *s += (i ? "|" : "") + std::string(values[i] ? values[i] : "");
      *s += '\n';
      return 0;
    };
    if (sqlite3_exec(handle(), sql.c_str(), each, &out, &error) != SQLITE_OK) fail(error);
    return out;
  }
  long long count(const std::string& table) {
    return std::stoll(rows("SELECT COUNT(*) FROM " + table));
  }

  // Renames a table of the SQLite stand-in's spelling; on the server it
  // stays in its schema.
  void renameTable(const std::string& from, const std::string& to) {
    if (!onServer()) return exec("ALTER TABLE " + from + " RENAME TO " + to);
    const std::string target = testing_backend::serverSpelling(to);
    server_->exec("ALTER TABLE " + from + " RENAME TO " + target.substr(target.rfind('.') + 1));
  }

  // The server clock as SYSDATE gives it.
  void setServerClock(const QDateTime& now) {
    setSession("SYSDATE", now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString());
  }

  void setLogo(int company, const std::optional<std::string>& bytes) {
    if (onServer()) {
      const QByteArray hex = bytes ? QByteArray::fromStdString(*bytes).toHex() : QByteArray();
      exec("UPDATE ZEFRA_FIS__EMPRESA SET LOGOTIPO = " +
           (bytes ? "decode('" + hex.toStdString() + "', 'hex')" : std::string("NULL")) +
           " WHERE CODIGO_EMPRESA = " + std::to_string(company));
      return;
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(handle(),
                       "UPDATE ZEFRA_FIS__EMPRESA SET LOGOTIPO = ? WHERE CODIGO_EMPRESA = ?", -1,
                       &st, nullptr);
    if (bytes)
      sqlite3_bind_blob(st, 1, bytes->data(), static_cast<int>(bytes->size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 2, company);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) fail(nullptr);
  }

 private:
  // The database every test starts from, made once per process (password
  // hashing is slow on purpose).
  static QString templateFile() {
    static QTemporaryDir dir;
    static const QString path = [] {
      const QString file = dir.filePath(QStringLiteral("template.db"));
      erpdb::Connection c = erpdb::createDatabaseFile(file.toStdString());
      erpdb::createSchema(c.get());
      erpdb::setUserPassword(c.get(), kUser, kPassword);
      erpdb::setRolePassword(c.get(), "ZEFRA_USER", kRolePassword);
      run(c.get(),
          "INSERT INTO ZEFRA_FIS__EMPRESA(CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES "
          "(7, 'Comércio de Teste Ltda'), (8, 'Filial de Teste Ltda');"
          "INSERT INTO ZEFRA_FIS__FILIAL(ID_FILIAL, CODIGO_EMPRESA, CODIGO_EMPRESA_FILIAL, "
          "CODIGO_FILIAL) VALUES (1, 7, 8, 1);"
          "INSERT INTO ZEFRA__MENSAGEM_ERRO(CODIGO, MENSAGEM) VALUES "
          "('ORA-20999', 'A conta contábil não tem saldo.');");
      return file;
    }();
    return path;
  }

  void setSession(const std::string& name, const std::string& value) {
    if (!onServer()) return erpdb::setSessionValue(handle(), name, value);
    session_[name] = value;
    if (!host_) return;
    const char* params[] = {name.c_str(), value.c_str()};
    PGresult* r = PQexecParams(host_, "SELECT zefra.erpdb_define_sessao($1, $2)", 2, nullptr,
                               params, nullptr, nullptr, 0);
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
    const std::string error = ok ? "" : PQresultErrorMessage(r);
    PQclear(r);
    if (!ok) throw std::runtime_error(error);
  }

  // The host's connection to the server copy, made when first needed: the
  // ERP user holding the ERP role, with the session's company.
  PGconn* hostConnection() {
    if (!host_) host_ = server_->hostConnection(session_);
    return host_;
  }

  // The stand-in's names as the host's server session reaches them: the
  // shared tables in their schemas, the IN-list and the session values in
  // the session's own (the shared IN-list, "main." in SQLite, stays empty),
  // a package's routine in the package's schema, the row's address for
  // SQLite's insertion order.
  static std::string hostSpelling(std::string sql) {
    static const std::regex sharedIn(R"(\bmain\.ZEFRA__CLAUSULA_IN\b)", std::regex::icase);
    static const std::regex privateIn(R"(\bZEFRA__CLAUSULA_IN\b)", std::regex::icase);
    static const std::regex session(R"(\btemp\.ORA_SESSION\b)", std::regex::icase);
    static const std::regex rowid(R"(\browid\b)", std::regex::icase);
    static const std::regex routine(
        R"(\b(ZEFRA(?:_[A-Za-z]+)?)\.(PKG_[A-Za-z0-9_]+?)__([A-Za-z0-9_]+)\s*\()",
        std::regex::icase);
    sql = std::regex_replace(sql, sharedIn, "ZEFRA.CLAUSULA_IN");
    sql = std::regex_replace(sql, privateIn, "pg_temp.clausula_in");
    sql = std::regex_replace(sql, session, "pg_temp.ora_session");
    sql = std::regex_replace(sql, rowid, "ctid");
    sql = testing_backend::serverSpelling(sql);
    return std::regex_replace(sql, routine, "$1__$2.$3(");
  }

  PGresult* hostResult(const std::string& sql) {
    const std::string spelled = hostSpelling(sql);
    PGresult* r = PQexec(hostConnection(), spelled.c_str());
    const ExecStatusType s = PQresultStatus(r);
    if (s != PGRES_TUPLES_OK && s != PGRES_COMMAND_OK) {
      const std::string error = PQresultErrorMessage(r);
      PQclear(r);
      throw std::runtime_error(error + "in: " + spelled);
    }
    return r;
  }

  static void run(sqlite3* h, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) fail(error);
  }
  [[noreturn]] static void fail(char* error) {
    std::string message = error ? error : "statement failed";
    sqlite3_free(error);
    throw std::runtime_error(message);
  }

  QTemporaryDir dir_;
  std::string path_;
  erpdb::Connection connection_;
  std::unique_ptr<testing_backend::ServerCopy> server_;
  std::map<std::string, std::string> session_;
  PGconn* host_ = nullptr;
};

}  // namespace testing_erp
