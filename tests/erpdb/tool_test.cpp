/*
 * Runs the tool's commands inside the test process and checks the exit status, the two output
 * streams and what is left on the disk. A helper calls runTool with string streams; where the
 * process must die or run under a limit, a forked child does the work and the parent inspects its
 * wait status and the folder. Each test gets a folder of its own, so the files there are the state
 * its steps share. Order matters: a create has to succeed before summary, sql or a forced create
 * is tried on its file.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "db/database.h"
#include "db/query.h"
#include "erpdb/server.h"
#include "erpdb/tool.h"

namespace erpdb::test {
namespace {

namespace fs = std::filesystem;

// The tests expect 0 for success, 2 for a malformed command line such as an unknown option or an
// impossible date, and 1 for a failure met later, such as a missing file or a bad statement.
struct Result {
  int status;
  std::string out, err;
};

Result tool(std::vector<std::string> args) {
  std::ostringstream out, err;
  int status = runTool(args, out, err);
  return {status, out.str(), err.str()};
}

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name keeps tests running at the same time in separate processes apart. The seed
    // can repeat between runs, so the folder may already exist.
    dir_ = fs::temp_directory_path() /
           ("erpdb-tool-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that died before TearDown may have left files here, and a leftover database would make
    // a create without --force fail.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // Runs even when an ASSERT ends a test early. Forked children leave through _exit and never get
  // here, so the folder stays for the parent.
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const char* name) { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(ToolTest, CreateSummaryAndRefusalToOverwrite) {
  std::string file = path("erp.db");
  auto created = tool({"create", "--items", "500", "--seed", "2", file});
  ASSERT_EQ(created.status, 0) << created.err;
  auto summary = tool({"summary", file});
  EXPECT_EQ(summary.status, 0) << summary.err;
  EXPECT_NE(summary.out.find("Items: 500\n"), std::string::npos) << summary.out;
  EXPECT_NE(summary.out.find("Balanced: yes"), std::string::npos) << summary.out;
  // The books as the reports print them: the sample posts nothing to its
  // closed branch, so each company's default branches hold balanced books.
  for (const char* books : {"Books of company 1 on its default branches (0,1,2,3): balanced\n",
                            "Books of company 10 on its default branches (5): balanced\n",
                            "Books of company 20 on its default branches (0): balanced\n"})
    EXPECT_NE(summary.out.find(books), std::string::npos) << summary.out;
  // One item moved to the closed branch: its entry no longer balances on
  // the default branches and no report can ask for the item.
  auto moved =
      tool({"sql", file,
            "UPDATE ZEFRA_FIS.ITEM_LANCAMENTO_CONTABIL SET ID_FILIAL = 4 WHERE "
            "ID_ITEM_LANCAMENTO = (SELECT MIN(I.ID_ITEM_LANCAMENTO) FROM "
            "ZEFRA_FIS.ITEM_LANCAMENTO_CONTABIL I, ZEFRA_FIS.LANCAMENTO_CONTABIL L WHERE "
            "I.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL AND L.CODIGO_EMPRESA = 1)"});
  ASSERT_EQ(moved.status, 0) << moved.err;
  // The update moves a single item, the lowest id of company 1, hence both counts of 1 below.
  // Reading it back in a separate call also shows that sql kept its change.
  summary = tool({"summary", file});
  EXPECT_NE(summary.out.find("Books of company 1 on its default branches (0,1,2,3): 1 entries do "
                             "not balance on them; 1 items on branches no report can ask for\n"),
            std::string::npos)
      << summary.out;

  auto before = fs::file_size(file);
  auto again = tool({"create", "--items", "100", file});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("--force"), std::string::npos);
  EXPECT_EQ(fs::file_size(file), before);
  // 100 items in the summary, not 500 or 600, show that the old contents were replaced rather than
  // added to.
  EXPECT_EQ(tool({"create", "--items", "100", "--force", file}).status, 0);
  EXPECT_NE(tool({"summary", file}).out.find("Items: 100\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(file + ".part"));
}

TEST_F(ToolTest, BadInputIsRefusedWithAMessage) {
  std::string missing = path("missing.db");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  // Near misses matter here: "12k" starts with digits but must not pass as 12, and
  // 9223372036854775807 still fits a signed 64-bit integer, so it has to be the range check that
  // refuses it.
  const Case cases[] = {
      {{}, 2, "usage"},
      {{"frobnicate"}, 2, "unknown command"},
      {{"create", "--items", "1", path("a.db")}, 2, "at least 2"},
      {{"create", "--items", "12k", path("a.db")}, 2, "whole number"},
      {{"create", "--items", "9223372036854775807", path("a.db")}, 2, "at most 100000000"},
      {{"create", "--password", "visible-to-ps", path("a.db")}, 2, "--password is not accepted"},
      {{"create", "--role-password", "x", path("a.db")}, 2, "--role-password is not accepted"},
      {{"create", "--colour", path("a.db")}, 2, "unknown option --colour"},
      {{"create"}, 2, "needs a FILE"},
      {{"summary", missing}, 1, "no such database file"},
      {{"sql", missing, "select 1 from dual"}, 1, "no such database file"},
      {{"sql", path("x.db")}, 2, "needs a FILE or URI and a STATEMENT"},
      {{"create", "--server", path("a.db")}, 2, "--server needs a postgresql:// URI"},
      {{"create", "--server", "postgresql:///a", path("a.db")}, 2, "not both"},
      {{"create", "--server", "postgresql://"}, 1, "must name the database"},
      {{"create", "--server", "postgresql:///postgres"}, 1, "belongs to the server"},
      {{"create", "--server", "postgresql:///a?nonsense=1"}, 1, "not a valid server name"},
  };
  for (const auto& c : cases) {
    auto r = tool(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // SQLite creates a missing file on a plain open, so summary and sql must refuse the path without
  // leaving an empty database there.
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_FALSE(fs::exists(path("a.db")));

  // A folder named as the settings file is no empty file.
  setenv("CONTABIL_CONFIG", dir_.c_str(), 1);
  auto r = tool({"create", "--items", "50", path("a.db")});
  // Cleared before the checks, so that later tests in this process don't inherit the setting.
  unsetenv("CONTABIL_CONFIG");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot read the configuration file"), std::string::npos) << r.err;
}

// A writer killed inside a transaction leaves a hot journal (on a file still
// in the older rollback-journal mode); replacing the database must not let
// SQLite play it back into the new file.
TEST_F(ToolTest, ForceReplacesADatabaseWithALeftoverJournal) {
  std::string file = path("erp.db");
  ASSERT_EQ(tool({"create", "--items", "3000", file}).status, 0);
  // A separate process is needed because closing the connection normally would roll back and
  // remove the journal.
  const pid_t child = fork();
  if (child == 0) {
    sqlite3* h = nullptr;
    sqlite3_open(file.c_str(), &h);
    // The journal mode is set before BEGIN because it can't change inside a transaction. With a
    // cache of two pages, 80 new characters in each row can't stay in memory, so SQLite has to
    // write changed pages, and the journal that undoes them, before any commit.
    sqlite3_exec(
        h,
        "PRAGMA journal_mode = DELETE; PRAGMA cache_size = 2; BEGIN; "
        "UPDATE ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL SET COMPLEMENTO = hex(randomblob(40));",
        nullptr, nullptr, nullptr);
    _exit(0);  // dies holding the transaction
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A precondition: without the journal the rest of the test would prove nothing.
  ASSERT_TRUE(fs::exists(file + "-journal"));

  auto r = tool({"create", "--items", "100", "--force", file});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(file + "-journal"));
  // SQLite plays back a hot journal when the database is next read, so this read is where old
  // pages would reappear.
  auto summary = tool({"summary", file});
  EXPECT_EQ(summary.status, 0) << summary.err;
  EXPECT_NE(summary.out.find("Items: 100\n"), std::string::npos) << summary.out;
  EXPECT_EQ(tool({"sql", file, "SELECT * FROM pragma_integrity_check"}).out,
            "integrity_check\nok\n");
}

// Sorted because directory iteration has no fixed order. Names starting with a dot are included,
// which the check for hidden temporaries relies on.
std::vector<std::string> names(const fs::path& dir) {
  std::vector<std::string> r;
  for (const auto& e : fs::directory_iterator(dir)) r.push_back(e.path().filename().string());
  std::sort(r.begin(), r.end());
  return r;
}

// Interrupted, create leaves neither the target nor its temporary file.
TEST_F(ToolTest, InterruptedCreateLeavesNoFile) {
  std::string file = path("big.db");
  for (int sig : {SIGINT, SIGTERM}) {
    const pid_t child = fork();
    if (child == 0) {
      std::ostringstream out, err;
      _exit(runTool({"create", "--items", "5000000", file}, out, err));
    }
    // Waits up to 1000 times 10 ms, about 10 seconds, for the child's first file.
    for (int i = 0; i < 1000 && names(dir_).empty(); ++i) usleep(10000);
    ASSERT_FALSE(names(dir_).empty());
    // Work in progress may only show under the hidden temporary name; the target's own name must
    // not appear yet.
    for (const std::string& name : names(dir_)) EXPECT_EQ(name.rfind(".big.db.", 0), 0u) << name;
    usleep(100000);
    kill(child, sig);
    int status = 0;
    waitpid(child, &status, 0);
    // The child must die of the signal itself, not exit with a code, so its cleanup has to come
    // before that. A create that finished too early would fail here as well.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(names(dir_), std::vector<std::string>{}) << sig;
  }
}

// A file size limit fails the write like a full disk: an error, and
// nothing left behind (not a kill by SIGXFSZ that leaves the temporary).
TEST_F(ToolTest, FileSizeLimitFailsAndCleansUp) {
  // The limit is set in a child because it would otherwise hold for the later tests, and a lowered
  // hard limit can't be raised again without privileges.
  const pid_t child = fork();
  if (child == 0) {
    rlimit small{256 * 1024, 256 * 1024};
    setrlimit(RLIMIT_FSIZE, &small);
    std::ostringstream out, err;
    _exit(runTool({"create", "--items", "20000", path("big.db")}, out, err));
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
  EXPECT_EQ(names(dir_), std::vector<std::string>{});
}

// The file that holds the password hashes is its owner's only, whatever led
// to it: a file of another mode replaced, or a link to one.
TEST_F(ToolTest, ForcedCreateLeavesTheHashesTheOwnersOnly) {
  const std::string real = path("real.db"), link = path("link.db");
  for (const std::string& given : {real, link}) {
    SCOPED_TRACE(given);
    // Removing a link removes the link, not its target, and removing a missing name is no error,
    // so both rounds start clean.
    fs::remove(real);
    fs::remove(link);
    ASSERT_EQ(tool({"create", "--items", "50", real}).status, 0);
    // Widened on purpose: otherwise the mode checked below could simply be left from the first
    // create.
    fs::permissions(real, fs::perms(0644));
    if (given == link) fs::create_symlink(real, link);
    const Result r = tool({"create", "--items", "60", "--force", given});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // In the first round no link exists and both sides are false; in the second the link must
    // survive while its target is replaced.
    EXPECT_EQ(given == link, fs::is_symlink(link));
    EXPECT_NE(tool({"summary", real}).out.find("Items: 60\n"), std::string::npos);
  }
}

TEST_F(ToolTest, SqlPrintsAHeadingAndSemicolonSeparatedRows) {
  std::string file = path("erp.db");
  ASSERT_EQ(tool({"create", "--items", "50", file}).status, 0);
  auto r = tool({"sql", file,
                 "SELECT CODIGO_EMPRESA, RAZAO_SOCIAL FROM ZEFRA_FIS__EMPRESA WHERE CODIGO_EMPRESA "
                 "IN (1, 20) ORDER BY 1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "CODIGO_EMPRESA;RAZAO_SOCIAL\n1;Zefra Comércio e Indústria de Alimentos Ltda\n"
            "20;Agropecuária Vale do Sol Ltda\n");
  // Parameters typed as a number, a dd/mm/yyyy date and text.
  auto typed =
      tool({"sql", file, "SELECT :n + 1 N, TO_CHAR(:d, 'dd/mm/yyyy') D, :t T, :e E FROM DUAL",
            "n=2,5", "d=28/02/2025", "t=ab;c", "e="});
  ASSERT_EQ(typed.status, 0) << typed.err;
  // The comma in 2,5 is read as a decimal sign, giving 2.5 + 1 = 3.5, printed with a point. Text
  // holding the separator is quoted, and the empty parameter leaves nothing after the last
  // semicolon.
  EXPECT_EQ(typed.out, "N;D;T;E\n3.5;28/02/2025;\"ab;c\";\n");
  EXPECT_EQ(tool({"sql", file, "SELECT :d FROM DUAL", "d=31/02/2025"}).status, 2);
  EXPECT_EQ(tool({"sql", file, "SELECT 1 FROM DUAL", "nonsense"}).status, 2);
  auto bad = tool({"sql", file, "SELECT NO_SUCH_COLUMN FROM DUAL"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("NO_SUCH_COLUMN"), std::string::npos) << bad.err;
}

// The module logs in by itself through the database layer: the passwords
// given to create are the ones the database accepts.
TEST_F(ToolTest, LoginAndRoleThroughTheDatabaseLayer) {
  std::string file = path("erp.db");
  // Passed through the environment because create refuses passwords as options.
  setenv("CONTABIL_DB_PASSWORD", "s3nha!", 1);
  setenv("CONTABIL_ROLE_PASSWORD", "papel#1", 1);
  auto created = tool({"create", "--items", "50", "--user", "ana", file});
  unsetenv("CONTABIL_DB_PASSWORD");
  unsetenv("CONTABIL_ROLE_PASSWORD");
  ASSERT_EQ(created.status, 0) << created.err;
  // It holds password hashes: for its owner's eyes only.
  EXPECT_EQ(fs::status(file).permissions() & (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none);
  db::DeploymentSettings settings;
  settings.server = file;
  settings.user = "ana";
  settings.password = "s3nha!";
  {
    db::Database database;
    database.setServerInstaller(installServer);
    database.open(settings);
    db::Query q(database);
    q.setSql("SELECT USER U, (SELECT COUNT(*) FROM ZEFRA.EMPRESAS_PERMITIDAS) N FROM DUAL");
    q.open();
    // The user name comes back in upper case although it was given as "ana".
    EXPECT_EQ(q.fieldByName("U").asString(), "ANA");
    EXPECT_EQ(q.fieldByName("N").asInteger(), 7);
    database.execute("SET ROLE ZEFRA_USER IDENTIFIED BY papel#1");
    try {
      // Only the last character differs from the accepted password, so the error can come from
      // nothing but the password.
      database.execute("SET ROLE ZEFRA_USER IDENTIFIED BY papel#2");
      ADD_FAILURE() << "a wrong role password was accepted";
    } catch (const db::Error& e) {
      EXPECT_NE(std::string(e.what()).find("ORA-01979"), std::string::npos) << e.what();
    }
  }
  // Differs from the right password in letter case alone, so the comparison must be
  // case-sensitive.
  settings.password = "S3NHA!";
  db::Database refused;
  refused.setServerInstaller(installServer);
  try {
    refused.open(settings);
    ADD_FAILURE() << "a wrong password was accepted";
  } catch (const db::Error& e) {
    EXPECT_NE(std::string(e.what()).find("ORA-01017"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(refused.connected());
}

}  // namespace
}  // namespace erpdb::test
