// A small ERP database for the module's tests: a file with the ERP schema
// and stored functions, two companies (one the branch of the other), a user
// with a password, one known error message, and a host connection that has
// logged in and chosen its company.
#pragma once

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <optional>
#include <stdexcept>
#include <string>

#include "db/database.h"
#include "erpdb/database.h"
#include "erpdb/schema.h"
#include "erpdb/server.h"

namespace testing_erp {

inline constexpr int kCompany = 7;
inline constexpr int kBranchCompany = 8;
inline constexpr const char* kCompanyNameUpper = "COMÉRCIO DE TESTE LTDA";
inline constexpr const char* kUser = "CONTABIL";
inline constexpr const char* kPassword = "senha de teste";
inline constexpr const char* kRolePassword = "papel de teste";
inline constexpr const char* kErrorMessage = "ORA-20999: conta 1.01 sem saldo";
inline constexpr const char* kUserMessage = "A conta contábil não tem saldo.";

class ErpDatabase {
 public:
  ErpDatabase() : path_(dir_.filePath(QStringLiteral("erp.db")).toStdString()) {
    if (!QFile::copy(templateFile(), QString::fromStdString(path_)))
      throw std::runtime_error("cannot copy the test database");
    connection_ = erpdb::openDatabase(path_);
    // The host's own login and company, as the ERP leaves them in its session.
    erpdb::setSessionValue(handle(), "USER", kUser);
    erpdb::setSessionValue(handle(), "EMPRESA", std::to_string(kCompany));
  }

  sqlite3* handle() const { return connection_.get(); }
  // What the module needs to log in by itself to this database.
  db::DeploymentSettings settings() const { return {path_, kUser, kPassword, kRolePassword}; }

  void exec(const std::string& sql) { run(handle(), sql); }

  // The rows of a statement, a line each, values separated by '|' (null as
  // nothing).
  std::string rows(const std::string& sql) {
    std::string out;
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

  // The server clock as SYSDATE gives it.
  void setServerClock(const QDateTime& now) {
    erpdb::setSessionValue(handle(), "SYSDATE",
                           now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString());
  }

  void setLogo(int company, const std::optional<std::string>& bytes) {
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
};

}  // namespace testing_erp
