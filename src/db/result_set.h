#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "db/dialect.h"
#include "db/query.h"
#include "db/value.h"

struct sqlite3_stmt;
typedef struct pg_result PGresult;

namespace db {

// The rows of an opened query, held compactly: one 8-byte cell and one tag
// byte per value, row after row; text and bytes live in one arena. Dates are
// kept parsed (packed y/m/d h:m:s) so reading them costs no parsing.
class ResultSet {
 public:
  enum Tag : uint8_t { kNull, kFloat, kText, kDateTime, kBlob };

  struct Column {
    std::string name;
    FieldType type = FieldType::String;
    bool declared = false;  // type comes from the column's declaration
    bool dateLike = false;  // ISO date text is kept as DateTime
  };

  // Reads every remaining row of a stepped statement; `rc` is the result of
  // the first sqlite3_step, `translated` what it was prepared from. Throws
  // db::Error with the database's message.
  void fetch(sqlite3_stmt* stmt, int rc, const TranslatedStatement& translated);
  // Takes every row of a PostgreSQL result.
  void fetch(const PGresult* result);

  int columnCount() const { return static_cast<int>(columns_.size()); }
  std::size_t rowCount() const { return rows_.size(); }
  const Column& column(int c) const { return columns_[c]; }
  int findColumn(std::string_view name) const;

  Tag tag(std::size_t row, int col) const { return static_cast<Tag>(tags(row)[col]); }
  double number(std::size_t row, int col) const { return rows_[row][col].d; }
  std::string_view bytes(std::size_t row, int col) const {
    const char* p = rows_[row][col].p;
    uint32_t n;
    std::memcpy(&n, p, sizeof n);
    return {p + sizeof n, n};
  }
  DateTime dateTime(std::size_t row, int col) const { return unpack(rows_[row][col].i); }
  Value value(std::size_t row, int col) const;
  void setValue(std::size_t row, int col, const Value& v);

  static int64_t pack(const DateTime& d) {
    return (int64_t{d.year} << 40) | (int64_t{d.month} << 32) | (int64_t{d.day} << 24) |
           (d.hour << 16) | (d.minute << 8) | d.second;
  }
  static DateTime unpack(int64_t p) {
    return {static_cast<int>(p >> 40),          static_cast<int>((p >> 32) & 0xff),
            static_cast<int>((p >> 24) & 0xff), static_cast<int>((p >> 16) & 0xff),
            static_cast<int>((p >> 8) & 0xff),  static_cast<int>(p & 0xff)};
  }

 private:
  union Cell {
    double d;
    int64_t i;
    const char* p;  // [uint32 length][bytes] in the arena
  };
  // Memory that never moves once handed out: large blocks, so that a result
  // of a million rows costs few page faults and no copying as it grows.
  class Arena {
   public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena();
    char* allocate(std::size_t n, std::size_t align);

   private:
    std::vector<std::pair<char*, std::size_t>> blocks_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
  };

  const uint8_t* tags(std::size_t row) const {
    return reinterpret_cast<const uint8_t*>(rows_[row] + columns_.size());
  }
  uint8_t* tags(std::size_t row) {
    return reinterpret_cast<uint8_t*>(rows_[row] + columns_.size());
  }
  const char* store(const char* p, std::size_t n);

  std::vector<Column> columns_;
  std::vector<Cell*> rows_;  // each row: its cells, then one tag byte per cell
  Arena arena_;
};

}  // namespace db
