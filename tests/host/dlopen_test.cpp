// The module as a host sees it: loaded with dlopen, driven through its five
// entries, exporting nothing else.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

#include <cstdio>
#include <set>
#include <sstream>

#include "contabil_module.h"
#include "fixture.h"
#include "helpers.h"

namespace {

const std::string kLibrary = CONTABIL_LIBRARY;

// Runs nm on the library and keeps the third field of each line, so "0000000000001139 T DBSync"
// adds "DBSync". A line with fewer than three fields adds nothing. If nm cannot be started or
// prints nothing, the set is empty and the exact comparison in the test fails instead of passing
// by accident.
std::set<std::string> definedDynamicSymbols(const std::string& library) {
  std::set<std::string> names;
  FILE* nm = ::popen(("nm -D --defined-only '" + library + "'").c_str(), "r");
  if (!nm) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, nm)) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name) names.insert(name);
  }
  ::pclose(nm);
  return names;
}

// Sorted because topLevelWidgets() promises no order; callers compare with a list in alphabetical
// order, not in the order of opening.
QStringList visibleWindowTitles() {
  QStringList titles;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) titles.append(w->windowTitle());
  titles.sort();
  return titles;
}

TEST(SharedLibrary, ExportsExactlyTheFiveEntries) {
  EXPECT_EQ(definedDynamicSymbols(kLibrary),
            (std::set<std::string>{"DBSync", "Ex_F_RelDiarioGeral", "Ex_F_RelLancamentoContabil",
                                   "Ex_F_RelRazaoContabil", "LibExit"}));
}

TEST(SharedLibrary, AHostDrivesTheModuleAndKeepsItsConnection) {
  if (testing_backend::onPostgres())
    GTEST_SKIP() << "the exported DBSync takes SQLite connections only";
  testing_erp::ErpDatabase erp;
  // Language 3 goes in before dbSync, and the titles expected below are the English ones. The row
  // also serves the end of the test, where the session table must be empty again.
  erp.exec(
      "INSERT INTO ZEFRA__ZEFRA_SESSION(NAME, C_VALUE, N_VALUE) VALUES ('*BDE*LANGUAGE', '3', 1)");
  ContabilDatabase handle{};
  handle.kind = CONTABIL_DB_SQLITE3;
  handle.connection = erp.handle();
  {
    ContabilModule module(kLibrary);
    module.dbSync(handle);
    module.open(ContabilModule::RazaoContabil, false);
    module.open(ContabilModule::LancamentoContabil, false);
    module.open(ContabilModule::DiarioGeral, false);
    EXPECT_EQ(visibleWindowTitles(),
              QStringList({"Accounting Entries", "General Journal", "General Ledger"}));

    QString modalTitle;
    // Must be in place before the modal open below, which holds the test up until somebody closes
    // the window.
    testing_helpers::ModalAnswer answer([&](QWidget* w) {
      modalTitle = w->windowTitle();
      w->close();
    });
    module.open(ContabilModule::DiarioGeral, true);
    EXPECT_EQ(modalTitle, QStringLiteral("General Journal"));
    EXPECT_EQ(handle.error, CONTABIL_OK);
  }  // LibExit and unload
  EXPECT_TRUE(visibleWindowTitles().isEmpty());
  EXPECT_EQ(erp.count("ZEFRA__ZEFRA_SESSION"), 0);
  EXPECT_EQ(erp.count("ZEFRA_FIS__EMPRESA"), 2) << "the host's connection stays usable";
}

TEST(SharedLibrary, ErrorsReachTheHostThroughItsHandle) {
  ContabilModule module(kLibrary);
  ContabilDatabase handle{};
  // An unknown kind with no connection: the failure must show twice, as an exception from the
  // wrapper and as a code in the handle.
  handle.kind = 42;
  handle.connection = nullptr;
  EXPECT_THROW(module.dbSync(handle), std::runtime_error);
  EXPECT_EQ(handle.error, CONTABIL_ERROR_BAD_HANDLE);

  // A connection that is no ERP database: the session rows cannot be read.
  sqlite3* empty = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &empty), SQLITE_OK);
  handle.kind = CONTABIL_DB_SQLITE3;
  handle.connection = empty;
  // The handle still carries CONTABIL_ERROR_BAD_HANDLE from the first call, so finding
  // CONTABIL_ERROR afterwards shows that this call wrote its own code.
  try {
    module.dbSync(handle);
    ADD_FAILURE() << "DBSync succeeded without a session table";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(handle.error, CONTABIL_ERROR);
    EXPECT_NE(QString::fromUtf8(e.what()).indexOf(QStringLiteral("zefra_session"), 0,
                                                  Qt::CaseInsensitive),
              -1)
        << e.what();
  }
  // The module was handed this connection, so it is unloaded before the connection is closed.
  module.unload();
  sqlite3_close(empty);
}

}  // namespace
