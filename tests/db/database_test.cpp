/*
 * Runs db::Database against real SQLite connections in two ways: a connection the host opened,
 * lent through adopt() and handed back, and one the layer opens itself from deployment settings. A
 * db::Query reaches its database by alias or by reference, and opening a query on an unconnected
 * database triggers the login. That path needs the server installer and the after-connect handler
 * set beforehand, because the login relies on ORA_LOGIN and the handler runs before the query's
 * own statement. The self-login tests share a fixture that builds a database file and a
 * configuration file anew for each test.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "test_db.h"

namespace {

namespace fs = std::filesystem;

// Reads one integer through the raw SQLite API, so the layer neither translates the SQL nor takes
// part. No row gives -1, and so does a failed prepare: st stays null, which sqlite3_step rejects
// and sqlite3_finalize ignores.
int64_t scalar(sqlite3* h, const char* sql) {
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(h, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
  int64_t v = -1;
  if (sqlite3_step(st) == SQLITE_ROW) v = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return v;
}

TEST(DatabaseAdopt, HostConnectionStaysUsableAfterRelease) {
  sqlite3* host = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &host), SQLITE_OK);
  sqlite3_exec(host, "create table t(x); insert into t values (1),(2)", nullptr, nullptr, nullptr);
  {
    db::Database d("Data_Base");
    d.adopt(host);
    db::Query q;  // default alias "Data_Base"
    q.setSql("select sum(x) s, decode(1, 1, 'y') d from t");
    q.open();
    EXPECT_EQ(q.field(0).asFloat(), 3.0);
    EXPECT_EQ(d.release(), host);
    EXPECT_FALSE(d.connected());
    EXPECT_FALSE(q.active());  // the release closed the attached query
  }
  // The host's session is intact; the layer's own functions are gone again
  // and SQLite's SUM is back.
  EXPECT_EQ(scalar(host, "select sum(x) from t"), 3);
  // SQLite's own LIKE ignores ASCII case, so 1 shows that the layer's case-sensitive one is gone.
  EXPECT_EQ(scalar(host, "select 'A' like 'a'"), 1);
  sqlite3_stmt* st = nullptr;
  EXPECT_NE(sqlite3_prepare_v2(host, "select decode(1,1,2)", -1, &st, nullptr), SQLITE_OK);
  sqlite3_finalize(st);
  EXPECT_EQ(sqlite3_close(host), SQLITE_OK);  // nothing of the layer left open
}

// Ignores its arguments and returns a fixed text. The layer's NVL would give 1 for (null, 1), so
// the result tells which of the two ran.
void hostNvl(sqlite3_context* ctx, int, sqlite3_value**) {
  sqlite3_result_text(ctx, "host", -1, SQLITE_STATIC);
}

TEST(DatabaseAdopt, KeepsFunctionsTheHostAlreadyHas) {
  sqlite3* host = nullptr;
  sqlite3_open(":memory:", &host);
  sqlite3_create_function_v2(host, "NVL", 2, SQLITE_UTF8, nullptr, hostNvl, nullptr, nullptr,
                             nullptr);
  {
    db::Database d("host_db");
    d.adopt(host);
    db::Query q(d);
    // The host has registered NVL but not NVL2, so NVL2 has to come from the layer: its first
    // argument is null, which picks the third, 2.
    q.setSql("select nvl(null, 1), nvl2(null, 1, 2) from dual");
    q.open();
    EXPECT_EQ(q.field(0).asString(), "host");
    EXPECT_EQ(q.field(1).asFloat(), 2.0);
  }
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(host, "select nvl(null, 1)", -1, &st, nullptr), SQLITE_OK);
  sqlite3_step(st);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "host");
  sqlite3_finalize(st);
  sqlite3_close(host);
}

TEST(DatabaseRegistry, AliasIsCaseInsensitive) {
  db::Database d("Data_Base");
  EXPECT_EQ(db::Database::find("DATA_BASE"), &d);
  EXPECT_EQ(db::Database::find("data_base"), &d);
  EXPECT_EQ(db::Database::find("other"), nullptr);
  // The text splits at '='. The name loses the blank before it, the value keeps the one after it,
  // hence " 15" below.
  d.setParams({"LANGUAGE=2", "DEFAULT COMPANY = 15"});
  EXPECT_EQ(d.param("language"), "2");
  EXPECT_EQ(d.param("Default Company"), " 15");
  EXPECT_EQ(d.param("missing"), "");
  // An unknown alias is accepted here; the error comes at open().
  db::Query q("nowhere");
  q.setSql("select 1 from dual");
  EXPECT_THROW(q.open(), db::Error);
}

// A database file with the ERP's login function, and the deployment's
// settings pointing at it through a configuration file.
class SelfLogin : public ::testing::Test {
 protected:
  fs::path dir;
  fs::path file;
  fs::path config;

  static void login(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // SQL NULL comes back as a null pointer, from which std::string must not be built.
    auto text = [](sqlite3_value* v) {
      const unsigned char* p = sqlite3_value_text(v);
      return std::string(p ? reinterpret_cast<const char*>(p) : "");
    };
    sqlite3_result_int(ctx, text(argv[0]) == "contador" && text(argv[1]) == "pw-1");
  }
  static void installServer(sqlite3* h) {
    sqlite3_create_function_v2(h, "ORA_LOGIN", 2, SQLITE_UTF8, nullptr, login, nullptr, nullptr,
                               nullptr);
  }

  void SetUp() override {
    dir = fs::temp_directory_path() / ("db_selflogin_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    file = dir / "erp.db";
    sqlite3* h = nullptr;
    sqlite3_open(file.c_str(), &h);
    // The double underscore is how zefra.empresa is spelled after translation.
    sqlite3_exec(h, "create table zefra__empresa(codigo integer)", nullptr, nullptr, nullptr);
    sqlite3_close(h);
    config = dir / "contabil.conf";
    writeConfig("pw-1");
    setenv("CONTABIL_CONFIG", config.c_str(), 1);
    setenv("CONTABIL_DB_USER", "ignored-because-the-file-says-otherwise", 1);
  }
  void TearDown() override {
    unsetenv("CONTABIL_CONFIG");
    unsetenv("CONTABIL_DB_USER");
    fs::remove_all(dir);
  }
  void writeConfig(const std::string& password) {
    std::ofstream(config) << "# deployment\nCONTABIL_DB_SERVER=" << file.string()
                          << "\nCONTABIL_DB_USER = contador\nCONTABIL_DB_PASSWORD=" << password
                          << "\nCONTABIL_ROLE_PASSWORD=role-pw\n";
  }
};

TEST_F(SelfLogin, FirstQueryLogsInAndRunsTheAfterConnectHandler) {
  db::DeploymentSettings s = db::DeploymentSettings::load();
  EXPECT_EQ(s.server, file.string());
  EXPECT_EQ(s.user, "contador");
  EXPECT_EQ(s.rolePassword, "role-pw");

  db::Database d("Data_Base");
  d.setServerInstaller(installServer);
  std::string seenRolePassword;
  d.setAfterConnect([&](db::Database& self) {
    seenRolePassword = self.settings().rolePassword;
    // This runs inside q.open(), on the connection just made; the row 7 must be in place before
    // the query's own select reads it.
    self.execute("insert into zefra.empresa values (7)");
  });
  EXPECT_FALSE(d.connected());
  db::Query q;
  q.setSql("select codigo, user u from zefra.empresa");
  q.open();
  EXPECT_TRUE(d.connected());
  EXPECT_FALSE(d.adopted());
  EXPECT_EQ(seenRolePassword, "role-pw");
  EXPECT_EQ(q.field(0).asInteger(), 7);
  EXPECT_EQ(q.field(1).asString(), "CONTADOR");
}

TEST_F(SelfLogin, WrongPasswordIsRefusedWithoutQuotingIt) {
  writeConfig("guessed-pw");
  db::Database d("Data_Base");
  d.setServerInstaller(installServer);
  try {
    d.open();
    ADD_FAILURE();
  } catch (const db::Error& e) {
    EXPECT_NE(std::string(e.what()).find("Login refused"), std::string::npos);
    EXPECT_EQ(std::string(e.what()).find("guessed-pw"), std::string::npos);
  }
  EXPECT_FALSE(d.connected());
}

TEST_F(SelfLogin, FailingAfterConnectFailsTheQueryAndClosesTheConnection) {
  db::Database d("Data_Base");
  d.setServerInstaller(installServer);
  // The block becomes a call of ZEFRA__SET_NLS_PARAMETERS, which nothing here registers, so SQLite
  // refuses it and the message names the function.
  d.setAfterConnect(
      [](db::Database& self) { self.execute("BEGIN ZEFRA.SET_NLS_PARAMETERS; END;"); });
  db::Query q;
  q.setSql("select 1 from dual");
  try {
    q.open();
    ADD_FAILURE();
  } catch (const db::Error& e) {
    EXPECT_NE(std::string(e.what()).find("ZEFRA__SET_NLS_PARAMETERS"), std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(d.connected());
}

TEST_F(SelfLogin, MissingDatabaseIsAnErrorNotANewFile) {
  fs::remove(file);
  db::Database d("Data_Base");
  EXPECT_THROW(d.open(), db::Error);
  // A plain sqlite3_open would create the missing file, so its absence is checked as well as the
  // error.
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
