#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace erpdb {

// A failure of the ERP database itself (open, schema, generation).
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs one or more statements; throws Error with SQLite's message.
void exec(sqlite3* db, const char* sql);

// Prepared statements kept for the life of a connection, for the stored
// functions that run once per report line. installServer finalizes them as
// soon as the connection starts closing, so they never keep it open.
class StatementCache {
 public:
  StatementCache() = default;
  ~StatementCache() { clear(); }
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // The cached statement for the text (prepared on first use), or nullptr
  // when it is in use further up the stack.
  sqlite3_stmt* take(sqlite3* db, const std::string& sql);
  void clear();

 private:
  std::unordered_map<std::string, sqlite3_stmt*> stmts_;
};

// A prepared statement for one scope. Bind indexes are 1-based. With a
// cache the statement is borrowed from it and only reset at the end.
class Stmt {
 public:
  Stmt(sqlite3* db, std::string_view sql);
  Stmt(sqlite3* db, const std::string& sql, StatementCache* cache);
  ~Stmt();
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  Stmt& bind(int i, std::int64_t v);
  Stmt& bind(int i, int v) { return bind(i, static_cast<std::int64_t>(v)); }
  Stmt& bind(int i, long long v) { return bind(i, static_cast<std::int64_t>(v)); }
  Stmt& bind(int i, double v);
  Stmt& bind(int i, std::string_view v);
  Stmt& bind(int i, const char* v) { return bind(i, std::string_view(v)); }
  Stmt& bindBlob(int i, const void* data, int size);
  Stmt& bindNull(int i);
  Stmt& bindValue(int i, sqlite3_value* v);

  // Steps once; true while a row is available. Throws on error.
  bool step();
  // Steps to the end, then resets and clears the bindings for reuse.
  void run();
  void reset();

  std::int64_t int64(int col) const { return sqlite3_column_int64(stmt_, col); }
  double real(int col) const { return sqlite3_column_double(stmt_, col); }
  bool isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
  std::string text(int col) const;
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  bool borrowed_ = false;
};

}  // namespace erpdb
