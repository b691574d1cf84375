#include "erpdb/database.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "erpdb/schema.h"
#include "erpdb/server.h"
#include "erpdb/sqlite_util.h"
#include "util/output_file.h"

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
  // Write-ahead log, as the module's connections use it: a writer (the
  // generator, a posting) never blocks the reports reading meanwhile. An
  // older file another connection is using stays as it is, without waiting.
  if (sqlite3_db_readonly(raw, "main") == 0)
    sqlite3_exec(raw, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  sqlite3_busy_timeout(raw, 30000);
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
  // Made here, empty, so that it never exists with wider permissions.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) throw Error(path + " already exists");
    throw Error("cannot create " + path + ": " + std::strerror(errno));
  }
  ::close(fd);
  try {
    return open(path, SQLITE_OPEN_READWRITE);
  } catch (...) {
    util::removeFile(path);
    throw;
  }
}

void buildDatabaseFile(const std::string& path, const std::function<void(sqlite3*)>& fill) {
  const std::string part = util::partName(path);
  const char* const companions[] = {"", "-journal", "-wal", "-shm"};
  for (const char* c : companions) util::removeFile(part + c);
  try {
    Connection db = createDatabaseFile(part);
    fill(db.get());
  } catch (...) {
    for (const char* c : companions) util::removeFile(part + c);
    throw;
  }
  for (size_t i = 1; i < std::size(companions); ++i) util::removeFile(path + companions[i]);
  try {
    util::installFile(part, path);
  } catch (const std::system_error& e) {
    throw Error(e.what());
  }
}

Connection openMemoryDatabase() {
  Connection db = open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  createSchema(db.get());
  return db;
}

}  // namespace erpdb
