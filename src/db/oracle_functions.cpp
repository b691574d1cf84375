#include "db/oracle_functions.h"

#include <sqlite3.h>

#include "db/error.h"

namespace db {

FunctionList registerOracleFunctions(sqlite3*, ConnectionState*, bool) {
  return {};
}

void unregisterOracleFunctions(sqlite3* h, const FunctionList& functions) {
  for (const auto& [name, n] : functions)
    sqlite3_create_function_v2(h, name.c_str(), n, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr,
                               nullptr);
}

void prepareSession(sqlite3* h) {
  char* err = nullptr;
  int rc =
      sqlite3_exec(h, "CREATE TEMP TABLE IF NOT EXISTS ORA_SESSION(NAME TEXT PRIMARY KEY, VALUE)",
                   nullptr, nullptr, &err);
  sqlite3_stmt* probe = nullptr;
  bool hasDual = sqlite3_prepare_v2(h, "SELECT 1 FROM DUAL", -1, &probe, nullptr) == SQLITE_OK;
  sqlite3_finalize(probe);
  if (rc == SQLITE_OK && !hasDual)
    rc = sqlite3_exec(h, "CREATE TEMP TABLE DUAL(DUMMY TEXT); INSERT INTO temp.DUAL VALUES('X')",
                      nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : "cannot prepare the session";
    sqlite3_free(err);
    throw Error(msg, rc);
  }
}

}  // namespace db
