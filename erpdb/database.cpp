#include "erpdb/database.h"

#include <filesystem>

#include "erpdb/schema.h"
#include "erpdb/server.h"
#include "erpdb/sqlite_util.h"

namespace erpdb {

void ConnectionCloser::operator()(sqlite3* db) const {
  sqlite3_close_v2(db);
}

namespace {

Connection open(const std::string& path, int flags) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  Connection db(raw);
  if (rc != SQLITE_OK)
    throw Error("cannot open " + path + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory"));
  sqlite3_busy_timeout(raw, 5000);
  installServer(raw);
  return db;
}

}  // namespace

Connection openDatabase(const std::string& path) {
  if (!std::filesystem::exists(path)) throw Error("no such database file: " + path);
  Connection db = open(path, SQLITE_OPEN_READWRITE);
  try {
    Stmt st(db.get(),
            "SELECT COUNT(*) FROM sqlite_schema WHERE name IN ('ZEFRA_FIS__EMPRESA', "
            "'ZEFRA_FIS__LANCAMENTO_CONTABIL', 'ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL')");
    if (!st.step() || st.int64(0) != 3) throw Error("");
  } catch (const Error&) {
    throw Error(path + " is not an ERP database");
  }
  return db;
}

Connection createDatabaseFile(const std::string& path) {
  if (std::filesystem::exists(path)) throw Error(path + " already exists");
  return open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

Connection openMemoryDatabase() {
  Connection db = open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  createSchema(db.get());
  return db;
}

}  // namespace erpdb
