#include "erpdb/database.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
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
    ::unlink(path.c_str());
    throw;
  }
}

void buildDatabaseFile(const std::string& path, const std::function<void(sqlite3*)>& fill,
                       const std::function<void(const std::string&)>& building) {
  const char* const companions[] = {"-journal", "-wal", "-shm"};
  // It will hold password hashes: its owner's only, whatever stood there.
  std::optional<util::OutputFile> file;
  try {
    file.emplace(path, util::OutputOptions{0600});
  } catch (const util::OutputError& e) {
    throw Error(e.what());
  }
  const std::string part = file->path();
  if (building) building(part);
  try {
    Connection db = open(part, SQLITE_OPEN_READWRITE);
    fill(db.get());
  } catch (...) {
    for (const char* c : companions) ::unlink((part + c).c_str());
    throw;
  }
  // SQLite names the journal after the file a link leads to.
  std::string real = path;
  if (char* resolved = ::realpath(path.c_str(), nullptr)) {
    real = resolved;
    std::free(resolved);
  }
  for (const char* c : companions) {
    ::unlink((path + c).c_str());
    ::unlink((real + c).c_str());
  }
  try {
    file->install();
  } catch (const util::OutputError& e) {
    throw Error(e.what());
  }
}

Connection openMemoryDatabase() {
  Connection db = open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  createSchema(db.get());
  return db;
}

}  // namespace erpdb
