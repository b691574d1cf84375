// Many users on one database: rounds of six report runs at once (journals,
// an entries listing, a ledger, two numbered books), each its own
// contabil-report process, while a writer posts and deletes entries. Every
// export must equal the same request run alone on one of the states the
// writer left (a run reads one snapshot); the numbered books must never share
// a page (their write-backs are reservations).
//
//   load_test [--rounds N] [--items N] [--dir DIR] [--report PATH]
//
// Last line: rounds=… runs=… wrong_outputs=… failed_runs=…
// numbering_conflicts=… overlapping_pages=…; exit status 0 when no output was
// wrong, no page was printed twice and every failed run was a numbering
// conflict reported as such.
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "erpdb/database.h"
#include "erpdb/generator.h"
#include "erpdb/sqlite_util.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const char* const kPassword = "carga";

struct Args {
  int rounds = 50;
  long long items = 200000;
  std::string dir;
  std::string report = CONTABIL_REPORT;
};

struct Finished {
  int status = -1;
  std::string err;
};

// Runs contabil-report with `args` against `database`; waits for it.
Finished runReport(const Args& a, const std::string& database, std::vector<std::string> args,
                   const std::string& errFile) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "CONTABIL_", 9) != 0) env.emplace_back(*e);
  env.push_back("CONTABIL_DB_SERVER=" + database);
  env.push_back("CONTABIL_DB_USER=CONTABIL");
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
  pid_t pid = 0;
  Finished f;
  if (posix_spawn(&pid, a.report.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0)
    throw std::runtime_error("cannot start " + a.report);
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  waitpid(pid, &status, 0);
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

long long scalar(sqlite3* db, const std::string& sql) {
  erpdb::Stmt st(db, std::string_view(sql));
  return st.step() ? st.int64(0) : 0;
}

void exec(sqlite3* db, const std::string& sql) {
  char* e = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &e) != SQLITE_OK) {
    std::string m = e ? e : "?";
    sqlite3_free(e);
    throw std::runtime_error(m + " in: " + sql);
  }
}

struct Request {
  std::string name;
  std::vector<std::string> args;  // without the output option
  bool numbered = false;
};

}  // namespace

int main(int argc, char** argv) try {
  Args a;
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
    else
      throw std::runtime_error("unknown option " + k);
    ++i;
  }
  const bool ownDir = a.dir.empty();
  if (ownDir) {
    std::string tmpl = (fs::temp_directory_path() / "contabil-load-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a work folder");
    a.dir = tmpl;
  }
  fs::create_directories(a.dir);
  const std::string database = a.dir + "/erp.db";
  if (!fs::exists(database)) {
    erpdb::GeneratorOptions o;
    o.items = a.items;
    o.password = kPassword;
    o.rolePassword = kPassword;
    erpdb::buildDatabaseFile(database, [&](sqlite3* h) { erpdb::generate(h, o); });
  }
  erpdb::Connection writer = erpdb::openDatabase(database);
  sqlite3* w = writer.get();
  // One book with no page limit, so the pages of every run continue it.
  exec(w,
       "UPDATE ZEFRA_FIS__CONFIGURACAO_EXERCICIO SET PAGINA_DIARIO = 0 "
       "WHERE CODIGO_EMPRESA = 1");
  const long long branch = scalar(
      w,
      "SELECT MIN(CODIGO_FILIAL) FROM ZEFRA_FIS__FILIAL WHERE CODIGO_EMPRESA = 1 AND ATIVO = 1 "
      "AND COLIGADA = 0 AND CODIGO_FILIAL > 0");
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
    return scalar(w,
                  "SELECT ULTIMA_PAGINA FROM ZEFRA_FIS__CONFIGURACAO_EXERCICIO "
                  "WHERE CODIGO_EMPRESA = 1 AND '2025-01-31' BETWEEN DATA_INICIO AND DATA_FINAL");
  };

  long long runs = 0, wrong = 0, failed = 0, conflicts = 0, bookPages = 0, unexplained = 0;
  const long long firstPage = lastPage();
  long long nextId = scalar(w,
                            "SELECT MAX(ID_LANCAMENTO_CONTABIL) FROM "
                            "ZEFRA_FIS__LANCAMENTO_CONTABIL") +
                     1000000;
  const long long model = scalar(w,
                                 "SELECT MIN(ID_LANCAMENTO_CONTABIL) FROM "
                                 "ZEFRA_FIS__LANCAMENTO_CONTABIL WHERE CODIGO_EMPRESA = 1 "
                                 "AND DATA BETWEEN '2025-01-01' AND '2025-01-31'");
  std::vector<long long> posted;
  const auto start = std::chrono::steady_clock::now();
  for (int round = 1; round <= a.rounds; ++round) {
    const std::string dir = a.dir + "/round-" + std::to_string(round);
    fs::create_directories(dir);
    // The states the runs may see: the one at the round's start, then one
    // after each of the writer's commits.
    std::vector<std::string> states;
    const auto keepState = [&] {
      const std::string s = dir + "/state-" + std::to_string(states.size()) + ".db";
      fs::remove(s);
      exec(w, "VACUUM INTO '" + s + "'");
      states.push_back(s);
    };
    keepState();
    std::vector<Finished> done(requests.size());
    std::vector<std::thread> threads;
    for (size_t r = 0; r < requests.size(); ++r)
      threads.emplace_back([&, r] {
        const Request& q = requests[r];
        const std::string out = dir + "/" + q.name + (q.numbered ? ".pdf" : ".csv");
        done[r] = runReport(a, database, with(q.args, {q.numbered ? "--pdf" : "--csv", out}),
                            dir + "/" + q.name + ".err");
      });
    // The writer: posts a copy of an entry of the period and deletes the one
    // posted before, a commit at a time, while the runs read.
    for (int commit = 0; commit < 3; ++commit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      const long long id = nextId++;
      exec(w, "BEGIN IMMEDIATE");
      const std::string copy = "(SELECT " + std::to_string(id) +
                               ", CODIGO_EMPRESA, DATA, "
                               "SEQUENCIAL_DIA + 100000, ORIGEM, ID_HISTORICO, 'CARGA', "
                               "COMPLEMENTO, NULL, DATA_CRIACAO, USUARIO_CRIACAO, NULL, NULL "
                               "FROM ZEFRA_FIS__LANCAMENTO_CONTABIL WHERE ID_LANCAMENTO_CONTABIL "
                               "= " +
                               std::to_string(model) + ")";
      exec(w, "INSERT INTO ZEFRA_FIS__LANCAMENTO_CONTABIL SELECT * FROM " + copy);
      exec(w,
           "INSERT INTO ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL (ID_LANCAMENTO_CONTABIL, "
           "CODIGO_CONTA_CONTABIL, ID_FILIAL, TIPO, VALOR, CODIGO_OBJETO_CUSTO, "
           "ORIGEM_ANALITICA, CODIGO_ANALITICO, COMPLEMENTO) SELECT " +
               std::to_string(id) +
               ", CODIGO_CONTA_CONTABIL, ID_FILIAL, TIPO, VALOR + 1, CODIGO_OBJETO_CUSTO, "
               "ORIGEM_ANALITICA, CODIGO_ANALITICO, COMPLEMENTO FROM "
               "ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL WHERE ID_LANCAMENTO_CONTABIL = " +
               std::to_string(model));
      if (!posted.empty() && commit % 2 == 1) {
        exec(w, "DELETE FROM ZEFRA_FIS__LANCAMENTO_CONTABIL WHERE ID_LANCAMENTO_CONTABIL = " +
                    std::to_string(posted.front()));
        posted.erase(posted.begin());
      }
      posted.push_back(id);
      exec(w, "COMMIT");
      keepState();
    }
    for (auto& t : threads) t.join();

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
      for (size_t s = states.size(); s-- > 0 && !match;) {
        const std::string alone = dir + "/" + q.name + "-alone-" + std::to_string(s) + ".csv";
        if (!fs::exists(alone)) {
          const Finished lone =
              runReport(a, states[s], with(q.args, {"--csv", alone}), alone + ".err");
          if (lone.status != 0) std::cerr << q.name << " alone: " << lone.err;
        }
        match = slurp(alone) == got;
      }
      if (!match) ++wrong, std::cerr << q.name << " (round " << round << ") matches no state\n";
    }
    for (const std::string& s : states) fs::remove(s);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Every numbered book that went through moved the stored last page by its
  // own pages: what they printed beyond that move was printed twice.
  const long long overlapping = bookPages - (lastPage() - firstPage);
  if (ownDir) fs::remove_all(a.dir);
  std::fprintf(stderr, "seconds=%.1f runs_per_second=%.2f\n", seconds, runs / seconds);
  std::printf(
      "rounds=%d runs=%lld wrong_outputs=%lld failed_runs=%lld numbering_conflicts=%lld "
      "overlapping_pages=%lld\n",
      a.rounds, runs, wrong, failed, conflicts, overlapping);
  return wrong == 0 && overlapping == 0 && unexplained == 0 ? 0 : 1;
} catch (const std::exception& e) {
  std::fprintf(stderr, "load_test: %s\n", e.what());
  return 2;
}
