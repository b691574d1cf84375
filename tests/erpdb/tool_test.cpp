#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "db/database.h"
#include "db/query.h"
#include "erpdb/server.h"
#include "erpdb/tool.h"

namespace erpdb::test {
namespace {

namespace fs = std::filesystem;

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
    dir_ = fs::temp_directory_path() /
           ("erpdb-tool-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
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

  auto before = fs::file_size(file);
  auto again = tool({"create", "--items", "100", file});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("--force"), std::string::npos);
  EXPECT_EQ(fs::file_size(file), before);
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
  const Case cases[] = {
      {{}, 2, "usage"},
      {{"frobnicate"}, 2, "unknown command"},
      {{"create", "--items", "1", path("a.db")}, 2, "at least 2"},
      {{"create", "--items", "12k", path("a.db")}, 2, "whole number"},
      {{"create", "--colour", path("a.db")}, 2, "unknown option --colour"},
      {{"create"}, 2, "needs a FILE"},
      {{"summary", missing}, 1, "no such database file"},
      {{"sql", missing, "select 1 from dual"}, 1, "no such database file"},
      {{"sql", path("x.db")}, 2, "needs a FILE and a STATEMENT"},
  };
  for (const auto& c : cases) {
    auto r = tool(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_FALSE(fs::exists(path("a.db")));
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
  auto bad = tool({"sql", file, "SELECT NO_SUCH_COLUMN FROM DUAL"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("NO_SUCH_COLUMN"), std::string::npos) << bad.err;
}

// The module logs in by itself through the database layer: the passwords
// given to create are the ones the database accepts.
TEST_F(ToolTest, LoginAndRoleThroughTheDatabaseLayer) {
  std::string file = path("erp.db");
  ASSERT_EQ(tool({"create", "--items", "50", "--user", "ana", "--password", "s3nha!",
                  "--role-password", "papel#1", file})
                .status,
            0);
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
    EXPECT_EQ(q.fieldByName("U").asString(), "ANA");
    EXPECT_EQ(q.fieldByName("N").asInteger(), 7);
    database.execute("SET ROLE ZEFRA_USER IDENTIFIED BY papel#1");
    try {
      database.execute("SET ROLE ZEFRA_USER IDENTIFIED BY papel#2");
      ADD_FAILURE() << "a wrong role password was accepted";
    } catch (const db::Error& e) {
      EXPECT_NE(std::string(e.what()).find("ORA-01979"), std::string::npos) << e.what();
    }
  }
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
