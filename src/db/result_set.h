#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "db/query.h"
#include "db/value.h"

struct sqlite3_stmt;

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
  // the first sqlite3_step. Throws db::Error with the database's message.
  void fetch(sqlite3_stmt* stmt, int rc);

  int columnCount() const { return static_cast<int>(columns_.size()); }
  std::size_t rowCount() const { return cols_ ? tags_.size() / cols_ : 0; }
  const Column& column(int c) const { return columns_[c]; }
  int findColumn(std::string_view name) const;

  Tag tag(std::size_t row, int col) const { return static_cast<Tag>(tags_[row * cols_ + col]); }
  double number(std::size_t row, int col) const { return cells_[row * cols_ + col].d; }
  std::string_view bytes(std::size_t row, int col) const {
    uint64_t off = cells_[row * cols_ + col].off;
    uint32_t n;
    std::memcpy(&n, arena_.data() + off, sizeof n);
    return {arena_.data() + off + sizeof n, n};
  }
  DateTime dateTime(std::size_t row, int col) const { return unpack(cells_[row * cols_ + col].i); }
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
    uint64_t off;
  };
  uint64_t store(const char* p, std::size_t n);

  std::vector<Column> columns_;
  std::size_t cols_ = 0;
  std::vector<Cell> cells_;
  std::vector<uint8_t> tags_;
  std::vector<char> arena_;
};

}  // namespace db
