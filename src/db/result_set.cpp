/*
 * Copies the rows of a running SQLite statement into memory and gives them back cell by cell.
 * fetch() settles each column's type while it reads, and writes every row as one arena block: the
 * cells first, then one tag byte per cell. The tag says which member of the cell holds the value,
 * so it must change together with the cell. Text and blob cells point to length-prefixed bytes in
 * the same arena, whose destructor frees everything at once.
 */
#include "db/result_set.h"

#include <sqlite3.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "db/error.h"
#include "db/names.h"
#include "db/running_totals.h"
#include "db/statement.h"

namespace db {

// Tests run in order and the first match wins, ignoring case: "timestamp" gives DateTime,
// "VARCHAR2(10)" String and "NUMBER" Float. With a null or empty declaration, known is false and
// String is only a placeholder until fetch() sees a value.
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

namespace {

inline bool dig(unsigned char c) {
  // A character below '0' gives a negative difference that wraps to a huge unsigned number, so one
  // comparison checks both ends of the range.
  return static_cast<unsigned>(c - '0') < 10u;
}

}  // namespace

// Accepts exactly "YYYY-MM-DD" (10 bytes) or "YYYY-MM-DD HH:MM:SS" (19 bytes). The length is
// checked first so that no index runs past the text. The pattern only proves digits and
// separators; out.valid() has the last word on the numbers. On false, out may be partly filled and
// must not be used.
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

FieldType typeOfTag(ResultSet::Tag tag) {
  return tag == ResultSet::kFloat      ? FieldType::Float
         : tag == ResultSet::kDateTime ? FieldType::DateTime
         : tag == ResultSet::kBlob     ? FieldType::Blob
                                       : FieldType::String;
}

bool cellMatches(ResultSet::Tag tag, double number, const DateTime& date, std::string_view bytes,
                 const Value& want) {
  // An empty text counts as null, as in Oracle, so both look for null cells. Settling this first
  // means the cases below always have a real value to compare.
  if (want.isNull() || (want.type() == Value::Type::Text && want.textRaw().empty()))
    return tag == ResultSet::kNull;
  switch (tag) {
    case ResultSet::kNull:
      return false;
    case ResultSet::kFloat:
      // A wanted value that cannot be read as a number makes the cell a mismatch instead of ending
      // the filter with an error.
      try {
        return number == want.toFloat();
      } catch (const Error&) {
        return false;
      }
    case ResultSet::kDateTime:
      try {
        return date == want.toDateTime();
      } catch (const Error&) {
        return false;
      }
    default:
      return bytes == want.toString();
  }
}

namespace {

constexpr std::size_t kBlock = std::size_t{4} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

ResultSet::Arena::~Arena() {
  for (auto& [p, n] : blocks_) std::free(p);
}

char* ResultSet::Arena::allocate(std::size_t n, std::size_t align) {
  // Bytes to skip to reach the next multiple of align: at an address ending in 13 with align 8, (8
  // - 5) % 8 = 3. The outer remainder turns 8 into 0 when the address is already aligned.
  std::size_t pad = (align - reinterpret_cast<uintptr_t>(next_) % align) % align;
  if (n + pad > left_) {
    // Rounds up to whole 2 MB units, as aligned_alloc wants a size that is a multiple of the
    // alignment: a 5 MB request takes 6 MB, a small one the 4 MB minimum. What was left of the
    // previous block stays unused.
    std::size_t size = std::max(kBlock, (n + kHugePage - 1) / kHugePage * kHugePage);
    char* b = static_cast<char*>(std::aligned_alloc(kHugePage, size));
    if (!b) throw std::bad_alloc();
    // Huge pages where the system offers them on request: a big result
    // set then faults in 2 MB at a time instead of 4 KB.
    madvise(b, size, MADV_HUGEPAGE);
    blocks_.emplace_back(b, size);
    next_ = b;
    left_ = size;
    pad = 0;
  }
  char* r = next_ + pad;
  next_ = r + n;
  left_ -= n + pad;
  return r;
}

const char* ResultSet::store(const char* p, std::size_t n) {
  auto len = static_cast<uint32_t>(n);
  // The length goes in front of the bytes, so a cell needs just one pointer and the data may
  // contain zero bytes. With align 1 the prefix can sit at any address, hence memcpy rather than a
  // direct write.
  char* d = arena_.allocate(sizeof len + n, 1);
  std::memcpy(d, &len, sizeof len);
  // SQLite gives a null pointer for a zero-length blob, which must not reach memcpy.
  if (n) std::memcpy(d + sizeof len, p, n);
  return d;
}

// The caller has already made the first sqlite3_step and passes its result as rc, so the loop
// stores the current row before stepping on.
void ResultSet::fetch(sqlite3_stmt* stmt, int rc, const TranslatedStatement& translated) {
  RunningTotals totals;
  const int ncols = totals.start(translated, sqlite3_column_count(stmt));
  columns_.resize(static_cast<std::size_t>(ncols));
  std::vector<bool> decided(columns_.size(), false);
  for (int c = 0; c < ncols; ++c) {
    Column& col = columns_[static_cast<std::size_t>(c)];
    const char* name = sqlite3_column_name(stmt, c);
    col.name = name ? name : "";
    col.type = declaredType(sqlite3_column_decltype(stmt, c), col.declared);
    // Undeclared columns are tried as dates too, until their first non-null value decides.
    col.dateLike = col.type == FieldType::DateTime || !col.declared;
    decided[static_cast<std::size_t>(c)] = col.declared;
  }
  auto undecided = static_cast<std::size_t>(std::count(decided.begin(), decided.end(), false));
  // Tags follow the cells because single bytes need no alignment: with 8-byte cells, three columns
  // take 3 * 9 = 27 bytes.
  const std::size_t rowBytes = static_cast<std::size_t>(ncols) * (sizeof(Cell) + 1);
  while (rc == SQLITE_ROW) {
    Cell* cell = reinterpret_cast<Cell*>(arena_.allocate(rowBytes, alignof(Cell)));
    rows_.push_back(cell);
    uint8_t* tag = reinterpret_cast<uint8_t*>(cell + ncols);
    for (int c = 0; c < ncols; ++c) {
      // One call into SQLite per value: the column's value object is read
      // directly (the connection is used from one thread only).
      sqlite3_value* v = sqlite3_column_value(stmt, c);
      switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
          cell[c].d = static_cast<double>(sqlite3_value_int64(v));
          tag[c] = kFloat;
          break;
        case SQLITE_FLOAT:
          cell[c].d = sqlite3_value_double(v);
          tag[c] = kFloat;
          break;
        case SQLITE_TEXT: {
          const unsigned char* p = sqlite3_value_text(v);
          // The length is asked for after sqlite3_value_text, since that call may convert the
          // value and change its byte count.
          int n = sqlite3_value_bytes(v);
          DateTime d;
          if (columns_[static_cast<std::size_t>(c)].dateLike && canonicalDate(p, n, d)) {
            cell[c].i = pack(d);
            tag[c] = kDateTime;
          } else {
            cell[c].p = store(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
            tag[c] = kText;
          }
          break;
        }
        case SQLITE_BLOB: {
          const void* p = sqlite3_value_blob(v);
          int n = sqlite3_value_bytes(v);
          cell[c].p = store(static_cast<const char*>(p), static_cast<std::size_t>(n));
          tag[c] = kBlob;
          break;
        }
        default:
          cell[c].i = 0;
          tag[c] = kNull;
          break;
      }
      // The first non-null value fixes the type of an undeclared column. If it is "2024-03-05",
      // the column becomes DateTime and a later "abc" is still kept as text; if "abc" comes first,
      // later dates stay text.
      if (undecided && !decided[static_cast<std::size_t>(c)] && tag[c] != kNull) {
        decided[static_cast<std::size_t>(c)] = true;
        --undecided;
        Column& col = columns_[static_cast<std::size_t>(c)];
        col.type = typeOfTag(static_cast<Tag>(tag[c]));
        col.dateLike = col.type == FieldType::DateTime;
      }
    }
    // Totals replace the values just stored in their columns, and must be added before the next
    // step moves the statement off this row.
    if (totals.active())
      for (const RunningTotals::Total& t : totals.add(stmt)) {
        cell[t.column].d = t.value;
        tag[t.column] = t.null ? kNull : kFloat;
        if (!t.null && !decided[static_cast<std::size_t>(t.column)]) {
          decided[static_cast<std::size_t>(t.column)] = true;
          --undecided;
          columns_[static_cast<std::size_t>(t.column)].type = typeOfTag(kFloat);
          columns_[static_cast<std::size_t>(t.column)].dateLike = false;
        }
      }
    rc = sqlite3_step(stmt);
  }
  // The loop also ends on a failed step, so anything but SQLITE_DONE is raised rather than passing
  // off a partial result as complete.
  if (rc != SQLITE_DONE) throw lastError(sqlite3_db_handle(stmt));
}

// Ignores case; among columns of the same name the leftmost is found.
int ResultSet::findColumn(std::string_view name) const {
  for (std::size_t c = 0; c < columns_.size(); ++c)
    if (equalNoCase(columns_[c].name, name)) return static_cast<int>(c);
  return -1;
}

// Goes by the cell's own tag, not the column's type, since the two can differ.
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

// Changes the cell and its tag but leaves the column's type alone. New text or bytes take fresh
// arena space; the old bytes are not reclaimed until the arena goes.
void ResultSet::setValue(std::size_t row, int col, const Value& v) {
  Cell& cell = rows_[row][col];
  uint8_t& tag = tags(row)[col];
  switch (v.type()) {
    case Value::Type::Null:
      tag = kNull;
      break;
    case Value::Type::Integer:
    case Value::Type::Float:
      cell.d = v.toFloat();
      tag = kFloat;
      break;
    case Value::Type::Text: {
      const std::string& s = v.textRaw();
      if (s.empty()) {
        tag = kNull;  // Oracle's empty string is null
      } else {
        cell.p = store(s.data(), s.size());
        tag = kText;
      }
      break;
    }
    case Value::Type::DateTime:
      cell.i = pack(v.dateTimeRaw());
      tag = kDateTime;
      break;
    case Value::Type::Blob:
      cell.p = store(v.blobRaw().bytes.data(), v.blobRaw().bytes.size());
      tag = kBlob;
      break;
  }
}

}  // namespace db
