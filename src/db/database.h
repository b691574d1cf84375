#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "db/error.h"

struct sqlite3;
typedef struct pg_conn PGconn;

namespace db {

class Query;
struct Translation;
struct ConnectionState;
class PgConnection;

// Turns on a connection shared with the threads that read ahead for cursors
// (see Cursor): while a caller holds one, those threads wait before their
// next step, so the caller's short statements do not queue behind a read.
class ConnectionTurns {
 public:
  class Turn {
   public:
    explicit Turn(ConnectionTurns& t) : t_(t) { t_.enter(); }
    ~Turn() { t_.leave(); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    ConnectionTurns& t_;
  };
  // A reader, before each step: returns when no caller holds a turn.
  void awaitFree() {
    if (held_.load(std::memory_order_acquire) == 0) return;
    std::unique_lock<std::mutex> l(m_);
    cv_.wait(l, [&] { return held_.load(std::memory_order_acquire) == 0; });
  }

 private:
  void enter() { held_.fetch_add(1, std::memory_order_acq_rel); }
  void leave() {
    if (held_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    std::lock_guard<std::mutex> l(m_);
    cv_.notify_all();
  }
  std::atomic<int> held_{0};
  std::mutex m_;
  std::condition_variable cv_;
};

// How long a statement waits for another connection's write to end before
// it fails with a "busy" error that says so.
constexpr int kBusyWaitMs = 30000;

// What every connection the layer opens gets: the bounded busy wait above and
// the write-ahead log (set on a database file still in the older rollback
// journal mode, when it is writable).
void shareConnection(sqlite3* h);

// The login settings of a deployment, read from the environment variables
// CONTABIL_DB_SERVER (the database file, or a PostgreSQL server's URI
// "postgresql://[host][:port]/dbname[?host=/socket/folder]"), CONTABIL_DB_USER,
// CONTABIL_DB_PASSWORD and CONTABIL_ROLE_PASSWORD; when CONTABIL_CONFIG names
// a file of KEY=VALUE lines (same keys; '#' starts a comment line), the keys
// it holds take precedence over the environment. Values are never logged and
// never part of an error message.
//
// CONTABIL_REPORT_SERVER (optional) names a PostgreSQL read replica for the
// reports' reads, logged in to with the same user and password;
// CONTABIL_REPORT_MAX_LAG_SECONDS (default 30) is how far behind the primary
// it may be (see ReportReads).
struct DeploymentSettings {
  std::string server;
  std::string user;
  std::string password;
  std::string rolePassword;
  std::string reportServer;
  double reportMaxLagSeconds = 30;

  // Throws db::Error when CONTABIL_CONFIG names a file that cannot be read.
  static DeploymentSettings load();
};

// The connection object. A Database is closed when constructed; it opens
// either by adopting a host's open sqlite3 handle or libpq connection (adopt)
// or by logging in by itself from DeploymentSettings (open), which the first
// Query that needs the connection does implicitly.
//
// Two backends: a SQLite file (the embedded default) and a PostgreSQL
// server. On PostgreSQL the statements are translated for the server, the
// Oracle functions are the session's pg_temp functions, and the session
// table, DUAL and the IN-list are the session's temporary tables (see
// PgConnection); the server checks the password.
//
// On every connection it opens or adopts, the layer registers the SQL
// functions with Oracle's semantics (DECODE, NVL, TO_CHAR, exact SUM, ...),
// creates temp.ORA_SESSION(NAME TEXT PRIMARY KEY, VALUE) and makes sure a
// one-row DUAL exists. Functions the adopted connection already has from
// another copy of this layer are left in place, and what this copy
// registered is removed again on release, so the host's connection stays
// usable after this copy's code is unloaded.
//
// A Database with an alias is entered in a process-wide registry by which
// queries find it (the alias is matched without regard to case). Not
// copyable or movable: queries keep a pointer to it.
class ReportReads;

class Database {
 public:
  Database();
  explicit Database(std::string aliasName);
  ~Database();  // closes (or releases) the connection and every attached query
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::string& aliasName() const { return alias_; }
  void setAliasName(std::string aliasName);
  // The Database registered under the alias (case-insensitive), or nullptr.
  static Database* find(std::string_view aliasName);

  // The parameter list: lines "NAME=value". param() matches the name without
  // regard to case and gives "" when absent.
  std::vector<std::string>& params() { return params_; }
  const std::vector<std::string>& params() const { return params_; }
  void setParams(std::vector<std::string> lines) { params_ = std::move(lines); }
  std::string param(std::string_view name) const;

  // Logs in by itself: opens the database file DeploymentSettings::server
  // (read-write, never created), registers the layer's functions, runs the
  // server installer, checks the user and password through the database's
  // ORA_LOGIN(user, password) function when it has one, then runs the
  // after-connect handler. A PostgreSQL URI instead connects to the server
  // with the user and password, which the server checks, and prepares the
  // session. If any step fails the connection is closed again
  // and db::Error is raised. Does nothing when already connected.
  void open();
  // Same, with explicit settings instead of the deployment's.
  void open(const DeploymentSettings& settings);
  // Closes every attached query, then closes the own connection or releases
  // an adopted one. Does nothing when closed.
  void close();
  bool connected() const { return handle_ != nullptr || pg_ != nullptr; }
  // The connection is to a PostgreSQL server.
  bool postgres() const { return pg_ != nullptr; }

  // Takes a host's open connection (closing the current one first). The
  // host keeps ownership: release() or close() gives it back open. The
  // after-connect handler does not run; the session setup does.
  void adopt(sqlite3* handle);
  // The same for a host's open libpq connection; release() gives it back
  // through releasePostgres().
  void adopt(PGconn* connection);
  PGconn* releasePostgres();
  // Closes every attached query and hands the adopted handle back (nullptr
  // when none was adopted; an own connection is closed instead).
  sqlite3* release();
  bool adopted() const { return adopted_; }
  sqlite3* handle() const { return handle_; }
  // The database file was opened read-only (or cannot be written): a write
  // would fail, so callers can say so before they start one.
  bool readOnly();

  // Runs after a self-login (never after adopt); a throw fails the login.
  void setAfterConnect(std::function<void(Database&)> handler) {
    afterConnect_ = std::move(handler);
  }
  // Runs on every connection this Database obtains, adopted or opened by
  // itself (then after the after-connect handler): what the module's
  // statements need of the session whoever opened it, such as its number
  // settings. A throw fails the adopt or the login and leaves the Database
  // closed.
  void setSessionSetup(std::function<void(Database&)> handler) {
    sessionSetup_ = std::move(handler);
  }
  // Runs on every connection this Database opens by itself, after the
  // layer's functions are registered and before the login check: it installs
  // the ERP database's own functions (its stored packages).
  void setServerInstaller(std::function<void(sqlite3*)> installer) {
    serverInstaller_ = std::move(installer);
  }
  // The settings of the last self-login (empty after adopt).
  const DeploymentSettings& settings() const { return settings_; }

  // Runs SQL text (Oracle dialect, no parameters) on the connection, opening
  // it when needed. For set-up statements of hosts and tests.
  void execute(std::string_view sql);

  // --- used by Query ---
  // The connection, logging in by itself when closed.
  // (SQLite; nullptr on PostgreSQL.)
  sqlite3* connection();
  // The PostgreSQL connection, logging in by itself when closed; nullptr
  // when the connection is to a SQLite file.
  PgConnection* pgConnection();
  // Where a statement of the PostgreSQL form reads: the report connection
  // while a ReportReads scope uses it and the statement reads nothing of the
  // session's own (pg_temp) objects, else the connection itself.
  PgConnection* pgReadConnection(const Translation& t);
  ConnectionTurns& turns() { return *turns_; }
  const std::shared_ptr<ConnectionTurns>& sharedTurns() const { return turns_; }
  // Translation cache keyed by the exact text.
  std::shared_ptr<const Translation> translation(const std::string& oracleText);
  // Upper-case names of the columns declared DATE in the connection's tables
  // (main and temp), read again after any change of the schema; a new set
  // (a new pointer) each time it is read again.
  std::shared_ptr<const std::set<std::string, std::less<>>> dateColumns();
  void attach(Query* q);
  void detach(Query* q);

 private:
  friend class ReportReads;
  void closeQueries();
  void registerLayer();
  void unregisterLayer();

  std::string alias_;
  std::vector<std::string> params_;
  sqlite3* handle_ = nullptr;
  std::unique_ptr<PgConnection> pg_;
  std::unique_ptr<PgConnection> report_;  // the read replica, while a ReportReads uses it
  bool adopted_ = false;
  DeploymentSettings settings_;
  std::function<void(Database&)> afterConnect_;
  std::function<void(Database&)> sessionSetup_;
  std::function<void(sqlite3*)> serverInstaller_;
  std::vector<Query*> queries_;
  std::vector<std::pair<std::string, int>> registered_;  // functions to remove on release
  std::unique_ptr<ConnectionState> state_;
  std::shared_ptr<ConnectionTurns> turns_ = std::make_shared<ConnectionTurns>();
  std::map<std::string, std::shared_ptr<const Translation>, std::less<>> cache_;
  std::shared_ptr<const std::set<std::string, std::less<>>> dateColumns_;
  std::string dateColumnsVersion_;
};

// A transaction of the connection for a scope, rolled back when the scope
// ends without commit().
//  - Read: the statements of the scope all see the database as it was when
//    the transaction began (its snapshot is taken at once), while other users
//    go on writing; writes to the connection's own temporary tables may run
//    inside it.
//  - Write: waits (bounded, see kBusyWaitMs) until no other connection
//    writes, then holds the database's write lock until it ends, so what it
//    reads stays as read until it commits.
// On PostgreSQL, Read is a REPEATABLE READ, READ ONLY transaction (the
// session's temporary tables stay writable) and Write a transaction that
// first takes the layer's write lock (a transaction-level advisory lock,
// waited for as long as kBusyWaitMs), so Write transactions of every user
// of the layer run one after the other, as on SQLite.
// When the connection is already in a transaction (a host's, or a read that
// has not ended), the scope runs inside it: Read does nothing, Write keeps a
// savepoint, and commit() leaves the outer transaction open.
// The reads of one report run, on the deployment's report connection (a
// read replica) when there is one: for the scope, cursors and queries that
// fetch rows read there, in one REPEATABLE READ snapshot of the replica;
// everything that writes (the IN-lists, the numbering) and every statement
// that reads the session's own objects (the IN-list, the session values
// through the layer's pg_temp functions, DUAL, the ERP's packages, which
// read them) runs on the primary, where the session is. A standby can hold
// no temporary objects, so those statements cannot run there.
//
// When the replica cannot be reached, or lags the primary by more than the
// allowed seconds, every read of the scope goes to the primary and notice()
// says so, for the run to tell the user before it prints. Nothing happens
// on SQLite or without a report server. Scopes do not nest.
class ReportReads {
 public:
  explicit ReportReads(Database& database);
  ~ReportReads();
  ReportReads(const ReportReads&) = delete;
  ReportReads& operator=(const ReportReads&) = delete;

  bool onReplica() const { return onReplica_; }
  // Why the reads stay on the primary although a report server is set;
  // "" otherwise.
  const std::string& notice() const { return notice_; }
  // The replica's lag behind the primary in seconds when measured, else -1.
  double lagSeconds() const { return lag_; }

 private:
  Database& db_;
  bool onReplica_ = false;
  std::string notice_;
  double lag_ = -1;
};

class Transaction {
 public:
  enum class Kind { Read, Write };
  Transaction(Database& database, Kind kind);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Throws db::Error when the database refuses the commit; the transaction
  // is rolled back then. Does nothing once committed.
  void commit();

 private:
  void undo() noexcept;
  sqlite3* h_;
  PgConnection* pg_ = nullptr;
  bool outermost_ = false;
  bool open_ = false;
};

}  // namespace db
