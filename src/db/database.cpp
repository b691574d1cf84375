/*
 * Holds the one connection a Database works on, either a SQLite file or a PostgreSQL server,
 * chosen by the form of the server setting, and the per-connection state built on it. Opening
 * connects, prepares the session and then runs the installed hooks; a failure in those later steps
 * goes through close(), so a failed open leaves the object closed. Most accessors reach the
 * connection through connection() or pgConnection(), which open it on demand. Closing detaches the
 * queries first, since their statements belong to the connection. Transaction and ReportReads are
 * scope objects on top: one brackets writes or a stable snapshot, the other sends suitable reads
 * to a second server while it lives.
 */
#include "db/database.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "db/dialect.h"
#include "db/names.h"
#include "db/oracle_functions.h"
#include "db/pg.h"
#include "db/query.h"
#include "db/statement.h"

namespace db {

namespace {

// Plain pointers, not owned, in order of registration. A static inside a function is built at its
// first use, so a Database constructed during program start-up finds the list ready.
std::vector<Database*>& registry() {
  static std::vector<Database*> r;
  return r;
}

// The carriage return is stripped only at the end: it is what std::getline leaves of a CRLF line
// ending.
std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

void shareConnection(sqlite3* h) {
  // Write-ahead log: readers never block the writer nor the writer the
  // readers. An older file is switched on its first read-write open; a file
  // opened read-only, or one another connection is using, stays as it is
  // (without waiting: a later open switches it).
  if (sqlite3_db_readonly(h, "main") == 0)
    sqlite3_exec(h, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  sqlite3_busy_timeout(h, kBusyWaitMs);
}

// Values come from the environment first and then from the file named by CONTABIL_CONFIG, so the
// file wins: with CONTABIL_DB_USER set to a and a file line "CONTABIL_DB_USER = b", the user is b.
// A line with nothing after the equals sign also counts, and empties the setting.
DeploymentSettings DeploymentSettings::load() {
  DeploymentSettings s;
  // Ties a setting's name to the member it fills, so the environment loop and the file loop share
  // one table; a new text setting needs one more entry there.
  struct Key {
    const char* name;
    std::string DeploymentSettings::*member;
  };
  const Key keys[] = {{"CONTABIL_DB_SERVER", &DeploymentSettings::server},
                      {"CONTABIL_DB_USER", &DeploymentSettings::user},
                      {"CONTABIL_DB_PASSWORD", &DeploymentSettings::password},
                      {"CONTABIL_ROLE_PASSWORD", &DeploymentSettings::rolePassword},
                      {"CONTABIL_REPORT_SERVER", &DeploymentSettings::reportServer}};
  // Kept as text until both sources are read, so only the value that wins is parsed and can raise
  // the error below.
  std::string maxLag;
  auto lagKey = [&](const std::string& name, const std::string& value) {
    if (name == "CONTABIL_REPORT_MAX_LAG_SECONDS") maxLag = value;
  };
  if (const char* v = std::getenv("CONTABIL_REPORT_MAX_LAG_SECONDS")) maxLag = v;
  for (const Key& k : keys)
    if (const char* v = std::getenv(k.name)) s.*k.member = v;
  const char* config = std::getenv("CONTABIL_CONFIG");
  if (config && *config) {
    std::ifstream in(config);
    if (!in) throw Error("Cannot read the configuration file named by CONTABIL_CONFIG");
    std::string line;
    while (std::getline(in, line)) {
      std::string t = trim(line);
      if (t.empty() || t[0] == '#') continue;
      // Splits at the first equals sign, so a value may contain more of them: "A=b=c" gives name A
      // and value "b=c". Lines without one are ignored.
      std::size_t eq = t.find('=');
      if (eq == std::string::npos) continue;
      std::string name = trim(std::string_view(t).substr(0, eq));
      for (const Key& k : keys)
        if (name == k.name) s.*k.member = trim(std::string_view(t).substr(eq + 1));
      lagKey(name, trim(std::string_view(t).substr(eq + 1)));
    }
    // A directory opens but does not read: that is not an empty file.
    if (in.bad()) throw Error("Cannot read the configuration file named by CONTABIL_CONFIG");
  }
  if (!maxLag.empty()) {
    char* end = nullptr;
    const double v = std::strtod(maxLag.c_str(), &end);
    // Rejects text with no number, trailing characters and negative values: "30" passes, "30s"
    // stops at the s. Written as !(v >= 0) so that NaN, which fails every comparison, is refused
    // too.
    if (end == maxLag.c_str() || *end || !(v >= 0))
      throw Error("CONTABIL_REPORT_MAX_LAG_SECONDS is not a number of seconds");
    s.reportMaxLagSeconds = v;
  }
  return s;
}

Database::Database() = default;

Database::Database(std::string aliasName) {
  setAliasName(std::move(aliasName));
}

Database::~Database() {
  close();
  auto& r = registry();
  r.erase(std::remove(r.begin(), r.end(), this), r.end());
  for (Query* q : queries_) q->forgetDatabase();
}

// Setting an alias again moves the database to the end of the registry, which makes it the one
// find() meets first. An empty alias leaves it unregistered.
void Database::setAliasName(std::string aliasName) {
  auto& r = registry();
  r.erase(std::remove(r.begin(), r.end(), this), r.end());
  alias_ = std::move(aliasName);
  if (!alias_.empty()) r.push_back(this);
}

Database* Database::find(std::string_view aliasName) {
  auto& r = registry();
  // The most recent registration wins, so a test's own database shadows an
  // older one of the same alias.
  for (auto it = r.rbegin(); it != r.rend(); ++it)
    if (equalNoCase((*it)->alias_, aliasName)) return *it;
  return nullptr;
}

// The first line with the name wins. The name is compared trimmed and without regard to case, but
// the value is returned as written, so "Foo = x" asked for as "foo" gives " x". A missing name and
// an empty value both give an empty string.
std::string Database::param(std::string_view name) const {
  for (const std::string& line : params_) {
    std::size_t eq = line.find('=');
    if (eq != std::string::npos && equalNoCase(trim(std::string_view(line).substr(0, eq)), name))
      return line.substr(eq + 1);
  }
  return {};
}

void Database::open() {
  if (connected()) return;
  open(DeploymentSettings::load());
}

void Database::open(const DeploymentSettings& settings) {
  if (connected()) return;
  if (settings.server.empty())
    throw Error("No database configured: set CONTABIL_DB_SERVER or CONTABIL_CONFIG");
  // Texts translated while closed were translated for SQLite.
  cache_.clear();
  if (isPostgresUri(settings.server)) {
    pg_ = PgConnection::open(settings);
    adopted_ = false;
    settings_ = settings;
    try {
      pg_->prepareSession();
      if (afterConnect_) afterConnect_(*this);
      if (sessionSetup_) sessionSetup_(*this);
    } catch (...) {
      close();
      throw;
    }
    return;
  }
  sqlite3* h = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database. SQLite can
  // return a handle even when opening fails; it carries the message and still has to be closed.
  int rc = sqlite3_open_v2(settings.server.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = h ? sqlite3_errmsg(h) : "out of memory";
    sqlite3_close(h);
    throw Error("Cannot open the database: " + msg, rc);
  }
  // SQLite opens any file; only the first read finds out what it holds.
  rc = sqlite3_exec(h, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
  // The mask reduces an extended result code to its primary one. Other errors of this probe do not
  // stop the opening here.
  if ((rc & 0xff) == SQLITE_NOTADB) {
    sqlite3_close(h);
    throw Error("Cannot open the database: " + settings.server + " is not a database", rc);
  }
  shareConnection(h);
  handle_ = h;
  adopted_ = false;
  // Must precede registerLayer(), which takes the login user from settings_.
  settings_ = settings;
  try {
    registerLayer();
    if (serverInstaller_) serverInstaller_(h);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, "SELECT ORA_LOGIN(?1, ?2)", -1, &st, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st, 1, settings.user.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, settings.password.c_str(), -1, SQLITE_TRANSIENT);
      int step = sqlite3_step(st);
      bool ok = step == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL &&
                sqlite3_column_double(st, 0) != 0;
      // The message and code are read before the statement is finalized, while they still describe
      // the step. A row holding null or 0 leaves the message empty, which the test below takes as
      // a refusal.
      const std::string why = step == SQLITE_ROW ? "" : sqlite3_errmsg(h);
      const int code = sqlite3_extended_errcode(h);
      sqlite3_finalize(st);
      // Only a refusal is about the user's name or password; any other
      // failure (a file that is no database of the kind the login reads)
      // says what it is.
      if (!ok && (why.empty() || why.rfind("ORA-01017", 0) == 0))
        throw Error("Login refused: wrong user name or password" + (why.empty() ? "" : ": " + why));
      if (!ok) throw Error(why, code);
    }
    if (afterConnect_) afterConnect_(*this);
    if (sessionSetup_) sessionSetup_(*this);
  } catch (...) {
    close();
    throw;
  }
}

// The state is created first because the registered functions receive a pointer to it. What
// registration returns is kept so that close() can unregister it from an adopted connection.
void Database::registerLayer() {
  state_ = std::make_unique<ConnectionState>(handle_);
  if (!adopted_) state_->loginUser = settings_.user;
  registered_ = registerOracleFunctions(handle_, state_.get(), adopted_);
  prepareSession(handle_);
}

void Database::closeQueries() {
  for (Query* q : queries_) q->detachFromDatabase();
}

// Does nothing when already closed, so the destructor, adopt() and the error paths can call it
// freely. The translation cache goes too, as its texts fit only one kind of server.
void Database::close() {
  if (pg_) {
    closeQueries();
    report_.reset();
    pg_.reset();
    cache_.clear();
    adopted_ = false;
    settings_ = {};
    return;
  }
  if (!handle_) return;
  closeQueries();
  cache_.clear();
  // An adopted connection outlives this object, so its functions are removed before the state they
  // point to is destroyed.
  if (adopted_) unregisterOracleFunctions(handle_, registered_);
  // The session look-up is a statement of the connection: finalize it first.
  state_.reset();
  if (!adopted_) sqlite3_close_v2(handle_);
  registered_.clear();
  dateColumns_.reset();
  handle_ = nullptr;
  adopted_ = false;
  settings_ = {};
}

// The caller's connection is borrowed: close() leaves it open, also when the set-up here fails. Of
// the two hooks only sessionSetup_ runs; afterConnect_ is for connections opened here.
void Database::adopt(sqlite3* handle) {
  close();
  if (!handle) throw Error("No connection handle to adopt");
  handle_ = handle;
  adopted_ = true;
  try {
    registerLayer();
    if (sessionSetup_) sessionSetup_(*this);
  } catch (...) {
    close();
    throw;
  }
}

// The handle is copied before close() clears it. Only an adopted handle is handed back; a
// connection opened here is closed and the result is null.
sqlite3* Database::release() {
  sqlite3* h = adopted_ ? handle_ : nullptr;
  close();
  return h;
}

void Database::adopt(PGconn* connection) {
  close();
  if (!connection) throw Error("No connection handle to adopt");
  if (PQstatus(connection) != CONNECTION_OK) throw Error("The connection to adopt is not open");
  cache_.clear();
  pg_ = std::make_unique<PgConnection>(connection, false);
  adopted_ = true;
  try {
    pg_->prepareSession();
    if (sessionSetup_) sessionSetup_(*this);
  } catch (...) {
    close();
    throw;
  }
}

PGconn* Database::releasePostgres() {
  PGconn* c = adopted_ && pg_ ? pg_->handle() : nullptr;
  close();
  return c;
}

// Opens on demand and returns null on SQLite, which is how callers tell the two kinds of server
// apart.
PgConnection* Database::pgConnection() {
  if (!connected()) open();
  return pg_.get();
}

// A text that translates into several statements stays on the main server, as does everything
// while no ReportReads is active.
PgConnection* Database::pgReadConnection(const Translation& t) {
  PgConnection* pg = pgConnection();
  if (report_ && t.statements.size() == 1 && t.statements.front().replicaSafe) return report_.get();
  return pg;
}

// Does nothing on SQLite, without a report server, or inside another ReportReads; onReplica_ then
// stays false, so the inner object's destructor leaves the outer one's connection alone. Trouble
// with the replica raises no error: it leaves a notice, and reads stay on the main server.
ReportReads::ReportReads(Database& database) : db_(database) {
  if (!db_.pgConnection() || db_.settings().reportServer.empty() || db_.report_) return;
  const DeploymentSettings& s = db_.settings();
  DeploymentSettings replica = s;
  replica.server = s.reportServer;
  std::unique_ptr<PgConnection> c;
  try {
    c = PgConnection::open(replica);
    // Caught up (all it received is replayed) is no lag, however long the
    // primary has been idle; otherwise the age of the last replayed commit.
    PgResult r = c->run(
        "SELECT CASE WHEN NOT pg_is_in_recovery() THEN 0 "
        "WHEN pg_last_wal_receive_lsn() = pg_last_wal_replay_lsn() THEN 0 "
        "ELSE coalesce(extract(epoch FROM now() - pg_last_xact_replay_timestamp()), 1e9) END",
        {});
    lag_ = std::strtod(PQgetvalue(r.get(), 0, 0), nullptr);
  } catch (const Error& e) {
    notice_ = std::string("O servidor de relatórios não respondeu (") + e.what() +
              "); o relatório lê do servidor principal.";
    return;
  }
  // A lag equal to the limit is still accepted: with a maximum of 30, 30 s reads the replica and
  // 45 s does not. The query's 1e9 stands in when no replayed commit has a time, so it exceeds any
  // ordinary limit.
  if (lag_ > s.reportMaxLagSeconds) {
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "O servidor de relatórios está %.0f s atrás do principal (máximo %.0f s); o "
                  "relatório lê do servidor principal.",
                  lag_, s.reportMaxLagSeconds);
    notice_ = buf;
    return;
  }
  try {
    // REPEATABLE READ fixes its snapshot at the first query, so the SELECT 1 pins it here and the
    // reads that follow agree with each other.
    c->exec(
        "SET DateStyle = 'ISO, DMY'; BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY; SELECT 1");
  } catch (const Error& e) {
    notice_ = std::string("O servidor de relatórios não respondeu (") + e.what() +
              "); o relatório lê do servidor principal.";
    return;
  }
  // Handed over last: from here on pgReadConnection() routes reads to it.
  db_.report_ = std::move(c);
  onReplica_ = true;
}

ReportReads::~ReportReads() {
  if (!onReplica_) return;
  // Cursors still reading there let go of it first.
  for (Query* q : db_.queries_) q->closeCursorsOn(db_.report_.get());
  db_.report_.reset();
}

void Database::execute(std::string_view sql) {
  Query q(*this);
  q.setSql(sql);
  q.execSql();
}

bool Database::readOnly() {
  if (PgConnection* pg = pgConnection()) return pg->readOnly();
  return sqlite3_db_readonly(connection(), "main") == 1;
}

sqlite3* Database::connection() {
  if (!connected()) open();
  return handle_;
}

// Keyed by the exact text. The shared pointer keeps a translation valid for its holders after the
// cache drops it.
std::shared_ptr<const Translation> Database::translation(const std::string& oracleText) {
  auto it = cache_.find(oracleText);
  if (it != cache_.end()) return it->second;
  auto t = std::make_shared<const Translation>(
      translate(oracleText, pg_ ? Target::PostgreSQL : Target::SQLite));
  // A full cache is emptied whole: the 1025th distinct text leaves only itself cached.
  if (cache_.size() >= 1024) cache_.clear();
  cache_.emplace(oracleText, t);
  return t;
}

// Upper-case names of the columns declared DATE in any main or temp table, without the table's
// name. The set is rebuilt only when the schema changes; a rebuild makes a new set, so holders of
// the earlier one are not disturbed.
std::shared_ptr<const std::set<std::string, std::less<>>> Database::dateColumns() {
  // The server types a text it compares with a DATE column itself (in the
  // session's day/month/year order).
  if (pgConnection()) {
    if (!dateColumns_) dateColumns_ = std::make_shared<std::set<std::string, std::less<>>>();
    return dateColumns_;
  }
  sqlite3* h = connection();
  // Returns the first column of all rows, each ended by a newline, with null as an empty line.
  auto one = [h](const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) != SQLITE_OK) throw lastError(h);
    std::string rows;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      rows += t ? reinterpret_cast<const char*>(t) : "";
      rows += '\n';
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) throw lastError(h);
    return rows;
  };
  // SQLite changes schema_version with the schema, and the temp schema has its own counter.
  // Versions 12 and 3 give "12\n3\n", so a change in either makes the texts differ.
  const std::string version = one("PRAGMA main.schema_version") + one("PRAGMA temp.schema_version");
  if (dateColumns_ && version == dateColumnsVersion_) return dateColumns_;
  const std::string names = one(
      "SELECT DISTINCT upper(c.name) FROM (SELECT name, 'main' AS db FROM sqlite_schema "
      "WHERE type = 'table' UNION ALL SELECT name, 'temp' FROM sqlite_temp_schema "
      "WHERE type = 'table') t, pragma_table_info(t.name, t.db) c WHERE upper(c.type) = 'DATE'");
  auto set = std::make_shared<std::set<std::string, std::less<>>>();
  std::size_t at = 0;
  for (std::size_t nl; (nl = names.find('\n', at)) != std::string::npos; at = nl + 1)
    set->insert(names.substr(at, nl - at));
  dateColumns_ = std::move(set);
  dateColumnsVersion_ = version;
  return dateColumns_;
}

void Database::attach(Query* q) {
  if (std::find(queries_.begin(), queries_.end(), q) == queries_.end()) queries_.push_back(q);
}

void Database::detach(Query* q) {
  queries_.erase(std::remove(queries_.begin(), queries_.end(), q), queries_.end());
}

namespace {

// The lock spans both the statement and the error look-up, so the message read belongs to this
// statement and not to another thread's use of the connection.
void run(sqlite3* h, const char* sql) {
  const ConnectionLock held(h);
  if (sqlite3_exec(h, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw lastError(h);
}

}  // namespace

// One of h_ and pg_ is null, according to the server. Inside a running transaction a Read simply
// joins it: open_ stays false, so commit() and the destructor do nothing. A nested Write becomes a
// savepoint, which can be undone without ending the outer transaction.
Transaction::Transaction(Database& database, Kind kind)
    : h_(database.connection()), pg_(database.pgConnection()) {
  if (pg_) {
    outermost_ = !pg_->inTransaction();
    if (!outermost_ && kind == Kind::Read) return;
    if (!outermost_) {
      pg_->exec("SAVEPOINT ora_transaction");
    } else if (kind == Kind::Write) {
      pg_->exec("BEGIN ISOLATION LEVEL READ COMMITTED");
      open_ = true;
      try {
        // The advisory lock lets one such write transaction run at a time and is released when the
        // transaction ends. SET LOCAL limits the wait, for this transaction only.
        pg_->exec("SET LOCAL lock_timeout = '" + std::to_string(kBusyWaitMs) +
                  "ms'; SELECT pg_advisory_xact_lock(hashtext('contabil: write'))");
      } catch (const Error& e) {
        // The destructor does not run when a constructor throws, so the transaction just begun has
        // to be ended here.
        undo();
        throw Error(std::string("The database stayed busy: waited ") +
                    std::to_string(kBusyWaitMs / 1000) + " s for another user's write to end (" +
                    e.what() + ")");
      }
    } else {
      // The snapshot is taken at the first statement: take it now.
      pg_->exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY; SELECT 1");
    }
    open_ = true;
    return;
  }
  outermost_ = sqlite3_get_autocommit(h_) != 0;
  if (!outermost_ && kind == Kind::Read) return;
  if (!outermost_) {
    run(h_, "SAVEPOINT ora_transaction");
  } else if (kind == Kind::Write) {
    // Takes the write lock at once, so waiting for another writer happens here and not at the
    // first change, after reads have already been made.
    run(h_, "BEGIN IMMEDIATE");
  } else {
    run(h_, "BEGIN");
    open_ = true;
    // A deferred transaction takes its snapshot at its first read: take it now.
    try {
      run(h_, "SELECT COUNT(*) FROM sqlite_schema");
    } catch (...) {
      undo();
      throw;
    }
  }
  open_ = true;
}

Transaction::~Transaction() {
  if (open_) undo();
}

// After a failure the work is rolled back and the error thrown, so the transaction is finished
// either way. Releasing a savepoint only merges its changes into the outer transaction, whose own
// commit still decides.
void Transaction::commit() {
  if (!open_) return;
  if (pg_) {
    // A failed transaction's COMMIT answers ROLLBACK without an error.
    if (pg_->failedTransaction()) {
      undo();
      throw Error("The transaction failed and was rolled back");
    }
    try {
      pg_->exec(outermost_ ? "COMMIT" : "RELEASE ora_transaction");
    } catch (...) {
      undo();
      throw;
    }
    open_ = false;
    return;
  }
  const char* sql = outermost_ ? "COMMIT" : "RELEASE ora_transaction";
  const ConnectionLock held(h_);
  if (sqlite3_exec(h_, sql, nullptr, nullptr, nullptr) == SQLITE_OK) {
    open_ = false;
    return;
  }
  // Copied before undo(), whose statements replace the connection's last error.
  Error e = lastError(h_);
  undo();
  throw e;
}

void Transaction::undo() noexcept {
  open_ = false;
  if (pg_) {
    try {
      if (outermost_) {
        if (pg_->inTransaction()) pg_->exec("ROLLBACK");
      } else {
        // ROLLBACK TO keeps the savepoint itself, so RELEASE must follow to remove it. Nested
        // levels can share the name because it refers to the most recent one.
        pg_->exec("ROLLBACK TO ora_transaction; RELEASE ora_transaction");
      }
    } catch (const Error&) {
      // The connection is gone or broken: nothing is left to undo.
    }
    return;
  }
  const ConnectionLock held(h_);
  if (outermost_) {
    // Some errors make SQLite roll back by itself; autocommit is then on again and there is
    // nothing left to roll back.
    if (!sqlite3_get_autocommit(h_)) sqlite3_exec(h_, "ROLLBACK", nullptr, nullptr, nullptr);
  } else {
    sqlite3_exec(h_, "ROLLBACK TO ora_transaction", nullptr, nullptr, nullptr);
    sqlite3_exec(h_, "RELEASE ora_transaction", nullptr, nullptr, nullptr);
  }
}

}  // namespace db
