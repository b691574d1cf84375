// Many users on one database: rounds of six report runs at once (journals,
// an entries listing, a ledger, two numbered books), each its own
// contabil-report process, while a writer posts and deletes entries. Every
// export must equal the same request run alone on one of the states the
// writer left (a run reads one snapshot); the numbered books must never share
// a page (their write-backs are reservations).
//
//   load_test [--rounds N] [--items N] [--dir DIR] [--report PATH]
//             [--server ADMIN_URI]
//
// The database is a SQLite file, or with CONTABIL_TEST_BACKEND=postgresql
// (or --server) a database of its own on the PostgreSQL cluster whose
// administrator URI CONTABIL_TEST_PG (or --server) gives, the password from
// libpq's PGPASSFILE; that database is dropped however the run ends.
//
// Last line: rounds=… runs=… wrong_outputs=… failed_runs=…
// numbering_conflicts=… overlapping_pages=… backend=…; exit status 0 when no
// output was wrong, no page was printed twice and every failed run was a
// numbering conflict reported as such.
#include <fcntl.h>
#include <libpq-fe.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "erpdb/database.h"
#include "erpdb/generator.h"
#include "erpdb/pg.h"
#include "erpdb/sqlite_util.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using erpdb::pgUriWith;

const char* const kUser = "CONTABIL";
// The test cluster's one password of CONTABIL (tests/support/server_copy.h).
const char* const kPassword = "senha de teste";

struct Args {
  int rounds = 50;
  long long items = 200000;
  std::string dir;
  std::string report = CONTABIL_REPORT;
  std::string server;  // the cluster's administrator URI; empty: SQLite
};

struct Finished {
  int status = -1;
  std::string err;
};

// The report processes running now, for an interrupted run to stop.
std::mutex gRunningMutex;
std::set<pid_t> gRunning;

// Runs contabil-report with `args` against `database`; waits for it.
Finished runReport(const Args& a, const std::string& database, std::vector<std::string> args,
                   const std::string& errFile) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "CONTABIL_", 9) != 0) env.emplace_back(*e);
  env.push_back("CONTABIL_DB_SERVER=" + database);
  env.push_back(std::string("CONTABIL_DB_USER=") + kUser);
  env.push_back(std::string("CONTABIL_DB_PASSWORD=") + kPassword);
  env.push_back(std::string("CONTABIL_ROLE_PASSWORD=") + kPassword);
  env.push_back("QT_QPA_PLATFORM=offscreen");
  args.insert(args.begin(), a.report);
  args.push_back("--quiet");
  std::vector<char*> argv, envp;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // This process blocks the stop signals for its signal thread; the report
  // must not inherit that.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  Finished f;
  {
    std::lock_guard<std::mutex> lock(gRunningMutex);
    const int rc = posix_spawn(&pid, a.report.c_str(), &fa, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) throw std::runtime_error("cannot start " + a.report);
    gRunning.insert(pid);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  {
    std::lock_guard<std::mutex> lock(gRunningMutex);
    gRunning.erase(pid);
  }
  f.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  std::ifstream in(errFile);
  f.err.assign(std::istreambuf_iterator<char>(in), {});
  return f;
}

std::string slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "(missing)";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int pdfPages(const std::string& bytes) {
  int n = 0;
  for (const char* k : {"/Type /Page ", "/Type /Page>"})
    for (size_t at = bytes.find(k); at != std::string::npos; at = bytes.find(k, at + 1)) ++n;
  return n;
}

// The writer's change of one commit: posts entry `post`, a copy of entry
// `model` with its items, and deletes entry `drop` (0: none) with its items.
struct Change {
  long long model = 0;
  long long post = 0;
  long long drop = 0;
};

// The database under load as the ERP's writer sees it, on one backend. The
// writer's statements are the same on both; only the spelling of table names
// and how a state is kept for the runs alone differ.
class Store {
 public:
  virtual ~Store() = default;
  virtual const char* backend() const = 0;
  // What the report runs connect to (CONTABIL_DB_SERVER).
  virtual std::string reportDatabase() const = 0;
  // The table ZEFRA_FIS.`name` as this backend names it.
  virtual std::string table(const std::string& name) const = 0;
  virtual long long scalar(const std::string& sql) = 0;
  // Runs `sql` as one transaction of the writer's own.
  virtual void transaction(const std::vector<std::string>& sql) = 0;
  // The states a round's runs may see: the one at its start, then one after
  // each of the writer's commits (`afterCommit`). `stateDatabase(s)` is what
  // a request runs alone on to see state `s`.
  virtual void beginRound(const std::string& dir) = 0;
  virtual void afterCommit(const Change& c) = 0;
  virtual std::string stateDatabase(size_t s) = 0;
  virtual size_t states() const = 0;
  virtual void endRound() = 0;
};

// The statements of change `c`, or with `undo` of its reverse.
std::vector<std::string> changeSql(const Store& store, const Change& c, bool undo = false) {
  const std::string entries = store.table("LANCAMENTO_CONTABIL");
  const std::string items = store.table("ITEM_LANCAMENTO_CONTABIL");
  const auto post = [&](long long id) {
    const std::string i = std::to_string(id), m = std::to_string(c.model);
    return std::vector<std::string>{
        "INSERT INTO " + entries +
            " (ID_LANCAMENTO_CONTABIL, CODIGO_EMPRESA, DATA, SEQUENCIAL_DIA, ORIGEM, "
            "ID_HISTORICO, DOCUMENTO, COMPLEMENTO, ID_INTEGRACAO_CONTABIL, DATA_CRIACAO, "
            "USUARIO_CRIACAO, DATA_ALTERACAO, USUARIO_ALTERACAO) SELECT " +
            i +
            ", CODIGO_EMPRESA, DATA, SEQUENCIAL_DIA + 100000, ORIGEM, ID_HISTORICO, 'CARGA', "
            "COMPLEMENTO, NULL, DATA_CRIACAO, USUARIO_CRIACAO, NULL, NULL FROM " +
            entries + " WHERE ID_LANCAMENTO_CONTABIL = " + m,
        "INSERT INTO " + items +
            " (ID_LANCAMENTO_CONTABIL, CODIGO_CONTA_CONTABIL, ID_FILIAL, TIPO, VALOR, "
            "CODIGO_OBJETO_CUSTO, ORIGEM_ANALITICA, CODIGO_ANALITICO, COMPLEMENTO) SELECT " +
            i +
            ", CODIGO_CONTA_CONTABIL, ID_FILIAL, TIPO, VALOR + 1, CODIGO_OBJETO_CUSTO, "
            "ORIGEM_ANALITICA, CODIGO_ANALITICO, COMPLEMENTO FROM " +
            items + " WHERE ID_LANCAMENTO_CONTABIL = " + m + " ORDER BY ID_ITEM_LANCAMENTO"};
  };
  // The entry's items go with it (the stand-in's trigger).
  const auto drop = [&](long long id) {
    return "DELETE FROM " + entries + " WHERE ID_LANCAMENTO_CONTABIL = " + std::to_string(id);
  };
  if (undo) {
    std::vector<std::string> sql{drop(c.post)};
    // Every posted entry is the same copy: posting it again restores it.
    if (c.drop)
      for (std::string& s : post(c.drop)) sql.push_back(std::move(s));
    return sql;
  }
  std::vector<std::string> sql = post(c.post);
  if (c.drop) sql.push_back(drop(c.drop));
  return sql;
}

class SqliteStore : public Store {
 public:
  SqliteStore(const std::string& dir, long long items) : file_(dir + "/erp.db") {
    if (!fs::exists(file_)) {
      erpdb::GeneratorOptions o;
      o.items = items;
      o.user = kUser;
      o.password = kPassword;
      o.rolePassword = kPassword;
      erpdb::buildDatabaseFile(file_, [&](sqlite3* h) { erpdb::generate(h, o); });
    }
    db_ = erpdb::openDatabase(file_);
  }
  const char* backend() const override { return "sqlite"; }
  std::string reportDatabase() const override { return file_; }
  std::string table(const std::string& name) const override { return "ZEFRA_FIS__" + name; }
  long long scalar(const std::string& sql) override {
    erpdb::Stmt st(db_.get(), std::string_view(sql));
    return st.step() ? st.int64(0) : 0;
  }
  void transaction(const std::vector<std::string>& sql) override {
    exec("BEGIN IMMEDIATE");
    try {
      for (const std::string& s : sql) exec(s);
      exec("COMMIT");
    } catch (...) {
      sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }
  // A state is a copy of the file as the writer left it.
  void beginRound(const std::string& dir) override {
    dir_ = dir;
    keep();
  }
  void afterCommit(const Change&) override { keep(); }
  std::string stateDatabase(size_t s) override { return states_.at(s); }
  size_t states() const override { return states_.size(); }
  void endRound() override {
    for (const std::string& s : states_) fs::remove(s);
    states_.clear();
  }

 private:
  void exec(const std::string& sql) { erpdb::exec(db_.get(), sql.c_str()); }
  void keep() {
    const std::string s = dir_ + "/state-" + std::to_string(states_.size()) + ".db";
    fs::remove(s);
    exec("VACUUM INTO '" + s + "'");
    states_.push_back(s);
  }

  std::string file_, dir_;
  erpdb::Connection db_;
  std::vector<std::string> states_;
};

// One libpq connection with the few calls the writer needs.
class Pq {
 public:
  // With a password, it goes to libpq apart from the URI.
  explicit Pq(const std::string& uri, const std::string& password = "") {
    const char* keys[] = {"dbname", password.empty() ? nullptr : "password", nullptr};
    const char* values[] = {uri.c_str(), password.c_str(), nullptr};
    c_ = PQconnectdbParams(keys, values, 1);
    if (PQstatus(c_) != CONNECTION_OK) {
      const std::string why = trimmed(PQerrorMessage(c_));
      PQfinish(c_);
      c_ = nullptr;
      throw std::runtime_error("cannot connect to " + uri + ": " + why);
    }
    // "does not exist, skipping" and the like say nothing to the reader.
    PQsetNoticeProcessor(
        c_, [](void*, const char*) {}, nullptr);
  }
  ~Pq() {
    if (c_) PQfinish(c_);
  }
  Pq(const Pq&) = delete;
  Pq& operator=(const Pq&) = delete;

  // The first column of the first row ("" when none or NULL).
  std::string run(const std::string& sql, const std::vector<std::string>& params = {}) {
    std::vector<const char*> values;
    for (const std::string& p : params) values.push_back(p.c_str());
    PGresult* r = params.empty() ? PQexec(c_, sql.c_str())
                                 : PQexecParams(c_, sql.c_str(), static_cast<int>(values.size()),
                                                nullptr, values.data(), nullptr, nullptr, 0);
    const ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
      const std::string why = trimmed(PQresultErrorMessage(r));
      PQclear(r);
      throw std::runtime_error(why + " in: " + sql);
    }
    std::string v;
    if (st == PGRES_TUPLES_OK && PQntuples(r) > 0 && !PQgetisnull(r, 0, 0)) v = PQgetvalue(r, 0, 0);
    PQclear(r);
    return v;
  }
  void transaction(const std::vector<std::string>& sql) {
    run("BEGIN");
    try {
      for (const std::string& s : sql) run(s);
      run("COMMIT");
    } catch (...) {
      PQclear(PQexec(c_, "ROLLBACK"));
      throw;
    }
  }

 private:
  static std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }
  PGconn* c_;
};

// `uri` without a user parameter: the report runs log in with the user of
// their settings.
std::string withoutUser(const std::string& uri) {
  const size_t q = uri.find('?');
  if (q == std::string::npos) return uri;
  std::string out = uri.substr(0, q), sep = "?";
  std::stringstream params(uri.substr(q + 1));
  for (std::string p; std::getline(params, p, '&');)
    if (p.rfind("user=", 0) != 0) out += sep + p, sep = "&";
  return out;
}

// A database of its own on the cluster, made by the stand-in with the same
// rows as the SQLite file. The writer logs in as the administrator. A state
// is kept as the changes since the round's start: a copy of the database
// made then (when no run is connected) is brought to the state asked for by
// making or undoing the writer's changes, each one transaction.
class PgStore : public Store {
 public:
  explicit PgStore(const std::string& adminUri) : admin_(adminUri) {
    std::random_device rd;
    name_ = "contabil_load_" + std::to_string(::getpid()) + "_" + std::to_string(rd() % 1000000);
    copy_ = name_ + "_state";
  }
  ~PgStore() override { dispose(); }

  // Makes the sample database; a cluster out of reach fails here.
  void create(long long items) {
    {
      Pq probe(pgUriWith(admin_, "postgres"));
      probe.run("SELECT 1");
    }
    erpdb::GeneratorOptions o;
    o.items = items;
    o.user = kUser;
    o.password = kPassword;
    o.rolePassword = kPassword;
    created_ = true;
    erpdb::pgCreateSample(admin_, name_, o);
    openWriter();
  }

  // Drops what this run made on the server; safe to call more than once and
  // from another thread than the writer's.
  void dispose() {
    std::lock_guard<std::mutex> lock(disposeMutex_);
    if (!created_) return;
    try {
      Pq admin(pgUriWith(admin_, "postgres"));
      // The stand-in builds a database under a name of its own first.
      for (const std::string& db : {copy_, name_, name_ + "__erpdb_part"})
        admin.run("DROP DATABASE IF EXISTS \"" + db + "\" WITH (FORCE)");
      created_ = false;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "load_test: cannot drop the test databases: %s\n", e.what());
    }
  }

  const char* backend() const override { return "postgresql"; }
  std::string reportDatabase() const override { return withoutUser(pgUriWith(admin_, name_)); }
  std::string table(const std::string& name) const override { return "ZEFRA_FIS." + name; }
  long long scalar(const std::string& sql) override { return number(writer_->run(sql)); }
  void transaction(const std::vector<std::string>& sql) override { writer_->transaction(sql); }
  void beginRound(const std::string&) override {
    // A template database must have no connection, the writer's included.
    writer_.reset();
    {
      Pq admin(pgUriWith(admin_, "postgres"));
      admin.run("DROP DATABASE IF EXISTS \"" + copy_ + "\"");
      admin.run("CREATE DATABASE \"" + copy_ + "\" TEMPLATE \"" + name_ + "\"");
      admin.run("REVOKE ALL ON DATABASE \"" + copy_ + "\" FROM PUBLIC");
      admin.run("GRANT CONNECT, TEMPORARY ON DATABASE \"" + copy_ + "\" TO zefra_user, \"" + kUser +
                "\"");
    }
    openWriter();
    changes_.clear();
    at_ = 0;
  }
  void afterCommit(const Change& c) override { changes_.push_back(c); }
  std::string stateDatabase(size_t s) override {
    if (s > changes_.size()) throw std::out_of_range("no such state");
    if (!state_) state_ = std::make_unique<Pq>(pgUriWith(admin_, copy_));
    for (; at_ < s; ++at_) state_->transaction(changeSql(*this, changes_[at_]));
    for (; at_ > s; --at_) state_->transaction(changeSql(*this, changes_[at_ - 1], true));
    return withoutUser(pgUriWith(admin_, copy_));
  }
  size_t states() const override { return changes_.size() + 1; }
  void endRound() override {
    state_.reset();
    Pq admin(pgUriWith(admin_, "postgres"));
    admin.run("DROP DATABASE IF EXISTS \"" + copy_ + "\" WITH (FORCE)");
  }

 private:
  // The writer logs in as the ERP does: its user, then the ERP's role.
  void openWriter() {
    writer_ = std::make_unique<Pq>(pgUriWith(admin_, name_, kUser), kPassword);
    writer_->run("SELECT zefra.erp_session_setup()");
    writer_->run("SELECT zefra.ora_set_role('ZEFRA_USER', $1)", {kPassword});
    writer_->run("SET ROLE zefra_user");
  }
  static long long number(const std::string& v) {
    return v.empty() ? 0 : std::llround(std::stold(v));
  }

  std::string admin_, name_, copy_;
  std::unique_ptr<Pq> writer_, state_;
  std::vector<Change> changes_;
  size_t at_ = 0;
  std::mutex disposeMutex_;
  bool created_ = false;
};

struct Request {
  std::string name;
  std::vector<std::string> args;  // without the output option
  bool numbered = false;
};

// What an interrupt or a termination must undo before the process goes.
std::mutex gCleanupMutex;
std::function<void()> gCleanup;

// Takes the stop signals on a thread of its own (blocked everywhere else),
// so that the clean-up may use libpq and the file system.
void watchStopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    int sig = 0;
    sigwait(&set, &sig);
    {
      std::lock_guard<std::mutex> lock(gRunningMutex);
      for (pid_t p : gRunning) kill(p, SIGTERM);
    }
    std::fprintf(stderr, "load_test: stopped by signal %d; cleaning up\n", sig);
    {
      std::lock_guard<std::mutex> lock(gCleanupMutex);
      if (gCleanup) gCleanup();
    }
    std::_Exit(128 + sig);
  }).detach();
}

const char* gBackend = "sqlite";

}  // namespace

int main(int argc, char** argv) try {
  Args a;
  bool serverGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string k = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!v) throw std::runtime_error("missing value for " + k);
    if (k == "--rounds")
      a.rounds = std::atoi(v);
    else if (k == "--items")
      a.items = std::atoll(v);
    else if (k == "--dir")
      a.dir = v;
    else if (k == "--report")
      a.report = v;
    else if (k == "--server")
      a.server = v, serverGiven = true;
    else
      throw std::runtime_error("unknown option " + k);
    ++i;
  }
  if (!serverGiven) {
    const char* backend = std::getenv("CONTABIL_TEST_BACKEND");
    const std::string b = backend ? backend : "";
    if (b == "postgresql") {
      gBackend = "postgresql";
      const char* admin = std::getenv("CONTABIL_TEST_PG");
      if (!admin || !*admin)
        throw std::runtime_error(
            "CONTABIL_TEST_BACKEND=postgresql needs the test cluster: set CONTABIL_TEST_PG to its "
            "administrator URI (and PGPASSFILE to its password file)");
      a.server = admin;
    } else if (!b.empty() && b != "sqlite") {
      gBackend = backend;
      throw std::runtime_error("CONTABIL_TEST_BACKEND must be sqlite or postgresql, not " + b);
    }
  } else {
    if (!erpdb::isServerUri(a.server))
      throw std::runtime_error("--server takes a postgresql:// URI, not " + a.server);
  }
  if (!a.server.empty()) gBackend = "postgresql";
  watchStopSignals();

  const bool ownDir = a.dir.empty();
  if (ownDir) {
    std::string tmpl = (fs::temp_directory_path() / "contabil-load-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a work folder");
    a.dir = tmpl;
  }
  fs::create_directories(a.dir);
  struct DirGuard {
    std::string dir;
    ~DirGuard() {
      std::error_code ec;
      if (!dir.empty()) fs::remove_all(dir, ec);
    }
  } dirGuard{ownDir ? a.dir : ""};

  std::unique_ptr<Store> store;
  PgStore* pg = nullptr;
  {
    std::lock_guard<std::mutex> lock(gCleanupMutex);
    gCleanup = [&] {
      if (pg) pg->dispose();
      std::error_code ec;
      if (ownDir) fs::remove_all(a.dir, ec);
    };
  }
  struct CleanupGuard {
    ~CleanupGuard() {
      std::lock_guard<std::mutex> lock(gCleanupMutex);
      gCleanup = nullptr;
    }
  } cleanupGuard;
  if (a.server.empty()) {
    store = std::make_unique<SqliteStore>(a.dir, a.items);
  } else {
    auto p = std::make_unique<PgStore>(a.server);
    {
      std::lock_guard<std::mutex> lock(gCleanupMutex);
      pg = p.get();
    }
    store = std::move(p);
    try {
      pg->create(a.items);
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string("no PostgreSQL database for the test: ") + e.what());
    }
  }
  Store& w = *store;
  const std::string config = w.table("CONFIGURACAO_EXERCICIO");
  // One book with no page limit, so the pages of every run continue it.
  w.transaction({"UPDATE " + config + " SET PAGINA_DIARIO = 0 WHERE CODIGO_EMPRESA = 1"});
  const long long branch =
      w.scalar("SELECT MIN(CODIGO_FILIAL) FROM " + w.table("FILIAL") +
               " WHERE CODIGO_EMPRESA = 1 AND ATIVO = 1 AND COLIGADA = 0 AND CODIGO_FILIAL > 0");
  const std::string b = std::to_string(branch);
  const std::vector<std::string> jan = {"--company",  "1",    "--from",
                                        "01/01/2025", "--to", "31/01/2025"};
  auto with = [&](std::vector<std::string> head, std::vector<std::string> more) {
    head.insert(head.end(), more.begin(), more.end());
    return head;
  };
  std::vector<Request> requests = {
      {"journal-head-office", with({"journal"}, with(jan, {"--branches", "0"}))},
      {"journal-branch", with({"journal"}, with(jan, {"--branches", b, "--no-analytic"}))},
      {"entries", with({"entries"}, with(jan, {"--branches", "0," + b, "--by-sequence"}))},
      {"ledger", with({"ledger"}, with(jan, {"--branches", b, "--daily-totals"}))},
      {"book-1",
       with({"journal"}, with(jan, {"--branches", "0," + b, "--numbering", "--save-numbering"})),
       true},
      {"book-2",
       with({"journal"}, with(jan, {"--branches", "0", "--numbering", "--save-numbering"})), true},
  };
  const auto lastPage = [&] {
    return w.scalar("SELECT ULTIMA_PAGINA FROM " + config +
                    " WHERE CODIGO_EMPRESA = 1 AND '2025-01-31' BETWEEN DATA_INICIO AND "
                    "DATA_FINAL");
  };

  long long runs = 0, wrong = 0, failed = 0, conflicts = 0, bookPages = 0, unexplained = 0;
  const long long firstPage = lastPage();
  const std::string entries = w.table("LANCAMENTO_CONTABIL");
  long long nextId = w.scalar("SELECT MAX(ID_LANCAMENTO_CONTABIL) FROM " + entries) + 1000000;
  const long long model = w.scalar("SELECT MIN(ID_LANCAMENTO_CONTABIL) FROM " + entries +
                                   " WHERE CODIGO_EMPRESA = 1 AND DATA BETWEEN '2025-01-01' AND "
                                   "'2025-01-31'");
  std::vector<long long> posted;
  // When the writer's first commit comes: a run takes its snapshot only
  // after it has started and logged in, which on a server can outlast all
  // three commits. The delay follows the states the last round's exports
  // matched, so that commits land while the runs read.
  long long delayMs = 0, readDuringCommits = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int round = 1; round <= a.rounds; ++round) {
    const std::string dir = a.dir + "/round-" + std::to_string(round);
    fs::create_directories(dir);
    w.beginRound(dir);
    std::vector<Finished> done(requests.size());
    std::vector<std::thread> threads;
    // A writer that fails still waits for the runs, so that the clean-up
    // finds no run connected.
    struct Joiner {
      std::vector<std::thread>& threads;
      ~Joiner() {
        for (auto& t : threads)
          if (t.joinable()) t.join();
      }
    } joiner{threads};
    const std::string database = w.reportDatabase();
    for (size_t r = 0; r < requests.size(); ++r)
      threads.emplace_back([&, r] {
        const Request& q = requests[r];
        const std::string out = dir + "/" + q.name + (q.numbered ? ".pdf" : ".csv");
        try {
          done[r] = runReport(a, database, with(q.args, {q.numbered ? "--pdf" : "--csv", out}),
                              dir + "/" + q.name + ".err");
        } catch (const std::exception& e) {
          done[r] = {127, std::string(e.what()) + "\n"};
        }
      });
    // The writer: posts a copy of an entry of the period and deletes the one
    // posted before, a commit at a time, while the runs read.
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    for (int commit = 0; commit < 3; ++commit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      Change c{model, nextId++, 0};
      if (!posted.empty() && commit % 2 == 1) {
        c.drop = posted.front();
        posted.erase(posted.begin());
      }
      posted.push_back(c.post);
      w.transaction(changeSql(w, c));
      w.afterCommit(c);
    }
    for (auto& t : threads) t.join();

    size_t earliest = SIZE_MAX;  // the first state an export of the round matched
    for (size_t r = 0; r < requests.size(); ++r) {
      const Request& q = requests[r];
      ++runs;
      const Finished& f = done[r];
      const std::string out = dir + "/" + q.name + (q.numbered ? ".pdf" : ".csv");
      if (f.status != 0) {
        ++failed;
        if (q.numbered && f.status == 1 &&
            f.err.find("numeração do livro foi alterada") != std::string::npos)
          ++conflicts;
        else
          ++unexplained, std::cerr << q.name << " (round " << round << "): " << f.err;
        continue;
      }
      if (q.numbered) {
        bookPages += pdfPages(slurp(out));
        continue;
      }
      // Equal to the same request alone on one of the round's states.
      const std::string got = slurp(out);
      bool match = false;
      size_t matched = 0;
      for (size_t s = w.states(); s-- > 0 && !match;) {
        const std::string alone = dir + "/" + q.name + "-alone-" + std::to_string(s) + ".csv";
        if (!fs::exists(alone)) {
          const Finished lone =
              runReport(a, w.stateDatabase(s), with(q.args, {"--csv", alone}), alone + ".err");
          if (lone.status != 0) std::cerr << q.name << " alone: " << lone.err;
        }
        match = slurp(alone) == got;
        matched = s;
      }
      if (!match) {
        ++wrong, std::cerr << q.name << " (round " << round << ") matches no state\n";
        continue;
      }
      earliest = std::min(earliest, matched);
      if (matched + 1 < w.states()) ++readDuringCommits;
    }
    if (earliest == w.states() - 1)
      delayMs = std::min(delayMs * 3 / 2 + 300, 20000LL);
    else if (earliest == 0)
      delayMs = delayMs * 2 / 3;
    w.endRound();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Every numbered book that went through moved the stored last page by its
  // own pages: what they printed beyond that move was printed twice.
  const long long overlapping = bookPages - (lastPage() - firstPage);
  // Exports whose run saw a state the writer changed afterwards.
  std::fprintf(stderr, "seconds=%.1f runs_per_second=%.2f read_during_commits=%lld\n", seconds,
               runs / seconds, readDuringCommits);
  std::printf(
      "rounds=%d runs=%lld wrong_outputs=%lld failed_runs=%lld numbering_conflicts=%lld "
      "overlapping_pages=%lld backend=%s\n",
      a.rounds, runs, wrong, failed, conflicts, overlapping, w.backend());
  return wrong == 0 && overlapping == 0 && unexplained == 0 ? 0 : 1;
} catch (const std::exception& e) {
  std::fprintf(stderr, "load_test: %s\n", e.what());
  std::printf("backend=%s\n", gBackend);
  return 2;
}
