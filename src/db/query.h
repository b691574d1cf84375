#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/error.h"
#include "db/value.h"

struct sqlite3_stmt;

namespace db {

class Cursor;
class Database;
class PgConnection;
class Query;
struct Translation;
class ResultSet;

// The SQL text of a query as a list of lines. Every change closes the query
// that owns it (as a BDE TQuery does); parameter values bound under names
// that the new text still has are kept.
class SqlLines {
 public:
  std::size_t count() const { return lines_.size(); }
  bool empty() const { return lines_.empty(); }
  const std::string& operator[](std::size_t i) const { return lines_.at(i); }
  const std::vector<std::string>& lines() const { return lines_; }
  std::string text() const;  // lines joined with '\n'

  void append(std::string line);
  void insert(std::size_t index, std::string line);  // index == count() appends
  void replace(std::size_t index, std::string line);
  void remove(std::size_t index);
  void clear();
  void assign(std::vector<std::string> lines);
  // Splits at line breaks ("\n" or "\r\n").
  void setText(std::string_view text);

 private:
  friend class Query;
  explicit SqlLines(Query* owner) : owner_(owner) {}
  void changed();
  Query* owner_;
  std::vector<std::string> lines_;
};

// How a field's values are presented. Decided per column on open: the
// declared type of a table column (its name containing DATE or TIME ->
// DateTime; CHAR, TEXT or CLOB -> String; BLOB -> Blob; anything else ->
// Float); for an expression without declared type, the first non-null value
// (a number -> Float, a text that is an ISO date "YYYY-MM-DD[ HH:MM:SS]" ->
// DateTime, other text -> String, bytes -> Blob; all null -> String).
enum class FieldType { Float, String, DateTime, Blob };

// A field of the current record: a light handle (query + column) valid while
// the query stays open. Reading a field when there is no current record
// (empty result, eof) gives null.
class Field {
 public:
  Field(const Query* q, int column) : q_(const_cast<Query*>(q)), col_(column) {}

  const std::string& name() const;
  FieldType type() const;
  int index() const { return col_; }

  Value value() const;  // Float, Text, DateTime, Blob or Null
  bool isNull() const;
  std::string asString() const;  // see Value::toString; null gives ""
  // The stored text (or bytes) without a copy, valid until the query closes
  // or the field is edited; "" for null. db::Error for a number or date.
  std::string_view asText() const;
  double asFloat() const;       // null gives 0
  int64_t asInteger() const;    // rounds half away from zero; null gives 0
  DateTime asDateTime() const;  // null gives an invalid DateTime
  Blob asBlob() const;

  // Cached edit: changes the value of this field in the current record in
  // memory only; the database is never written. Lost on close.
  void setValue(const Value& v);

 private:
  Query* q_;
  int col_;
};

// A position in the result set, valid until the query closes.
struct Bookmark {
  std::ptrdiff_t row = -1;
  bool valid() const { return row >= 0; }
};

// A statement in Oracle's dialect on a Database found by alias (default
// "Data_Base") or given directly. open() runs it and fetches every row into
// an in-memory result set (so the record count, bookmarks, the filter and
// cached edits need no further database access); execSql() runs it without
// a result. Named parameters ":name" (case-insensitive, ":1" is a name) are
// bound strictly: binding a name the text does not have, or running with a
// parameter unbound, raises db::Error naming it. Not copyable or movable.
class Query {
 public:
  explicit Query(std::string aliasName = "Data_Base");
  explicit Query(Database& database);
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  void setDatabaseName(std::string aliasName);
  const std::string& databaseName() const { return alias_; }

  // --- SQL text ---
  SqlLines& sql() { return sql_; }
  const SqlLines& sql() const { return sql_; }
  void setSql(std::vector<std::string> lines) { sql_.assign(std::move(lines)); }
  void setSql(std::string_view text) { sql_.setText(text); }

  // --- parameters ---
  // Names of the current text's parameters in order of first appearance.
  std::vector<std::string> paramNames() const;
  // Empty text binds NULL. A "dd/mm/yyyy" text binds as the stored ISO date
  // only where the statement compares it with a DATE column, as Oracle reads
  // such text in the session's format there; elsewhere it stays text.
  void bind(std::string_view name, const Value& value);
  void bindFloat(std::string_view name, double v) { bind(name, Value(v)); }
  void bindInteger(std::string_view name, int64_t v) { bind(name, Value(v)); }
  void bindText(std::string_view name, std::string_view v) { bind(name, Value(v)); }
  void bindDate(std::string_view name, const DateTime& v) { bind(name, Value(v.dateOnly())); }
  void bindDateTime(std::string_view name, const DateTime& v) { bind(name, Value(v)); }
  void bindNull(std::string_view name) { bind(name, Value()); }
  Value param(std::string_view name) const;  // Null when unbound
  void clearParams();

  // --- running ---
  // Translates and prepares the statement once; open/execSql reuse it with
  // the current parameter values. Opens the connection when needed.
  void prepare();
  void unprepare();
  bool prepared() const;
  void open();
  void execSql();
  void close();  // drops the result set; the statement stays prepared
  bool active() const { return rs_ != nullptr; }
  int64_t rowsAffected() const { return rowsAffected_; }

  // --- navigation (over the rows the filter lets through) ---
  // eof() means past the last record: there is no current record then and
  // fields read null (the BDE instead stays on the last record). bof() is
  // true on the first record.
  void first();
  void next();
  void prior();
  void last();
  void moveBy(int64_t distance);  // stops at bof/eof
  bool eof() const;
  bool bof() const;
  bool isEmpty() const { return recordCount() == 0; }
  int64_t recordCount() const;
  int64_t recNo() const;  // 1-based; 0 when there is no current record
  Bookmark bookmark() const;
  void gotoBookmark(const Bookmark& b);  // db::Error when filtered out or invalid

  // --- fields ---
  int fieldCount() const;
  std::vector<std::string> fieldNames() const;
  Field field(int index) const;                    // db::Error when out of range
  Field fieldByName(std::string_view name) const;  // db::Error naming the field
  int findField(std::string_view name) const;      // -1 when absent

  // --- filter: keep the records where a field equals a value ---
  // Numbers compare as numbers, dates as dates, text exactly; a null value
  // keeps the records where the field is null. Takes effect when filtered.
  void setFilter(std::string_view fieldName, const Value& value);
  void setFiltered(bool on);
  bool filtered() const { return filtered_; }

  // --- used by SqlLines, Field and the table model ---
  void textChanged();
  const ResultSet* resultSet() const { return rs_.get(); }
  ResultSet* resultSet() { return rs_.get(); }
  // Row of the result set under the cursor, or -1.
  std::ptrdiff_t currentRow() const;
  // Row index in the result set of the n-th visible record (0-based).
  std::ptrdiff_t visibleRow(int64_t n) const;
  // Called after a change: reset is true after open, close and filter
  // changes, false after a cursor move (the table model listens).
  void setChangeListener(std::function<void(bool reset)> listener) {
    listener_ = std::move(listener);
  }
  // Closes the cursors of this query that read on `connection` (a report
  // connection going away).
  void closeCursorsOn(const PgConnection* connection);
  // Finalizes prepared statements (the Database is closing).
  void detachFromDatabase();
  // The Database is being destroyed.
  void forgetDatabase() { db_ = nullptr; }

 private:
  friend class Cursor;
  Database& database();
  void ensureTranslated() const;
  // The bound value of every parameter of the text, in order; db::Error
  // naming the first one left unbound. A "dd/mm/yyyy" text compared with a
  // DATE column comes as the date it names (valid until the next call).
  std::vector<const Value*> paramValues() const;
  // The text, the connection or the query itself goes away: cursors reading
  // this query's statement close (and, when `forget`, let go of it).
  void closeCursors(bool forget);
  void run(bool fetch);
  void runPostgres(bool fetch);
  void rebuildFilter();
  void notify(bool reset);

  std::string alias_;
  Database* db_ = nullptr;  // set when given directly or once attached
  bool dbFixed_ = false;
  SqlLines sql_{this};
  mutable std::shared_ptr<const Translation> translation_;
  // "dd/mm/yyyy" texts bound to parameters compared with DATE columns, as
  // the dates they bind as; which parameters those are, worked out for a
  // translation and a reading of the schema.
  mutable std::vector<Value> asDates_;
  mutable std::vector<bool> dateParams_;
  mutable std::shared_ptr<const Translation> dateParamsOf_;
  mutable std::shared_ptr<const void> dateParamsWith_;
  std::vector<std::pair<std::string, Value>> values_;  // bound values by name
  std::vector<sqlite3_stmt*> stmts_;
  bool pgPrepared_ = false;  // on PostgreSQL the server plans each run
  std::unique_ptr<ResultSet> rs_;
  int64_t rowsAffected_ = 0;
  // Cursor over visible records: index into visible_ when filtered, else row.
  int64_t pos_ = 0;
  bool filtered_ = false;
  std::string filterField_;
  Value filterValue_;
  std::vector<std::ptrdiff_t> visible_;
  std::function<void(bool)> listener_;
  std::vector<Cursor*> cursors_;
};

}  // namespace db
