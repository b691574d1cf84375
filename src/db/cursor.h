#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/query.h"
#include "db/result_set.h"
#include "db/value.h"

struct sqlite3_stmt;

namespace db {

// Forward reading of a large result: the statement of a Query (its SQL text
// and the values bound to it, on its database) read row by row, keeping only
// the current row, the one before it and the one after it. Memory does not
// grow with the number of rows; the Query's own result set is not touched.
//
//   db::Cursor c(query);       // query: text set, parameters bound
//   c.open();                  // runs the statement, stands on the first row
//   for (; !c.eof(); c.next()) use(c.value(0), c.text(1));
//   c.first();                 // runs the statement again from the start
//
// Navigation follows Query: eof() is past the last row (fields read null),
// bof() is true on the first row, prior() on the first row stays there.
// prior() may go back at least one row (also from eof to the last row);
// moving to a row no longer kept raises db::Error, as does peek() beyond one
// row. Three rows are kept: the last three read.
// first() runs the statement again unless the first row is still kept.
//
// The filter keeps the rows where a field equals a value, with Query's
// rules; setting it or switching it runs the statement again from the start.
//
// Column types follow Query's rule, except that for a column without a
// declared type the first non-null value read so far decides (a column whose
// rows are all null until then reads as String).
//
// Where the connection is serialized (SQLite's default), a second thread
// steps the statement and converts its rows a few hundred ahead, so the
// database's work runs alongside the caller's; other statements on the
// connection meanwhile wait for each of its steps.
//
// On PostgreSQL the statement is a server-side cursor read kPgFetch rows at
// a time, inside the caller's transaction (or, when there is none, one the
// cursor opens as REPEATABLE READ and ends when it closes): only those rows
// are in memory, and other statements on the same connection run between
// two fetches, in the same snapshot.
//
// Each run (open(), a first() that runs again, a filter change) binds the
// Query's parameter values of that moment; changing the Query's text,
// closing its database or destroying it closes the cursor. Errors of the database come as db::Error
// with its message. Not copyable or movable; one cursor per Query at a time is the usual use, but
// several may read the same Query.
class Cursor {
 public:
  explicit Cursor(Query& query);
  ~Cursor();
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  // Runs the statement with the Query's current parameter values (db::Error
  // naming one left unbound) and stands on the first row.
  void open();
  // Ends the reading; the statement is released. Reopen with open().
  void close();
  bool active() const { return stmt_ != nullptr || pgReader_ != nullptr; }

  // --- navigation ---
  void first();
  void next();
  void prior();
  // Forward by any distance (stops at eof); backwards by one row at most.
  void moveBy(int64_t distance);
  bool eof() const { return pos_ >= fetched_ && done_; }
  bool bof() const { return pos_ == 0; }
  bool isEmpty() const { return fetched_ == 0 && done_; }
  // 1-based number of the current row among those the filter keeps; 0 at eof.
  int64_t recNo() const { return eof() ? 0 : pos_ + 1; }

  // --- fields ---
  int fieldCount() const { return static_cast<int>(columns_.size()); }
  std::vector<std::string> fieldNames() const;
  const std::string& fieldName(int c) const { return column(c).name; }
  FieldType fieldType(int c) const { return column(c).type; }
  int findField(std::string_view name) const;  // -1 when absent (case-insensitive)

  // --- the current row's values (null at eof) ---
  // Cheap typed access: the cell's kind, then its number, date or text.
  ResultSet::Tag tag(int c) const;
  bool isNull(int c) const { return tag(c) == ResultSet::kNull; }
  double number(int c) const;      // 0 unless the cell holds a number
  DateTime dateTime(int c) const;  // invalid unless the cell holds a date
  std::string_view text(
      int c) const;          // text or bytes; "" otherwise. Valid until the row leaves the window
  Value value(int c) const;  // Float, Text, DateTime, Blob or Null
  // The value in the row `offset` (-1, 0 or 1) away without moving; null when
  // there is no such row.
  Value peek(int offset, int c);

  // --- segments ---
  // Reads the statement once for each of `values` bound to the parameter
  // `name`, in that order, as one result: navigation and the window run
  // across. For a statement ordered first by what the parameter selects, the
  // rows and their order are those of all the values together, while each
  // run sorts only its own rows (so the first row comes at once). Takes
  // effect at the next run (open(), a first() that runs again); an empty
  // name reads the statement once with the Query's own value.
  void setSegments(std::string name, std::vector<Value> values);
  // With segments, a statement of the same columns (in Oracle's dialect,
  // with the Query's parameters) that reads, bound to one of the values, the
  // rows of that value and of every later one, in the order the runs would
  // give them; the caller vouches for that. Once `afterRows` rows (by
  // default as many as are read ahead) have come one run at a time, it reads
  // all the remaining values in a single run: reading the period in its own
  // order and sorting once is much faster than a run per value, and the
  // first runs still bring the first rows at once. Empty: no such statement.
  void setRest(std::string oracleSql, std::size_t afterRows = kReadAhead);
  static constexpr std::size_t kReadAhead = 8192;  // rows a reading thread keeps ready
  static constexpr int kPgFetch = 4096;            // rows a server-side cursor fetches at once

  // --- filter ---
  void setFilter(std::string_view fieldName, const Value& value);
  void setFiltered(bool on);
  bool filtered() const { return filtered_; }

 private:
  friend class Query;
  // One cell; the row's tag says which member holds it. Eight bytes, as the
  // rows read ahead are many.
  struct Cell {
    union {
      double d;
      int64_t packed;  // a date, as ResultSet::pack
      struct {
        uint32_t off, len;
      } span;  // a text or blob, in the row's bytes
    };
    Cell() : d(0) {}
  };
  struct Row {
    std::vector<uint8_t> tags;
    std::vector<Cell> cells;
    std::string bytes;  // every text cell of the row, one after the other
  };
  static constexpr int kWindow = 3;  // the prior, current and next row

  const ResultSet::Column& column(int c) const;
  const Row* rowAt(int64_t n) const;  // null when row n is not in the window
  const Row* current() const { return rowAt(pos_); }
  void run();
  int prepareRest(int segmentIndex);  // the rest's segment parameter index; 0: none
  void release();
  void ensure(int64_t n);       // reads ahead until row n is read or the end
  bool readRow(Row& row);       // false at the end
  void accept(const Row& row);  // column types the row's values decide
  void describe();
  Value cellValue(const Row& row, int c) const;
  bool keeps(const Row& row) const;

  Query* q_;
  sqlite3_stmt* stmt_ = nullptr;
  sqlite3_stmt* twin_ = nullptr;  // the same statement, for the next segment's first step
  sqlite3_stmt* rest_ = nullptr;  // see setRest
  std::string restSql_;
  std::size_t restAfter_ = kReadAhead;
  std::vector<ResultSet::Column> columns_;
  std::vector<bool> decided_;
  std::array<Row, kWindow> rows_;  // row n lives in rows_[n % kWindow]
  int64_t fetched_ = 0;            // rows read (and kept by the filter) so far
  int64_t pos_ = 0;
  bool done_ = true;
  bool filtered_ = false;
  std::string segmentParam_;
  std::vector<Value> segments_;
  std::string filterField_;
  Value filterValue_;
  int filterCol_ = -1;
  class Reader;  // steps the statement, on a thread of its own where it can
  std::unique_ptr<Reader> reader_;
  class PgReader;  // fetches from a server-side cursor
  std::unique_ptr<PgReader> pgReader_;
  void openPostgres();
  void runPostgres();
};

}  // namespace db
