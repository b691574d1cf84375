/*
 * Runs a statement text with named parameters on SQLite or PostgreSQL and keeps the fetched rows
 * in memory for navigation, filtering and field access. Editing the SqlLines calls back into the
 * owning Query, which drops its cursors, result, prepared statements and translation. The next run
 * translates the text again, prepares it, matches bound values to parameters by name and executes
 * each translated statement in order, as one unit when they form a block. Rows land in a
 * ResultSet, over which the Query keeps a position and an optional list of visible rows. Field
 * objects hold no data: they read the ResultSet at the query's current row on each access.
 */
#include "db/query.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <optional>

#include "db/database.h"
#include "db/dialect.h"
#include "db/names.h"
#include "db/pg.h"
#include "db/result_set.h"
#include "db/statement.h"

namespace db {

// --- SqlLines ---

std::string SqlLines::text() const {
  std::string r;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i) r += '\n';
    r += lines_[i];
  }
  return r;
}

// Each edit of the lines ends here, so the owner never runs statements prepared from an earlier
// text. Lines without an owner are a plain list.
void SqlLines::changed() {
  if (owner_) owner_->textChanged();
}

void SqlLines::append(std::string line) {
  lines_.push_back(std::move(line));
  changed();
}

void SqlLines::insert(std::size_t index, std::string line) {
  if (index > lines_.size()) throw Error("SQL line index out of range");
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
  changed();
}

void SqlLines::replace(std::size_t index, std::string line) {
  if (index >= lines_.size()) throw Error("SQL line index out of range");
  lines_[index] = std::move(line);
  changed();
}

void SqlLines::remove(std::size_t index) {
  if (index >= lines_.size()) throw Error("SQL line index out of range");
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
  changed();
}

void SqlLines::clear() {
  lines_.clear();
  changed();
}

void SqlLines::assign(std::vector<std::string> lines) {
  lines_ = std::move(lines);
  changed();
}

// Splits at '\n' and drops one '\r' before it. "a\r\nb\n" gives "a", "b" and a last empty line,
// since the loop also runs with start equal to the size; an empty text gives one empty line. The
// owner hears of a single change, through assign.
void SqlLines::setText(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  assign(std::move(lines));
}

// --- Field ---

namespace {

// Declared ahead because prepareStatement uses it before its definition further down.
bool onlyTrivia(const char* p, const char* end);

const ResultSet& openSet(const Query* q) {
  const ResultSet* rs = q->resultSet();
  if (!rs) throw Error("Query is not open");
  return *rs;
}

}  // namespace

const std::string& Field::name() const {
  return openSet(q_).column(col_).name;
}
FieldType Field::type() const {
  return openSet(q_).column(col_).type;
}

// With no current row (an empty result, or past the last record) the value is Null; a query that
// is not open throws instead.
Value Field::value() const {
  const ResultSet& rs = openSet(q_);
  std::ptrdiff_t row = q_->currentRow();
  if (row < 0) return Value();
  return rs.value(static_cast<std::size_t>(row), col_);
}

bool Field::isNull() const {
  const ResultSet& rs = openSet(q_);
  std::ptrdiff_t row = q_->currentRow();
  return row < 0 || rs.tag(static_cast<std::size_t>(row), col_) == ResultSet::kNull;
}

std::string Field::asString() const {
  return value().toString();
}

// Hands out a view instead of a copy, so it must not be kept past a close() or a new run, which
// drop the result set. NULL and a missing row both read as empty text; numbers and dates throw
// rather than being converted.
std::string_view Field::asText() const {
  const ResultSet& rs = openSet(q_);
  std::ptrdiff_t row = q_->currentRow();
  if (row < 0) return {};
  auto r = static_cast<std::size_t>(row);
  switch (rs.tag(r, col_)) {
    case ResultSet::kNull:
      return {};
    case ResultSet::kText:
    case ResultSet::kBlob:
      return rs.bytes(r, col_);
    default:
      throw Error("Field '" + rs.column(col_).name + "' does not hold text");
  }
}

double Field::asFloat() const {
  const ResultSet& rs = openSet(q_);
  std::ptrdiff_t row = q_->currentRow();
  // A float cell is read directly, without building a Value; other cells, and a missing row, go
  // through the conversion of Value.
  if (row >= 0 && rs.tag(static_cast<std::size_t>(row), col_) == ResultSet::kFloat)
    return rs.number(static_cast<std::size_t>(row), col_);
  return value().toFloat();
}

int64_t Field::asInteger() const {
  return value().toInteger();
}
DateTime Field::asDateTime() const {
  return value().toDateTime();
}

// A value that is not a blob yields the bytes of its text form, and NULL yields an empty blob.
Blob Field::asBlob() const {
  Value v = value();
  if (v.isNull()) return {};
  if (v.type() == Value::Type::Blob) return v.blobRaw();
  return Blob{v.toString()};
}

// Changes the cell of the fetched result. Nothing in this method runs SQL or rebuilds the filter's
// row list.
void Field::setValue(const Value& v) {
  ResultSet* rs = q_->resultSet();
  if (!rs) throw Error("Query is not open");
  std::ptrdiff_t row = q_->currentRow();
  if (row < 0) throw Error("No current record");
  rs->setValue(static_cast<std::size_t>(row), col_, v);
}

// --- Query ---

Query::Query(std::string aliasName) : alias_(std::move(aliasName)) {}

Query::Query(Database& database) : alias_(database.aliasName()), db_(&database), dbFixed_(true) {
  database.attach(this);
}

// Cursors and statements belong to the connection, so they are released before the query leaves
// its Database.
Query::~Query() {
  closeCursors(true);
  unprepare();
  if (db_) db_->detach(this);
}

// Everything tied to the old connection goes before the detach. The new alias is not looked up
// here but at the next call of database(), so it need not exist yet.
void Query::setDatabaseName(std::string aliasName) {
  closeCursors(false);
  unprepare();
  close();
  if (db_) db_->detach(this);
  db_ = nullptr;
  dbFixed_ = false;
  alias_ = std::move(aliasName);
}

Database& Query::database() {
  if (!db_) {
    db_ = Database::find(alias_);
    if (!db_) throw Error("Database alias '" + alias_ + "' not found");
    db_->attach(this);
  }
  return *db_;
}

void Query::textChanged() {
  closeCursors(false);
  close();
  unprepare();
  translation_.reset();
}

// Works without a registered database: the text is then translated on its own, so that parameters
// can be listed and bound early. prepare() checks such a translation again once the connection is
// known.
void Query::ensureTranslated() const {
  if (translation_) return;
  std::string text = sql_.text();
  Database* d = db_ ? db_ : Database::find(alias_);
  translation_ = d ? d->translation(text) : std::make_shared<const Translation>(translate(text));
}

std::vector<std::string> Query::paramNames() const {
  ensureTranslated();
  return translation_->params;
}

void Query::bind(std::string_view name, const Value& value) {
  ensureTranslated();
  if (translation_->paramIndex(name) < 0)
    throw Error("Parameter '" + std::string(name) + "' not found in the statement");
  // Names match without regard to case and a second bind replaces the first, so values_ holds one
  // entry per name. The entries outlive a change of text; paramValues picks those the new text
  // names.
  for (auto& [n, v] : values_)
    if (equalNoCase(n, name)) {
      v = value;
      return;
    }
  values_.emplace_back(std::string(name), value);
}

// A parameter that was never bound and one bound to NULL both give Null here; only paramValues
// tells them apart, by throwing for the first.
Value Query::param(std::string_view name) const {
  for (auto& [n, v] : values_)
    if (equalNoCase(n, name)) return v;
  return Value();
}

void Query::clearParams() {
  values_.clear();
}

// PostgreSQL runs leave stmts_ empty, hence the separate flag.
bool Query::prepared() const {
  return !stmts_.empty() || pgPrepared_;
}

void Query::prepare() {
  if (prepared()) return;
  ensureTranslated();
  Database& d = database();
  sqlite3* h = d.connection();
  if (d.postgres()) {
    // The text was translated before the connection told its backend.
    if (translation_ && translation_ != d.translation(sql_.text())) {
      // Comparing pointers is enough to see that the database now holds another translation for
      // this text.
      translation_.reset();
      ensureTranslated();
    }
    pgPrepared_ = true;
    return;
  }
  try {
    for (const TranslatedStatement& s : translation_->statements)
      stmts_.push_back(prepareStatement(h, s.sql, SQLITE_PREPARE_PERSISTENT));
  } catch (...) {
    // If a later statement of a block fails to compile, the earlier ones are finalized too;
    // otherwise prepared() would report true for half a block.
    unprepare();
    throw;
  }
}

Error lastError(sqlite3* h) {
  const int code = sqlite3_extended_errcode(h);
  // The low byte of an extended code is the primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
  // 0xff is 5, SQLITE_BUSY. The test thus covers each variant of busy, while the Error keeps the
  // full code.
  if ((code & 0xff) == SQLITE_BUSY)
    return Error("The database stayed busy: waited " + std::to_string(kBusyWaitMs / 1000) +
                     " s for another user's write to end (" + sqlite3_errmsg(h) + ")",
                 code);
  return Error(sqlite3_errmsg(h), code);
}

sqlite3_stmt* prepareStatement(sqlite3* h, const std::string& sql, unsigned flags) {
  const ConnectionLock held(h);
  sqlite3_stmt* st = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v3(h, sql.data(), static_cast<int>(sql.size()), flags, &st, &tail);
  if (rc != SQLITE_OK) throw lastError(h);
  // SQLite compiles just the first statement and points tail at the rest. A text of blanks or
  // comments alone succeeds with a null statement, which is refused here as well; finalizing null
  // does nothing.
  if (!st || !tail || !onlyTrivia(tail, sql.data() + sql.size())) {
    sqlite3_finalize(st);
    throw Error("SQL: text the database does not read as part of the statement");
  }
  return st;
}

void Query::unprepare() {
  for (sqlite3_stmt* st : stmts_) sqlite3_finalize(st);
  stmts_.clear();
  pgPrepared_ = false;
}

void Query::detachFromDatabase() {
  closeCursors(false);
  close();
  unprepare();
}

namespace {

// A date written "dd/mm/yyyy" (the session's date format, optionally with
// " hh:mm:ss"), as Oracle reads a text where it meets a DATE column.
std::optional<DateTime> dayMonthYear(const std::string& s) {
  // The length test comes first because the fixed positions below are read without further checks.
  if (s.size() != 10 && s.size() != 19) return std::nullopt;
  if (s[2] != '/' || s[5] != '/') return std::nullopt;
  for (std::size_t k : {0, 1, 3, 4, 6, 7, 8, 9})
    if (s[k] < '0' || s[k] > '9') return std::nullopt;
  // "31/12/2024 08:30:00" becomes "2024-12-31 08:30:00"; the appended tail starts with the blank
  // at position 10. Only the date's digits were checked, so the ranges and the time are left to
  // DateTime::parse.
  std::string iso = s.substr(6, 4) + "-" + s.substr(3, 2) + "-" + s.substr(0, 2);
  if (s.size() == 19) {
    if (s[10] != ' ') return std::nullopt;
    iso += s.substr(10);
  }
  return DateTime::parse(iso);
}
}  // namespace

// The index i counts from 1, as SQLite's does. Empty text is bound as NULL, since Oracle does not
// tell the two apart.
void bindValue(sqlite3_stmt* st, int i, const Value& v) {
  int rc = SQLITE_OK;
  switch (v.type()) {
    case Value::Type::Null:
      rc = sqlite3_bind_null(st, i);
      break;
    case Value::Type::Integer:
      rc = sqlite3_bind_int64(st, i, v.asIntegerRaw());
      break;
    case Value::Type::Float:
      rc = sqlite3_bind_double(st, i, v.asFloatRaw());
      break;
    case Value::Type::Text: {
      const std::string& s = v.textRaw();
      rc = s.empty()
               ? sqlite3_bind_null(st, i)
               : sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      break;
    }
    case Value::Type::DateTime: {
      std::string s = v.dateTimeRaw().iso();
      // SQLITE_TRANSIENT makes SQLite copy the bytes, which is essential here: s is gone at the
      // end of this case, before the statement is stepped.
      rc = sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      break;
    }
    case Value::Type::Blob: {
      const std::string& b = v.blobRaw().bytes;
      // Unlike empty text, an empty blob stays a blob of length zero, because std::string::data()
      // is never null.
      rc = sqlite3_bind_blob(st, i, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
      break;
    }
  }
  if (rc != SQLITE_OK) {
    throw lastError(sqlite3_db_handle(st));
  }
}

namespace {

// All or nothing for a block. When the block opened the transaction, a
// failed RELEASE (the commit itself, e.g. busy) leaves it open: roll it back
// so the connection is out of any transaction, and report the failure.
class Savepoint {
 public:
  // Autocommit must be read before the SAVEPOINT runs: outside a transaction, that statement opens
  // one and turns autocommit off.
  explicit Savepoint(sqlite3* h) : h_(h), outermost_(sqlite3_get_autocommit(h) != 0) {
    if (sqlite3_exec(h_, "SAVEPOINT ora_block", nullptr, nullptr, nullptr) != SQLITE_OK)
      throw lastError(h_);
  }
  ~Savepoint() {
    if (!done_) undo();
  }
  void commit() {
    // Set before the RELEASE so that the destructor does not undo a second time after the failure
    // path below.
    done_ = true;
    if (sqlite3_exec(h_, "RELEASE ora_block", nullptr, nullptr, nullptr) == SQLITE_OK) return;
    // The error is taken before undo(), whose own statements would replace the connection's
    // message.
    Error e = lastError(h_);
    undo();
    throw e;
  }

 private:
  void undo() {
    if (outermost_ && !sqlite3_get_autocommit(h_)) {
      sqlite3_exec(h_, "ROLLBACK", nullptr, nullptr, nullptr);
    } else {
      // ROLLBACK TO undoes the work but leaves the savepoint on the stack, so a RELEASE must
      // follow. An enclosing transaction of the caller stays open.
      sqlite3_exec(h_, "ROLLBACK TO ora_block", nullptr, nullptr, nullptr);
      sqlite3_exec(h_, "RELEASE ora_block", nullptr, nullptr, nullptr);
    }
  }
  sqlite3* h_;
  bool outermost_;
  bool done_ = false;
};

// What SQLite left of the text after one statement: only blanks, comments
// and semicolons may remain, else part of the text would be dropped unseen.
bool onlyTrivia(const char* p, const char* end) {
  // After "; -- done\n" nothing is left and the result is true; after "; DELETE" it is false at
  // the D. A line comment stops at its newline, which the next pass skips as a blank.
  while (p < end) {
    if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == ';') {
      ++p;
    } else if (p + 1 < end && p[0] == '-' && p[1] == '-') {
      while (p < end && *p != '\n') ++p;
    } else if (p + 1 < end && p[0] == '/' && p[1] == '*') {
      const char* q = p + 2;
      while (q + 1 < end && !(q[0] == '*' && q[1] == '/')) ++q;
      if (q + 1 >= end) return false;
      p = q + 2;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

void Query::run(bool fetch) {
  // The old result goes first, so a run that fails leaves the query closed rather than showing
  // earlier rows.
  close();
  if (database().pgConnection()) return runPostgres(fetch);
  ConnectionTurns::Turn turn(database().turns());
  prepare();
  const Translation& t = *translation_;
  // Every parameter needs a value before anything runs.
  std::vector<const Value*> vals = paramValues();
  sqlite3* h = database().connection();
  const ConnectionLock held(h);
  std::unique_ptr<Savepoint> sp;
  // Declared after the lock, so on an exception the savepoint is rolled back while the lock is
  // still held.
  if (t.block && stmts_.size() > 1) sp = std::make_unique<Savepoint>(h);
  auto rs = std::make_unique<ResultSet>();
  rowsAffected_ = 0;
  for (std::size_t s = 0; s < stmts_.size(); ++s) {
    sqlite3_stmt* st = stmts_[s];
    sqlite3_reset(st);
    // Statements of a block share one parameter numbering, each using a leading part of it: with
    // three values and a paramCount of 2, a statement gets vals[0] and vals[1]. The minimum avoids
    // binding an index the compiled statement lacks, which SQLite rejects.
    int n = std::min<int>(t.statements[s].paramCount, sqlite3_bind_parameter_count(st));
    for (int i = 1; i <= n; ++i) bindValue(st, i, *vals[static_cast<std::size_t>(i - 1)]);
    // The first step happens before the branch, so its result code is handed to fetch, which must
    // take the row already reached into account.
    int rc = sqlite3_step(st);
    bool last = s + 1 == stmts_.size();
    try {
      if (last && fetch && sqlite3_column_count(st) > 0) {
        rs->fetch(st, rc, t.statements[s]);
      } else {
        while (rc == SQLITE_ROW) rc = sqlite3_step(st);
        if (rc != SQLITE_DONE) throw lastError(h);
      }
    } catch (...) {
      // The statement must not stay active while the savepoint unwinds, and it remains prepared
      // for another run.
      sqlite3_reset(st);
      throw;
    }
    rowsAffected_ += sqlite3_changes64(h);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
  }
  // The commit precedes the handover of the rows: if it fails, the query stays closed and shows
  // nothing of a block that was undone.
  if (sp) sp->commit();
  if (fetch) {
    rs_ = std::move(rs);
    pos_ = 0;
    rebuildFilter();
    notify(true);
  }
}

void Query::runPostgres(bool fetch) {
  prepare();
  const Translation& t = *translation_;
  std::vector<const Value*> vals = paramValues();
  // Rows read for a report may come from its replica; writes never do.
  PgConnection& pg = fetch ? *database().pgReadConnection(t) : *database().pgConnection();
  // A block is all or nothing, inside the caller's transaction or its own.
  const bool block = t.block && t.statements.size() > 1;
  // Inside a caller's transaction the block uses a savepoint, so its failure does not discard the
  // caller's earlier work.
  const bool own = block && !pg.inTransaction();
  if (block) pg.exec(own ? "BEGIN" : "SAVEPOINT ora_block");
  auto rs = std::make_unique<ResultSet>();
  rowsAffected_ = 0;
  try {
    for (std::size_t s = 0; s < t.statements.size(); ++s) {
      const TranslatedStatement& st = t.statements[s];
      std::vector<const Value*> mine(vals.begin(), vals.begin() + st.paramCount);
      PgResult r = pg.run(st.sql, mine);
      const char* n = PQcmdTuples(r.get());
      // PQcmdTuples gives an empty string for commands without a row count, and std::stoll would
      // throw on that.
      if (n && *n) rowsAffected_ += std::stoll(n);
      if (s + 1 == t.statements.size() && fetch && PQnfields(r.get()) > 0) rs->fetch(r.get());
    }
    if (block) {
      // PostgreSQL answers a COMMIT in a failed transaction with a rollback and no error, so the
      // state has to be tested before it.
      if (pg.failedTransaction()) throw Error("The block failed and was rolled back");
      pg.exec(own ? "COMMIT" : "RELEASE ora_block");
    }
  } catch (...) {
    if (block) {
      try {
        pg.exec(own ? "ROLLBACK" : "ROLLBACK TO ora_block; RELEASE ora_block");
      } catch (const Error&) {
        // The connection is broken: the server has dropped the block.
      }
    }
    throw;
  }
  if (fetch) {
    rs_ = std::move(rs);
    pos_ = 0;
    rebuildFilter();
    notify(true);
  }
}

// The pointers refer into values_ or asDates_ and hold until the next bind, clearParams or call of
// this method.
std::vector<const Value*> Query::paramValues() const {
  ensureTranslated();
  const Translation& t = *translation_;
  std::vector<const Value*> vals(t.params.size(), nullptr);
  for (std::size_t i = 0; i < t.params.size(); ++i) {
    for (auto& [n, v] : values_)
      if (equalNoCase(n, t.params[i])) vals[i] = &v;
    if (!vals[i]) throw Error("Parameter '" + t.params[i] + "' has no value");
  }
  // The schema is read only when some text could be a date.
  bool dateLike = false;
  for (const Value* v : vals)
    dateLike = dateLike || (v->type() == Value::Type::Text && dayMonthYear(v->textRaw()));
  Database* d = db_ ? db_ : Database::find(alias_);
  if (!dateLike || !d || !d->connected()) return vals;
  const auto columns = d->dateColumns();
  // The analysis is kept per translation and per set of date columns, and repeated when either
  // pointer differs. Holding both objects keeps their addresses from being reused by new ones.
  if (dateParamsOf_ != translation_ || dateParamsWith_.get() != columns.get()) {
    dateParams_ = dateComparedParams(
        t, [&](std::string_view name) { return columns->find(name) != columns->end(); });
    dateParamsOf_ = translation_;
    dateParamsWith_ = columns;
  }
  // Sized in full before addresses are taken, since growing the vector later would leave vals
  // pointing at freed elements.
  asDates_.assign(vals.size(), Value());
  for (std::size_t i = 0; i < vals.size(); ++i) {
    if (!dateParams_[i] || vals[i]->type() != Value::Type::Text) continue;
    if (auto date = dayMonthYear(vals[i]->textRaw())) {
      // "31/12/2024" is passed as a date only where the statement compares that parameter with a
      // date column; elsewhere the same text stays text. The bound value itself is not altered.
      asDates_[i] = Value(*date);
      vals[i] = &asDates_[i];
    }
  }
  return vals;
}

void Query::open() {
  run(true);
}
void Query::execSql() {
  run(false);
}

void Query::close() {
  if (!rs_) return;
  rs_.reset();
  visible_.clear();
  pos_ = 0;
  notify(true);
}

// The flag is true when the set of rows may have changed (open, close, filter) and false when only
// the position moved.
void Query::notify(bool reset) {
  if (listener_) listener_(reset);
}

// --- navigation ---

int64_t Query::recordCount() const {
  if (!rs_) return 0;
  return filtered_ ? static_cast<int64_t>(visible_.size()) : static_cast<int64_t>(rs_->rowCount());
}

// Turns a position among the visible records into a row of the result set. If the filter leaves
// rows 2, 5 and 9, position 1 gives 5 and position 3 gives -1. A closed query has no records, so
// it gives -1 too.
std::ptrdiff_t Query::visibleRow(int64_t n) const {
  if (n < 0 || n >= recordCount()) return -1;
  return filtered_ ? visible_[static_cast<std::size_t>(n)] : static_cast<std::ptrdiff_t>(n);
}

std::ptrdiff_t Query::currentRow() const {
  return visibleRow(pos_);
}

void Query::first() {
  pos_ = 0;
  notify(false);
}
void Query::next() {
  // The position may reach recordCount(), one past the last record; that is the eof state, from
  // which prior() returns to the last record.
  if (pos_ < recordCount()) ++pos_;
  notify(false);
}
void Query::prior() {
  if (pos_ > 0) --pos_;
  notify(false);
}
void Query::last() {
  pos_ = std::max<int64_t>(recordCount() - 1, 0);
  notify(false);
}
void Query::moveBy(int64_t distance) {
  // With 10 records, moving by 5 from position 8 stops at 10, which is eof, and moving by -20
  // stops at 0.
  pos_ = std::clamp<int64_t>(pos_ + distance, 0, recordCount());
  if (pos_ == recordCount() && distance < 0) pos_ = std::max<int64_t>(recordCount() - 1, 0);
  notify(false);
}
bool Query::eof() const {
  return pos_ >= recordCount();
}
bool Query::bof() const {
  return pos_ == 0;
}
int64_t Query::recNo() const {
  return currentRow() < 0 ? 0 : pos_ + 1;
}

// Stores the row of the result set, not the position, so the mark still fits after the filter is
// switched or changed.
Bookmark Query::bookmark() const {
  return Bookmark{currentRow()};
}

void Query::gotoBookmark(const Bookmark& b) {
  if (!rs_ || !b.valid() || static_cast<std::size_t>(b.row) >= rs_->rowCount())
    throw Error("Bookmark not found");
  if (!filtered_) {
    pos_ = b.row;
  } else {
    // The binary search relies on visible_ being ascending, as rebuildFilter leaves it. With rows
    // 2, 5 and 9 visible, a mark on row 5 gives position 1, while one on row 4 lands on 5 and is
    // refused.
    auto it = std::lower_bound(visible_.begin(), visible_.end(), b.row);
    if (it == visible_.end() || *it != b.row) throw Error("Bookmark not found");
    pos_ = it - visible_.begin();
  }
  notify(false);
}

// --- fields ---

int Query::fieldCount() const {
  return rs_ ? rs_->columnCount() : 0;
}

std::vector<std::string> Query::fieldNames() const {
  std::vector<std::string> r;
  for (int c = 0; c < fieldCount(); ++c) r.push_back(rs_->column(c).name);
  return r;
}

Field Query::field(int index) const {
  if (index < 0 || index >= fieldCount())
    throw Error("Field index " + std::to_string(index) + " out of range");
  // The Field keeps the query and a column index, so it follows the cursor, and after another run
  // it reads whichever column then has that index.
  return Field(this, index);
}

int Query::findField(std::string_view name) const {
  return rs_ ? rs_->findColumn(name) : -1;
}

Field Query::fieldByName(std::string_view name) const {
  int c = findField(name);
  if (c < 0) throw Error("Field '" + std::string(name) + "' not found");
  return Field(this, c);
}

// --- filter ---

void Query::setFilter(std::string_view fieldName, const Value& value) {
  filterField_ = std::string(fieldName);
  filterValue_ = value;
  rebuildFilter();
  pos_ = 0;
  notify(true);
}

void Query::setFiltered(bool on) {
  if (on == filtered_) return;
  filtered_ = on;
  rebuildFilter();
  pos_ = 0;
  notify(true);
}

namespace {

bool cellEquals(const ResultSet& rs, std::size_t row, int col, const Value& want) {
  ResultSet::Tag tag = rs.tag(row, col);
  const bool isBytes = tag == ResultSet::kText || tag == ResultSet::kBlob;
  // Only the argument that fits the cell's tag is read from the result set; the others are passed
  // as neutral defaults.
  return cellMatches(tag, tag == ResultSet::kFloat ? rs.number(row, col) : 0,
                     tag == ResultSet::kDateTime ? rs.dateTime(row, col) : DateTime{},
                     isBytes ? rs.bytes(row, col) : std::string_view{}, want);
}

}  // namespace

void Query::rebuildFilter() {
  visible_.clear();
  if (!filtered_ || !rs_) return;
  int col = rs_->findColumn(filterField_);
  if (col < 0) throw Error("Field '" + filterField_ + "' not found");
  // Rows are visited in order, which gives visible_ the ascending order gotoBookmark depends on.
  for (std::size_t r = 0; r < rs_->rowCount(); ++r)
    if (cellEquals(*rs_, r, col, filterValue_)) visible_.push_back(static_cast<std::ptrdiff_t>(r));
}

}  // namespace db
