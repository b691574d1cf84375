// The demo host as a user starts it: bad options, settings and files end it
// with a clear message and a non-zero status, and a first start that fails
// halfway leaves nothing that breaks the next one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "erpdb/database.h"
#include "erpdb/generator.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string output;
};

// Runs erp-host under `sh -c` with `prefix` (settings, limits) before it.
Outcome erpHost(const std::string& prefix, const std::string& args) {
  const std::string cmd = "cd '" + fs::temp_directory_path().string() + "' && " + prefix +
                          " QT_QPA_PLATFORM=offscreen '" ERP_HOST "' " + args + " 2>&1";
  Outcome r{-1, {}};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

struct ErpHost : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "erp-host-XXXXXX").string();
    dir = mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string at(const char* name) const { return (dir / name).string(); }
};

TEST_F(ErpHost, RefusesWhatIsNoCompanyNoSettingsOrNoErpDatabase) {
  const std::string db = at("erp.db");
  erpdb::buildDatabaseFile(db, [](sqlite3* h) {
    erpdb::GeneratorOptions o;
    o.items = 50;
    o.password = "pw";
    erpdb::generate(h, o);
  });
  const std::string notErp = at("other.db");
  (void)std::system(("sqlite3 '" + notErp + "' 'CREATE TABLE t (x)'").c_str());
  const std::string login = "CONTABIL_DB_PASSWORD=pw";
  struct Case {
    std::string prefix, args;
    int status;
    std::string message;
  } cases[] = {
      {login, "--company nan -d " + db, 2, "--company takes a company code"},
      {login, "--company inf -d " + db, 2, "--company takes a company code"},
      {login, "--company 1.5 -d " + db, 2, "--company takes a company code"},
      {login, "--company 999 -d " + db, 1, "There is no company 999 in the ERP database."},
      {"CONTABIL_CONFIG='" + dir.string() + "'", "-d " + db, 1,
       "Cannot read the configuration file named by CONTABIL_CONFIG"},
      {login, "-d " + notErp, 1, notErp + " is not an ERP database"},
  };
  for (const Case& c : cases) {
    const Outcome r = erpHost(c.prefix, c.args + " --smoke '" + at("shots") + "'");
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
  }
}

// The demo's run without a display saves every window it promises: the three
// report windows and the posting-inconsistency listing of the journal's
// "Visualiza" over the sample's year.
TEST_F(ErpHost, SmokeRunSavesTheWindowsAndTheInconsistencyListing) {
  const std::string db = at("erp.db");
  erpdb::buildDatabaseFile(db, [](sqlite3* h) {
    erpdb::GeneratorOptions o;
    o.items = 200;
    o.password = "pw";
    erpdb::generate(h, o);
  });
  const Outcome r =
      erpHost("CONTABIL_DB_PASSWORD=pw", "-d " + db + " --smoke '" + at("shots") + "'");
  EXPECT_EQ(r.status, 0) << r.output;
  for (const char* picture :
       {"F_RelRazaoContabil.png", "F_RelLancamentoContabil.png", "F_RelDiarioGeral.png",
        "F_ProcessarContabilizacaoInconsistencia.png"})
    EXPECT_TRUE(fs::exists(dir / "shots" / picture)) << picture << "\n" << r.output;
}

// A file size limit stops the first start while it writes the sample; the
// database name stays free, so the next start makes it afresh.
TEST_F(ErpHost, SampleDatabaseAppearsOnlyWhenComplete) {
  const std::string db = at("sample.db");
  const Outcome killed =
      erpHost("ulimit -f 200; CONTABIL_DB_PASSWORD=pw", "-d " + db + " --smoke x");
  EXPECT_NE(killed.status, 0) << killed.output;
  EXPECT_FALSE(fs::exists(db)) << killed.output;
}

}  // namespace
