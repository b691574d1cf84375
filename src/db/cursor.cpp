#include "db/cursor.h"

#include <sqlite3.h>

#include <algorithm>

#include "db/database.h"
#include "db/dialect.h"
#include "db/names.h"
#include "db/statement.h"

namespace db {

void Query::closeCursors(bool forget) {
  for (Cursor* c : cursors_) {
    c->release();
    if (forget) c->q_ = nullptr;
  }
  if (forget) cursors_.clear();
}

Cursor::Cursor(Query& query) : q_(&query) {
  q_->cursors_.push_back(this);
}

Cursor::~Cursor() {
  release();
  if (q_) std::erase(q_->cursors_, this);
}

void Cursor::release() {
  if (stmt_) sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  columns_.clear();
  decided_.clear();
  fetched_ = pos_ = 0;
  done_ = true;
}

void Cursor::close() {
  release();
}

void Cursor::open() {
  release();
  if (!q_) throw Error("The query of this cursor no longer exists");
  q_->ensureTranslated();
  std::shared_ptr<const Translation> t = q_->translation_;
  if (t->statements.size() != 1) throw Error("A cursor reads a single statement, not a block");
  sqlite3* h = q_->database().connection();
  const std::string& sql = t->statements.front().sql;
  sqlite3_stmt* st = prepareStatement(h, sql, 0);
  if (sqlite3_column_count(st) == 0) {
    sqlite3_finalize(st);
    throw Error("The statement returns no rows to read");
  }
  stmt_ = st;
  try {
    describe();
    run();
  } catch (...) {
    release();
    throw;
  }
}

void Cursor::describe() {
  const int n =
      totals_.start(q_->translation_->statements.front(), sqlite3_column_count(stmt_));
  columns_.assign(static_cast<std::size_t>(n), {});
  decided_.assign(static_cast<std::size_t>(n), false);
  for (int c = 0; c < n; ++c) {
    ResultSet::Column& col = columns_[static_cast<std::size_t>(c)];
    const char* name = sqlite3_column_name(stmt_, c);
    col.name = name ? name : "";
    col.type = declaredType(sqlite3_column_decltype(stmt_, c), col.declared);
    col.dateLike = col.type == FieldType::DateTime || !col.declared;
    decided_[static_cast<std::size_t>(c)] = col.declared;
  }
  for (Row& r : rows_) {
    r.tags.assign(static_cast<std::size_t>(n), ResultSet::kNull);
    r.cells.assign(static_cast<std::size_t>(n), {});
  }
}

void Cursor::run() {
  const TranslatedStatement& s = q_->translation_->statements.front();
  std::vector<const Value*> vals = q_->paramValues();
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  int n = std::min<int>(s.paramCount, sqlite3_bind_parameter_count(stmt_));
  for (int i = 1; i <= n; ++i) bindValue(stmt_, i, *vals[static_cast<std::size_t>(i - 1)]);
  segment_ = 0;
  segmentIndex_ = 0;
  totals_.restart();
  if (!segmentParam_.empty()) {
    segmentIndex_ = q_->translation_->paramIndex(segmentParam_) + 1;
    if (segmentIndex_ <= 0 || segmentIndex_ > n)
      throw Error("The statement has no parameter '" + segmentParam_ + "' to read in segments");
    if (!segments_.empty()) bindValue(stmt_, segmentIndex_, segments_.front());
  }
  filterCol_ = -1;
  if (filtered_) {
    filterCol_ = findField(filterField_);
    if (filterCol_ < 0) throw Error("Field '" + filterField_ + "' not found");
  }
  fetched_ = pos_ = 0;
  done_ = segmentIndex_ > 0 && segments_.empty();
  ensure(0);
}

void Cursor::setSegments(std::string name, std::vector<Value> values) {
  segmentParam_ = std::move(name);
  segments_ = std::move(values);
}

bool Cursor::readRow(Row& row) {
  int rc = sqlite3_step(stmt_);
  while (rc == SQLITE_DONE && segmentIndex_ > 0 && segment_ + 1 < segments_.size()) {
    sqlite3_reset(stmt_);
    bindValue(stmt_, segmentIndex_, segments_[++segment_]);
    totals_.restart();
    rc = sqlite3_step(stmt_);
  }
  if (rc != SQLITE_ROW) {
    done_ = true;
    if (rc == SQLITE_DONE) {
      // Lets go of the read transaction as soon as the rows are read.
      sqlite3_reset(stmt_);
      return false;
    }
    sqlite3* h = sqlite3_db_handle(stmt_);
    Error e(sqlite3_errmsg(h), sqlite3_extended_errcode(h));
    sqlite3_reset(stmt_);
    throw e;
  }
  row.bytes.clear();
  const int ncols = static_cast<int>(columns_.size());
  for (int c = 0; c < ncols; ++c) {
    const auto cc = static_cast<std::size_t>(c);
    Cell& cell = row.cells[cc];
    uint8_t& tag = row.tags[cc];
    sqlite3_value* v = sqlite3_column_value(stmt_, c);
    switch (sqlite3_value_type(v)) {
      case SQLITE_INTEGER:
        cell.d = static_cast<double>(sqlite3_value_int64(v));
        tag = ResultSet::kFloat;
        break;
      case SQLITE_FLOAT:
        cell.d = sqlite3_value_double(v);
        tag = ResultSet::kFloat;
        break;
      case SQLITE_TEXT:
      case SQLITE_BLOB: {
        const bool isText = sqlite3_value_type(v) == SQLITE_TEXT;
        const unsigned char* p = isText ? sqlite3_value_text(v)
                                        : static_cast<const unsigned char*>(sqlite3_value_blob(v));
        const int len = sqlite3_value_bytes(v);
        DateTime d;
        if (isText && columns_[cc].dateLike && canonicalDate(p, len, d)) {
          cell.packed = ResultSet::pack(d);
          tag = ResultSet::kDateTime;
        } else {
          cell.off = static_cast<uint32_t>(row.bytes.size());
          cell.len = static_cast<uint32_t>(len);
          row.bytes.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(len));
          tag = isText ? ResultSet::kText : ResultSet::kBlob;
        }
        break;
      }
      default:
        tag = ResultSet::kNull;
        break;
    }
    if (!decided_[cc] && tag != ResultSet::kNull) {
      decided_[cc] = true;
      columns_[cc].type = typeOfTag(static_cast<ResultSet::Tag>(tag));
      columns_[cc].dateLike = columns_[cc].type == FieldType::DateTime;
    }
  }
  if (totals_.active())
    for (const RunningTotals::Total& t : totals_.add(stmt_)) {
      const auto cc = static_cast<std::size_t>(t.column);
      row.cells[cc].d = t.value;
      row.tags[cc] = t.null ? ResultSet::kNull : ResultSet::kFloat;
      if (!t.null && !decided_[cc]) {
        decided_[cc] = true;
        columns_[cc].type = typeOfTag(ResultSet::kFloat);
        columns_[cc].dateLike = false;
      }
    }
  return true;
}

bool Cursor::keeps(const Row& row) const {
  const auto c = static_cast<std::size_t>(filterCol_);
  const auto tag = static_cast<ResultSet::Tag>(row.tags[c]);
  const Cell& cell = row.cells[c];
  const bool isBytes = tag == ResultSet::kText || tag == ResultSet::kBlob;
  return cellMatches(
      tag, cell.d, tag == ResultSet::kDateTime ? ResultSet::unpack(cell.packed) : DateTime{},
      isBytes ? std::string_view(row.bytes).substr(cell.off, cell.len) : std::string_view{},
      filterValue_);
}

void Cursor::ensure(int64_t n) {
  while (!done_ && fetched_ <= n) {
    Row& r = rows_[static_cast<std::size_t>(fetched_ % kWindow)];
    if (!readRow(r)) break;
    if (filterCol_ >= 0 && !keeps(r)) continue;
    ++fetched_;
  }
}

const Cursor::Row* Cursor::rowAt(int64_t n) const {
  if (n < 0 || n >= fetched_ || n < fetched_ - kWindow) return nullptr;
  return &rows_[static_cast<std::size_t>(n % kWindow)];
}

// --- navigation ---

namespace {

[[noreturn]] void notOpen() {
  throw Error("Cursor is not open");
}

}  // namespace

void Cursor::first() {
  if (!active()) notOpen();
  if (rowAt(0) || isEmpty())
    pos_ = 0;
  else
    run();
}

void Cursor::next() {
  if (!active()) notOpen();
  if (eof()) return;
  ++pos_;
  ensure(pos_);
}

void Cursor::prior() {
  if (!active()) notOpen();
  if (pos_ == 0) return;
  if (!rowAt(pos_ - 1))
    throw Error("A cursor goes back one row at most; row " + std::to_string(pos_) +
                " is no longer kept");
  --pos_;
}

void Cursor::moveBy(int64_t distance) {
  if (distance < -1) throw Error("A cursor goes back one row at most");
  if (distance == -1) return prior();
  for (int64_t i = 0; i < distance && !eof(); ++i) next();
}

// --- fields ---

const ResultSet::Column& Cursor::column(int c) const {
  if (c < 0 || c >= fieldCount()) throw Error("Field index " + std::to_string(c) + " out of range");
  return columns_[static_cast<std::size_t>(c)];
}

std::vector<std::string> Cursor::fieldNames() const {
  std::vector<std::string> r;
  for (const auto& col : columns_) r.push_back(col.name);
  return r;
}

int Cursor::findField(std::string_view name) const {
  for (std::size_t c = 0; c < columns_.size(); ++c)
    if (equalNoCase(columns_[c].name, name)) return static_cast<int>(c);
  return -1;
}

ResultSet::Tag Cursor::tag(int c) const {
  column(c);
  const Row* r = current();
  return r ? static_cast<ResultSet::Tag>(r->tags[static_cast<std::size_t>(c)]) : ResultSet::kNull;
}

double Cursor::number(int c) const {
  return tag(c) == ResultSet::kFloat ? current()->cells[static_cast<std::size_t>(c)].d : 0;
}

DateTime Cursor::dateTime(int c) const {
  return tag(c) == ResultSet::kDateTime
             ? ResultSet::unpack(current()->cells[static_cast<std::size_t>(c)].packed)
             : DateTime{};
}

std::string_view Cursor::text(int c) const {
  ResultSet::Tag t = tag(c);
  if (t != ResultSet::kText && t != ResultSet::kBlob) return {};
  const Row& r = *current();
  const Cell& cell = r.cells[static_cast<std::size_t>(c)];
  return std::string_view(r.bytes).substr(cell.off, cell.len);
}

Value Cursor::cellValue(const Row& row, int c) const {
  const auto cc = static_cast<std::size_t>(c);
  const Cell& cell = row.cells[cc];
  switch (row.tags[cc]) {
    case ResultSet::kFloat:
      return Value(cell.d);
    case ResultSet::kDateTime:
      return Value(ResultSet::unpack(cell.packed));
    case ResultSet::kText:
      return Value(std::string(row.bytes, cell.off, cell.len));
    case ResultSet::kBlob:
      return Value(Blob{std::string(row.bytes, cell.off, cell.len)});
    default:
      return Value();
  }
}

Value Cursor::value(int c) const {
  column(c);
  const Row* r = current();
  return r ? cellValue(*r, c) : Value();
}

Value Cursor::peek(int offset, int c) {
  column(c);
  if (offset < -1 || offset > 1) throw Error("A cursor looks one row ahead or behind at most");
  if (eof()) return Value();
  const int64_t n = pos_ + offset;
  if (offset > 0) ensure(n);
  const Row* r = rowAt(n);
  return r ? cellValue(*r, c) : Value();
}

// --- filter ---

void Cursor::setFilter(std::string_view fieldName, const Value& value) {
  filterField_ = std::string(fieldName);
  filterValue_ = value;
  if (active() && filtered_) run();
}

void Cursor::setFiltered(bool on) {
  if (on == filtered_) return;
  filtered_ = on;
  if (active()) run();
}

}  // namespace db
