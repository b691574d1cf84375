#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace erpdb {

// A failure of the ERP database itself (open, schema, generation).
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs one or more statements; throws Error with SQLite's message.
void exec(sqlite3* db, const char* sql);

// A prepared statement owned for one scope. Bind indexes are 1-based.
class Stmt {
 public:
  Stmt(sqlite3* db, std::string_view sql);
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
};

}  // namespace erpdb
