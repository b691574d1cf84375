#include "db/result_set.h"

#include <sqlite3.h>

#include <algorithm>

#include "db/error.h"
#include "db/names.h"

namespace db {

namespace {

FieldType declaredType(const char* decl, bool& known) {
  known = decl && *decl;
  if (!known) return FieldType::String;
  std::string d = upper(decl);
  if (d.find("DATE") != std::string::npos || d.find("TIME") != std::string::npos)
    return FieldType::DateTime;
  if (d.find("CHAR") != std::string::npos || d.find("TEXT") != std::string::npos ||
      d.find("CLOB") != std::string::npos)
    return FieldType::String;
  if (d.find("BLOB") != std::string::npos) return FieldType::Blob;
  return FieldType::Float;
}

inline bool dig(unsigned char c) {
  return static_cast<unsigned>(c - '0') < 10u;
}

// Only the exact stored forms "YYYY-MM-DD" and "YYYY-MM-DD HH:MM:SS" become
// dates, so a date's text form reads back as it was stored.
bool canonicalDate(const unsigned char* p, int n, DateTime& out) {
  if (n != 10 && n != 19) return false;
  if (!(dig(p[0]) && dig(p[1]) && dig(p[2]) && dig(p[3]) && p[4] == '-' && dig(p[5]) && dig(p[6]) &&
        p[7] == '-' && dig(p[8]) && dig(p[9])))
    return false;
  out.year = (p[0] - '0') * 1000 + (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
  out.month = (p[5] - '0') * 10 + (p[6] - '0');
  out.day = (p[8] - '0') * 10 + (p[9] - '0');
  out.hour = out.minute = out.second = 0;
  if (n == 19) {
    if (!(p[10] == ' ' && dig(p[11]) && dig(p[12]) && p[13] == ':' && dig(p[14]) && dig(p[15]) &&
          p[16] == ':' && dig(p[17]) && dig(p[18])))
      return false;
    out.hour = (p[11] - '0') * 10 + (p[12] - '0');
    out.minute = (p[14] - '0') * 10 + (p[15] - '0');
    out.second = (p[17] - '0') * 10 + (p[18] - '0');
  }
  return out.valid();
}

}  // namespace

uint64_t ResultSet::store(const char* p, std::size_t n) {
  uint64_t off = arena_.size();
  uint32_t len = static_cast<uint32_t>(n);
  if (arena_.capacity() < off + sizeof len + n)
    arena_.reserve(std::max<std::size_t>(arena_.capacity() * 2, off + sizeof len + n + 4096));
  arena_.resize(off + sizeof len + n);
  std::memcpy(arena_.data() + off, &len, sizeof len);
  if (n) std::memcpy(arena_.data() + off + sizeof len, p, n);
  return off;
}

void ResultSet::fetch(sqlite3_stmt* stmt, int rc) {
  cols_ = static_cast<std::size_t>(sqlite3_column_count(stmt));
  columns_.resize(cols_);
  for (std::size_t c = 0; c < cols_; ++c) {
    Column& col = columns_[c];
    const char* name = sqlite3_column_name(stmt, static_cast<int>(c));
    col.name = name ? name : "";
    col.type = declaredType(sqlite3_column_decltype(stmt, static_cast<int>(c)), col.declared);
    col.dateLike = col.type == FieldType::DateTime || !col.declared;
  }
  std::vector<bool> decided(cols_, false);
  for (std::size_t c = 0; c < cols_; ++c) decided[c] = columns_[c].declared;
  const int ncols = static_cast<int>(cols_);
  while (rc == SQLITE_ROW) {
    std::size_t base = cells_.size();
    cells_.resize(base + cols_);
    tags_.resize(base + cols_);
    Cell* cell = cells_.data() + base;
    uint8_t* tag = tags_.data() + base;
    for (int c = 0; c < ncols; ++c) {
      switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER:
          cell[c].d = static_cast<double>(sqlite3_column_int64(stmt, c));
          tag[c] = kFloat;
          break;
        case SQLITE_FLOAT:
          cell[c].d = sqlite3_column_double(stmt, c);
          tag[c] = kFloat;
          break;
        case SQLITE_TEXT: {
          const unsigned char* p = sqlite3_column_text(stmt, c);
          int n = sqlite3_column_bytes(stmt, c);
          DateTime d;
          if (columns_[c].dateLike && canonicalDate(p, n, d)) {
            cell[c].i = pack(d);
            tag[c] = kDateTime;
          } else {
            cell[c].off = store(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
            tag[c] = kText;
          }
          break;
        }
        case SQLITE_BLOB: {
          const void* p = sqlite3_column_blob(stmt, c);
          int n = sqlite3_column_bytes(stmt, c);
          cell[c].off = store(static_cast<const char*>(p), static_cast<std::size_t>(n));
          tag[c] = kBlob;
          break;
        }
        default:
          cell[c].i = 0;
          tag[c] = kNull;
          break;
      }
      if (!decided[c] && tag[c] != kNull) {
        decided[c] = true;
        Column& col = columns_[c];
        col.type = tag[c] == kFloat      ? FieldType::Float
                   : tag[c] == kDateTime ? FieldType::DateTime
                   : tag[c] == kBlob     ? FieldType::Blob
                                         : FieldType::String;
        col.dateLike = col.type == FieldType::DateTime;
      }
    }
    rc = sqlite3_step(stmt);
  }
  if (rc != SQLITE_DONE) {
    sqlite3* h = sqlite3_db_handle(stmt);
    throw Error(sqlite3_errmsg(h), sqlite3_extended_errcode(h));
  }
}

int ResultSet::findColumn(std::string_view name) const {
  for (std::size_t c = 0; c < columns_.size(); ++c)
    if (equalNoCase(columns_[c].name, name)) return static_cast<int>(c);
  return -1;
}

Value ResultSet::value(std::size_t row, int col) const {
  switch (tag(row, col)) {
    case kFloat:
      return Value(number(row, col));
    case kText:
      return Value(std::string(bytes(row, col)));
    case kDateTime:
      return Value(dateTime(row, col));
    case kBlob:
      return Value(Blob{std::string(bytes(row, col))});
    default:
      return Value();
  }
}

void ResultSet::setValue(std::size_t row, int col, const Value& v) {
  std::size_t i = row * cols_ + static_cast<std::size_t>(col);
  switch (v.type()) {
    case Value::Type::Null:
      tags_[i] = kNull;
      break;
    case Value::Type::Integer:
    case Value::Type::Float:
      cells_[i].d = v.toFloat();
      tags_[i] = kFloat;
      break;
    case Value::Type::Text: {
      const std::string& s = v.textRaw();
      if (s.empty()) {
        tags_[i] = kNull;  // Oracle's empty string is null
      } else {
        cells_[i].off = store(s.data(), s.size());
        tags_[i] = kText;
      }
      break;
    }
    case Value::Type::DateTime:
      cells_[i].i = pack(v.dateTimeRaw());
      tags_[i] = kDateTime;
      break;
    case Value::Type::Blob:
      cells_[i].off = store(v.blobRaw().bytes.data(), v.blobRaw().bytes.size());
      tags_[i] = kBlob;
      break;
  }
}

}  // namespace db
