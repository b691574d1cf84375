/*
 * Opens the ERP database, building a sample one first when the file is missing, and prepares the
 * session state that the accounting module works with. The constructor logs in; prepareForModule
 * then sets the company, which companyName and the posting demonstration read back through
 * GET_EMPRESA. Session work goes through the one connection in database_, partly as Oracle-style
 * SQL in db::Query and partly as plain SQLite statements in run(). The posting demonstration
 * brackets its changes in a savepoint, so a successful beginPostingFailure needs a matching
 * endPostingFailure.
 */
#include "erp_session.h"

#include <QFileInfo>

#include <cstdio>
#include <stdexcept>

#include "db/query.h"
#include "erpdb/database.h"
#include "erpdb/generator.h"
#include "erpdb/server.h"

#include <sqlite3.h>

namespace {

// Takes one or more statements separated by semicolons. sqlite3_exec stops at the first that
// fails, and the ones before it stay in effect unless a surrounding savepoint is rolled back.
void run(sqlite3* handle, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "statement failed";
    // The text has been copied by now, since this frees the buffer it came from; sqlite3_free
    // accepts null.
    sqlite3_free(error);
    throw std::runtime_error(message);
  }
}

// Doubles each single quote, so that it's becomes 'it''s'. The trigger below needs its message as
// a literal, because SQLite allows no bound parameters inside a trigger.
std::string sqlLiteral(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

void createSample(const db::DeploymentSettings& settings) {
  std::fprintf(stderr, "erp-host: creating the sample ERP database %s ...\n",
               settings.server.c_str());
  erpdb::GeneratorOptions options;
  options.user = settings.user;
  options.password = settings.password;
  // An empty role password leaves the generator's default in place.
  if (!settings.rolePassword.empty()) options.rolePassword = settings.rolePassword;
  // Built aside and moved in when complete: a start that fails halfway
  // leaves no broken file for the next one.
  erpdb::buildDatabaseFile(settings.server,
                           [&](sqlite3* connection) { erpdb::generate(connection, options); });
}

}  // namespace

ErpSession::ErpSession(const QString& path) {
  db::DeploymentSettings settings = db::DeploymentSettings::load();
  if (!path.isEmpty()) settings.server = path.toStdString();
  if (settings.server.empty()) settings.server = "erp-demo.db";
  if (settings.user.empty()) settings.user = "CONTABIL";
  if (settings.password.empty())
    throw std::runtime_error(
        "No password for the ERP user: set CONTABIL_DB_PASSWORD (and CONTABIL_ROLE_PASSWORD for "
        "the module's own login), in the environment or in the file named by CONTABIL_CONFIG.");
  // The file is built or checked before database_.open() below, so the login meets an ERP database
  // either way.
  if (!QFileInfo::exists(QString::fromStdString(settings.server)))
    createSample(settings);
  else
    erpdb::openDatabase(settings.server);  // says so when the file is no ERP database
  database_.setServerInstaller([](sqlite3* connection) { erpdb::installServer(connection); });
  database_.open(settings);
}

// The company is looked up before anything is written, so an unknown code throws while the
// session's company and parameter rows are still as they were.
void ErpSession::prepareForModule(int language, double company) {
  db::Query q(database_);
  q.setSql(
      std::string_view("SELECT COUNT(*) N FROM ZEFRA_FIS.EMPRESA WHERE CODIGO_EMPRESA = :empresa"));
  q.bindFloat("empresa", company);
  q.open();
  if (q.field(0).asInteger() == 0)
    throw std::runtime_error("There is no company " + db::Value(company).toString() +
                             " in the ERP database.");

  q.setSql(std::string_view("BEGIN ZEFRA.PKG_ZEFRA.SET_EMPRESA(:empresa); END;"));
  q.bindFloat("empresa", company);
  q.execSql();

  // In LIKE the asterisks are plain characters and only % is a wildcard, so this removes the names
  // that begin with *BDE*. Without it a second call would add a second set of rows.
  q.setSql(std::string_view("delete zefra.zefra_session where name like '*BDE*%'"));
  q.execSql();
  q.setSql(std::string_view(
      "insert into zefra.zefra_session (name, c_value, n_value) values (:name, :valor, :ordem)"));
  // Both values are stored as text, and n_value numbers the rows from 1: language 3 gives
  // ("*BDE*LANGUAGE", "3", 1), and the company row gets 2.
  const std::pair<const char*, std::string> rows[] = {
      {"*BDE*LANGUAGE", std::to_string(language)},
      {"*BDE*DEFAULT COMPANY", db::Value(company).toString()}};
  int order = 0;
  for (const auto& [name, value] : rows) {
    q.bindText("name", name);
    q.bindText("valor", value);
    q.bindInteger("ordem", ++order);
    q.execSql();
  }
}

// db::Query takes a non-const Database, hence the cast in a const method. When no row matches the
// session's company the result is an empty string.
QString ErpSession::companyName() const {
  db::Query q(const_cast<db::Database&>(database_));
  q.setSql(
      std::string_view("select RAZAO_SOCIAL from ZEFRA_FIS.EMPRESA where CODIGO_EMPRESA = "
                       "ZEFRA.PKG_ZEFRA.GET_EMPRESA"));
  q.open();
  return q.isEmpty() ? QString() : QString::fromStdString(q.field(0).asString());
}

// The savepoint is set outside the try block, so the catch, which rolls back to it, runs only when
// it exists.
void ErpSession::beginPostingFailure() {
  run(handle(), "SAVEPOINT erp_host_posting");
  try {
    db::Query q(database_);
    q.setSql(std::vector<std::string>{
        "select codigo_conta_contabil from zefra_fis.conta_contabil",
        " where zefra_fis.pkg_conta_contabil.possui_filhos(codigo_conta_contabil) = 0",
        "   and rownum <= 2"});
    q.open();
    if (q.recordCount() < 2)
      throw std::runtime_error("The ERP database has no accounts to post to.");
    const std::string debit = q.field(0).asString();
    q.next();
    const std::string credit = q.field(0).asString();
    q.close();
    // A debit of 100.00 against a credit of 99.00 leaves the entry 1.00 out of balance. IFNULL
    // makes the first id 1 when the table is empty.
    run(handle(),
        "INSERT INTO ZEFRA_FIS__LANCAMENTO_CONTABIL (ID_LANCAMENTO_CONTABIL, CODIGO_EMPRESA, DATA, "
        "DOCUMENTO) SELECT IFNULL(MAX(ID_LANCAMENTO_CONTABIL), 0) + 1, "
        "ZEFRA__PKG_ZEFRA__GET_EMPRESA(), '2025-06-30', 'DEMO 1' FROM "
        "ZEFRA_FIS__LANCAMENTO_CONTABIL;"
        "INSERT INTO ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL (ID_LANCAMENTO_CONTABIL, "
        "CODIGO_CONTA_CONTABIL, TIPO, VALOR) VALUES (last_insert_rowid(), " +
            debit + ", 'D', 100.00), (last_insert_rowid(), " + credit + ", 'C', 99.00);");
    q.setSql(std::string_view(
        "select zefra_fis.pkg_contabilizacao.ctb_online(zefra.pkg_zefra.get_empresa, "
        ":de, :ate) x from dual"));
    // Both ends of the period are the date of the entry inserted above, so the check covers that
    // day.
    q.bindText("de", "30/06/2025");
    q.bindText("ate", "30/06/2025");
    std::string failure;
    // Here the exception is the wanted outcome; its text is kept for the trigger.
    try {
      q.open();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    // A posting that succeeds leaves the text empty and is rejected here too, as is an error that
    // does not mention CTB_ONLINE.
    if (failure.find("CTB_ONLINE") == std::string::npos)
      throw std::runtime_error("The posting check did not fail: " + failure);
    // RAISE(ABORT) cancels only the inserting statement, so the savepoint and the entry stay in
    // place. A TEMP trigger exists for this connection alone and is not written to the database
    // file.
    run(handle(),
        "CREATE TEMP TRIGGER erp_host_posting BEFORE INSERT ON ZEFRA__CLAUSULA_IN "
        "BEGIN SELECT RAISE(ABORT, " +
            sqlLiteral(failure) + "); END;");
  } catch (...) {
    // Undone before rethrowing, so a caller owes endPostingFailure() only after this method has
    // returned normally.
    endPostingFailure();
    throw;
  }
}

// Expects the savepoint to be open still. ROLLBACK TO undoes the changes but keeps the savepoint,
// which RELEASE then removes. IF EXISTS covers a beginPostingFailure that failed before it created
// the trigger.
void ErpSession::endPostingFailure() {
  run(handle(), "DROP TRIGGER IF EXISTS temp.erp_host_posting");
  run(handle(), "ROLLBACK TO erp_host_posting");
  run(handle(), "RELEASE erp_host_posting");
}
