#include "db/cursor.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "db/database.h"
#include "db/dialect.h"
#include "db/names.h"
#include "db/pg.h"
#include "db/running_totals.h"
#include "db/statement.h"

namespace db {

void Query::closeCursors(bool forget) {
  for (Cursor* c : cursors_) {
    c->release();
    if (forget) c->q_ = nullptr;
  }
  if (forget) cursors_.clear();
}

namespace {

// SQLite's sorter may sort and merge on helper threads for a scope. The
// remaining segments' single sort is a read's longest step, while the
// cursor's caller has nothing left to do.
class SorterHelpers {
 public:
  SorterHelpers(sqlite3* h, bool on)
      : h_(on ? h : nullptr), old_(h_ ? sqlite3_limit(h_, SQLITE_LIMIT_WORKER_THREADS, 2) : 0) {}
  ~SorterHelpers() {
    if (h_) sqlite3_limit(h_, SQLITE_LIMIT_WORKER_THREADS, old_);
  }
  SorterHelpers(const SorterHelpers&) = delete;
  SorterHelpers& operator=(const SorterHelpers&) = delete;

 private:
  sqlite3* h_;
  int old_;
};

}  // namespace

// Steps one run of the statement (each segment in turn) and converts its
// rows. Column types are decided on its own copy of the columns, by the
// same rule Cursor::accept applies to the rows in the same order.
//
// With a twin (the same statement, prepared again and bound alike) the
// thread, when it is as far ahead as it may go, takes the next segment's
// first step on the twin: that step sorts the segment's rows, the longest
// wait of a run, and it is then done while the cursor's caller catches up.
class Cursor::Reader {
 public:
  // The statement that reads the remaining segments at once, and where its
  // segment parameter is.
  struct Rest {
    sqlite3_stmt* st = nullptr;
    int segmentIndex = 0;
    std::size_t after = 0;  // rows read one run at a time before it
  };

  Reader(sqlite3_stmt* st, sqlite3_stmt* twin, Rest rest, const TranslatedStatement& translated,
         const std::vector<ResultSet::Column>& columns, const std::vector<bool>& decided,
         int segmentIndex, const std::vector<Value>& segments,
         std::shared_ptr<ConnectionTurns> turns)
      : st_(st),
        twin_(turns ? twin : nullptr),
        rest_(rest),
        segmentIndex_(segmentIndex),
        segments_(segments),
        decided_(decided),
        turns_(std::move(turns)) {
    totals_.start(translated, sqlite3_column_count(st));
    for (const auto& c : columns) dateLike_.push_back(c.dateLike);
    if (turns_) worker_ = std::thread([this] { work(); });
  }
  ~Reader() {
    if (!worker_.joinable()) return;
    {
      std::lock_guard<std::mutex> l(m_);
      stop_ = true;
    }
    cv_.notify_all();
    worker_.join();
  }

  // The next row into `row` (its buffers are reused); false at the end.
  bool take(Row& row) {
    if (!worker_.joinable()) {
      for (;;) {
        switch (read(row)) {
          case Got::Row:
            return true;
          case Got::End:
            return false;
          case Got::RunEnds:
            continue;
        }
      }
    }
    if (taken_ == taking_.size()) {
      std::unique_lock<std::mutex> l(m_);
      // The rows go back with their buffers, for the thread to fill again.
      spare_.push_back(std::move(taking_));
      taking_.clear();
      cv_.wait(l, [&] { return !ready_.empty() || finished_; });
      if (ready_.empty()) {
        if (error_) std::rethrow_exception(error_);
        return false;
      }
      taking_ = std::move(ready_.front());
      ready_.pop_front();
      taken_ = 0;
      cv_.notify_all();
    }
    std::swap(row, taking_[taken_++]);
    return true;
  }

 private:
  static constexpr std::size_t kBatch = 64;                     // rows handed over at once
  static constexpr std::size_t kBatches = kReadAhead / kBatch;  // batches read ahead at most

  enum class Got { Row, End, RunEnds };

  Got read(Row& row) {
    int rc = SQLITE_OK;
    bool restStarts = false;
    if (nextRun_) {
      nextRun_ = false;
      ++segment_;
      totals_.restart();
      if (twinStarted_) {
        // The twin (or the rest) has taken this segment's first step.
        if (started_ == rest_.st) {
          st_ = rest_.st;
          inRest_ = true;
        } else {
          std::swap(st_, twin_);
        }
        twinStarted_ = false;
        rc = twinRc_;
        if (twinError_) {
          sqlite3_reset(st_);
          throw *twinError_;
        }
      } else if (restDue()) {
        st_ = rest_.st;
        inRest_ = restStarts = true;
        bindValue(st_, rest_.segmentIndex, segments_[segment_]);
      } else {
        bindValue(st_, segmentIndex_, segments_[segment_]);
      }
    }
    if (turns_) turns_->awaitFree();
    // Held from the step to the last cell read: the cells are the
    // statement's own values, and SQLite's mutex is recursive, so the calls
    // below take it without contention.
    const ConnectionLock held(sqlite3_db_handle(st_));
    if (rc == SQLITE_OK) {
      const SorterHelpers helpers(sqlite3_db_handle(st_), restStarts);
      rc = sqlite3_step(st_);
    }
    if (rc == SQLITE_DONE && segmentIndex_ > 0 && !inRest_ && segment_ + 1 < segments_.size()) {
      // Lets go of the run's sorted rows now, whichever statement reads next.
      sqlite3_reset(st_);
      nextRun_ = true;
      return Got::RunEnds;
    }
    if (rc != SQLITE_ROW) {
      if (rc == SQLITE_DONE) {
        // Lets go of the read transaction as soon as the rows are read.
        sqlite3_reset(st_);
        return Got::End;
      }
      Error e = lastError(sqlite3_db_handle(st_));
      sqlite3_reset(st_);
      throw e;
    }
    convert(row);
    ++rowsRead_;
    return Got::Row;
  }

  // Enough rows have come one run at a time for the rest to be read at once.
  bool restDue() const { return rest_.st && !inRest_ && rowsRead_ >= rest_.after; }

  void convert(Row& row) {
    const std::size_t ncols = dateLike_.size();
    row.tags.resize(ncols);
    row.cells.resize(ncols);
    row.bytes.clear();
    for (std::size_t cc = 0; cc < ncols; ++cc) {
      Cell& cell = row.cells[cc];
      uint8_t& tag = row.tags[cc];
      sqlite3_value* v = sqlite3_column_value(st_, static_cast<int>(cc));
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
          const unsigned char* p = isText
                                       ? sqlite3_value_text(v)
                                       : static_cast<const unsigned char*>(sqlite3_value_blob(v));
          const int len = sqlite3_value_bytes(v);
          DateTime d;
          if (isText && dateLike_[cc] && canonicalDate(p, len, d)) {
            cell.packed = ResultSet::pack(d);
            tag = ResultSet::kDateTime;
          } else {
            cell.span.off = static_cast<uint32_t>(row.bytes.size());
            cell.span.len = static_cast<uint32_t>(len);
            row.bytes.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(len));
            tag = isText ? ResultSet::kText : ResultSet::kBlob;
          }
          break;
        }
        default:
          tag = ResultSet::kNull;
          break;
      }
    }
    if (totals_.active())
      for (const RunningTotals::Total& t : totals_.add(st_)) {
        const auto cc = static_cast<std::size_t>(t.column);
        row.cells[cc].d = t.value;
        row.tags[cc] = t.null ? ResultSet::kNull : ResultSet::kFloat;
      }
    for (std::size_t cc = 0; cc < ncols; ++cc)
      if (!decided_[cc] && row.tags[cc] != ResultSet::kNull) {
        decided_[cc] = true;
        dateLike_[cc] = typeOfTag(static_cast<ResultSet::Tag>(row.tags[cc])) == FieldType::DateTime;
      }
  }

  // The next segment's first step, on the twin or the rest, once per run.
  void startTwin() {
    if (twinStarted_ || inRest_ || segment_ + 1 >= segments_.size()) return;
    const bool rest = restDue();
    sqlite3_stmt* next = rest ? rest_.st : twin_;
    if (!next) return;
    if (turns_) turns_->awaitFree();
    const ConnectionLock held(sqlite3_db_handle(next));
    bindValue(next, rest ? rest_.segmentIndex : segmentIndex_, segments_[segment_ + 1]);
    {
      const SorterHelpers helpers(sqlite3_db_handle(next), rest);
      twinRc_ = sqlite3_step(next);
    }
    started_ = next;
    twinStarted_ = true;
    twinError_.reset();
    if (twinRc_ != SQLITE_ROW && twinRc_ != SQLITE_DONE)
      twinError_ = lastError(sqlite3_db_handle(next));
  }

  // The thread: batches of rows, each run's last ones handed over before
  // the next run's first step (which sorts that run's rows).
  void work() {
    std::vector<Row> batch;
    std::size_t n = 0;
    auto handOver = [&] {
      std::unique_lock<std::mutex> l(m_);
      if (n > 0) {
        batch.resize(n);
        if (ready_.size() >= kBatches && (twin_ || rest_.st) && !twinStarted_) {
          l.unlock();
          startTwin();
          l.lock();
        }
        cv_.wait(l, [&] { return ready_.size() < kBatches || stop_; });
        if (stop_) return false;
        ready_.push_back(std::move(batch));
        cv_.notify_all();
        batch.clear();
        if (!spare_.empty()) {
          batch = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      n = 0;
      return !stop_;
    };
    try {
      for (;;) {
        if (n == batch.size()) batch.emplace_back();
        const Got got = read(batch[n]);
        if (got == Got::End) break;
        if (got == Got::Row) ++n;
        if ((n == kBatch || got == Got::RunEnds) && !handOver()) return;
      }
    } catch (...) {
      std::lock_guard<std::mutex> l(m_);
      error_ = std::current_exception();
    }
    handOver();
    std::lock_guard<std::mutex> l(m_);
    finished_ = true;
    cv_.notify_all();
  }

  sqlite3_stmt* st_;
  sqlite3_stmt* twin_;
  Rest rest_;
  sqlite3_stmt* started_ = nullptr;  // the statement a started first step is on
  bool inRest_ = false;              // the rest is reading
  std::size_t rowsRead_ = 0;
  bool twinStarted_ = false;
  int twinRc_ = SQLITE_OK;
  std::optional<Error> twinError_;
  int segmentIndex_;
  std::vector<Value> segments_;
  std::size_t segment_ = 0;
  bool nextRun_ = false;
  std::vector<bool> decided_, dateLike_;
  RunningTotals totals_;

  std::shared_ptr<ConnectionTurns> turns_;  // set when reading on a thread
  std::thread worker_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::vector<Row>> ready_;
  std::vector<std::vector<Row>> spare_;
  bool finished_ = false, stop_ = false;
  std::exception_ptr error_;
  std::vector<Row> taking_;  // the batch being read by the cursor
  std::size_t taken_ = 0;
};

// Reads one run of the statement (each segment in turn) through a
// server-side cursor, kPgFetch rows per round trip.
class Cursor::PgReader {
 public:
  // The statement that reads the remaining segments at once (see
  // Cursor::setRest): its text, its parameters and where the segment's is.
  struct Rest {
    std::string sql;
    std::vector<Value> values;
    int segmentIndex = 0;  // 0: none
    std::size_t after = 0;
  };

  // `values`: the statement's parameters in order; with segmentIndex > 0,
  // each of `segments` in turn takes that parameter's place. `noRows`: the
  // run reads nothing, the cursor only describes the columns.
  PgReader(PgConnection& pg, std::string sql, std::vector<Value> values, int segmentIndex,
           std::vector<Value> segments, bool noRows, Rest rest)
      : pg_(pg),
        sql_(std::move(sql)),
        values_(std::move(values)),
        segmentIndex_(segmentIndex),
        segments_(std::move(segments)),
        noRows_(noRows),
        rest_(std::move(rest)) {
    static std::atomic<unsigned> serial{0};
    name_ = "ora_cursor_" + std::to_string(++serial);
    if (!pg_.inTransaction()) {
      pg_.exec("BEGIN ISOLATION LEVEL REPEATABLE READ");
      ownTransaction_ = true;
    }
    // As in Oracle, a statement that fails leaves the caller's transaction
    // usable: the caller may handle the error and read on (the server would
    // otherwise refuse every later statement of the transaction).
    const bool statement = !ownTransaction_;
    if (statement) pg_.exec("SAVEPOINT " + name_);
    try {
      openRun();
      if (statement) pg_.exec("RELEASE " + name_);
    } catch (...) {
      if (statement) {
        declared_ = false;  // the rollback closes it
        try {
          pg_.exec("ROLLBACK TO " + name_ + "; RELEASE " + name_);
        } catch (const Error&) {
          // The connection is broken: nothing is left to undo.
        }
      }
      finish();
      throw;
    }
  }
  ~PgReader() { finish(); }

  const PgConnection* connection() const { return &pg_; }
  // The last batch fetched: it describes the columns.
  const PGresult* result() const { return batch_.get(); }

  bool take(Row& row) {
    for (;;) {
      if (noRows_) return false;
      if (at_ < rows_) break;
      if (ended_) return false;
      if (rows_ == Cursor::kPgFetch) {
        fetch();
        continue;
      }
      // This run is read: the next segment, or the end, where the cursor
      // and a transaction of its own end at once.
      if (segmentIndex_ <= 0 || inRest_ || segment_ + 1 >= segments_.size()) {
        ended_ = true;
        rows_ = at_ = 0;
        finish();
        return false;
      }
      ++segment_;
      pg_.exec("CLOSE " + name_);
      declared_ = false;
      // Each run plans the statement again: once enough rows have come one
      // run at a time, the rest reads every remaining value in one.
      inRest_ = rest_.segmentIndex > 0 && rowsRead_ >= rest_.after;
      openRun();
    }
    convert(row, at_++);
    ++rowsRead_;
    return true;
  }

 private:
  // Declares this run of the statement and reads its first rows. Where the
  // server's plan of a hinted statement met a number that does not read, on
  // rows Oracle's hinted plan never reaches, the run is planned again as
  // hinted (see pgWrittenOrderHint), and so are the later ones.
  void openRun() {
    const bool hinted = !writtenOrder_ && pgWrittenOrderHint(inRest_ ? rest_.sql : sql_);
    const std::string savepoint = name_ + "_plan";
    if (hinted) pg_.exec("SAVEPOINT " + savepoint);
    try {
      declare();
      fetch();
    } catch (const Error& e) {
      if (!hinted || std::string_view(e.what()).rfind("ORA-01722", 0) != 0) throw;
      declared_ = false;
      pg_.exec("ROLLBACK TO " + savepoint);
      writtenOrder_ = true;
      declare();
      fetch();
    }
    if (hinted) pg_.exec("RELEASE " + savepoint);
  }

  void declare() {
    const std::vector<Value>& values = inRest_ ? rest_.values : values_;
    const int segmentIndex = inRest_ ? rest_.segmentIndex : segmentIndex_;
    const std::string& sql = inRest_ ? rest_.sql : sql_;
    std::vector<const Value*> vals;
    for (const Value& v : values) vals.push_back(&v);
    const Value none;
    if (segmentIndex > 0)
      vals[static_cast<std::size_t>(segmentIndex - 1)] =
          segments_.empty() ? &none : &segments_[segment_];
    // The server describes the statement once for the values' kinds: a
    // ledger declares it again for each of hundreds of groups.
    Described& d = described_[inRest_ ? 1 : 0];
    std::vector<Value::Type> kinds;
    for (const Value* v : vals) kinds.push_back(v->type());
    if (!d.known || d.kinds != kinds) {
      d.types = pg_.parameterTypes(sql, vals);
      d.kinds = std::move(kinds);
      d.known = true;
    }
    pg_.run("DECLARE " + name_ + " NO SCROLL CURSOR FOR " + sql, vals, &d.types, writtenOrder_);
    declared_ = true;
  }

  void fetch() {
    batch_ = pg_.run("FETCH FORWARD " + std::to_string(Cursor::kPgFetch) + " FROM " + name_, {});
    rows_ = PQntuples(batch_.get());
    at_ = 0;
    if (types_.empty())
      for (int c = 0; c < PQnfields(batch_.get()); ++c) types_.push_back(PQftype(batch_.get(), c));
  }

  void convert(Row& row, int r) {
    const PGresult* b = batch_.get();
    const std::size_t ncols = types_.size();
    row.tags.resize(ncols);
    row.cells.resize(ncols);
    row.bytes.clear();
    for (std::size_t c = 0; c < ncols; ++c) {
      const int cc = static_cast<int>(c);
      if (PQgetisnull(b, r, cc)) {
        row.tags[c] = ResultSet::kNull;
        continue;
      }
      double number = 0;
      DateTime date;
      const ResultSet::Tag tag =
          pgCell(types_[c], PQgetvalue(b, r, cc), PQgetlength(b, r, cc), number, date, text_);
      row.tags[c] = tag;
      Cell& cell = row.cells[c];
      if (tag == ResultSet::kFloat) {
        cell.d = number;
      } else if (tag == ResultSet::kDateTime) {
        cell.packed = ResultSet::pack(date);
      } else {
        cell.span.off = static_cast<uint32_t>(row.bytes.size());
        cell.span.len = static_cast<uint32_t>(text_.size());
        row.bytes += text_;
      }
    }
  }

  // Lets go of the cursor and of a transaction of its own; a failed one is
  // rolled back. Never throws: the connection may be broken.
  void finish() noexcept {
    try {
      batch_ = PgResult();
      if (declared_ && !pg_.failedTransaction()) pg_.exec("CLOSE " + name_);
      declared_ = false;
      if (ownTransaction_) {
        ownTransaction_ = false;
        pg_.exec(pg_.failedTransaction() ? "ROLLBACK" : "COMMIT");
      }
    } catch (const Error&) {
      if (ownTransaction_ && pg_.inTransaction()) {
        try {
          pg_.exec("ROLLBACK");
        } catch (const Error&) {
        }
      }
    }
  }

  PgConnection& pg_;
  std::string sql_;
  std::vector<Value> values_;
  int segmentIndex_;
  std::vector<Value> segments_;
  bool noRows_;
  Rest rest_;
  bool inRest_ = false;
  std::size_t rowsRead_ = 0;
  std::size_t segment_ = 0;
  std::string name_;
  bool ownTransaction_ = false;
  bool declared_ = false;
  bool writtenOrder_ = false;  // planned as its hint says (see pgWrittenOrderHint)
  bool ended_ = false;
  PgResult batch_;
  int rows_ = 0, at_ = 0;
  std::vector<unsigned> types_;
  struct Described {
    bool known = false;
    std::vector<Value::Type> kinds;
    std::vector<unsigned> types;
  } described_[2];  // the statement's, the rest's
  std::string text_;
};

void Query::closeCursorsOn(const PgConnection* connection) {
  for (Cursor* c : cursors_)
    if (c->pgReader_ && c->pgReader_->connection() == connection) c->release();
}

void Cursor::openPostgres() {
  q_->prepare();
  if (q_->translation_->statements.size() != 1)
    throw Error("A cursor reads a single statement, not a block");
  try {
    runPostgres();
  } catch (...) {
    release();
    throw;
  }
}

void Cursor::runPostgres() {
  pgReader_.reset();
  const TranslatedStatement& s = q_->translation_->statements.front();
  std::vector<const Value*> vals = q_->paramValues();
  int segmentIndex = 0;
  if (!segmentParam_.empty()) {
    segmentIndex = q_->translation_->paramIndex(segmentParam_) + 1;
    if (segmentIndex <= 0 || segmentIndex > s.paramCount)
      throw Error("The statement has no parameter '" + segmentParam_ + "' to read in segments");
  }
  std::vector<Value> values;
  for (int i = 0; i < s.paramCount; ++i) values.push_back(*vals[static_cast<std::size_t>(i)]);
  const bool noRows = segmentIndex > 0 && segments_.empty();
  PgReader::Rest rest;
  if (!restSql_.empty() && segmentIndex > 0 && segments_.size() >= 2) {
    const Translation t = translate(restSql_, Target::PostgreSQL);
    if (t.statements.size() != 1) throw Error("A cursor reads a single statement, not a block");
    rest.sql = t.statements.front().sql;
    rest.segmentIndex = t.paramIndex(segmentParam_) + 1;
    if (rest.segmentIndex <= 0)
      throw Error("The statement for the remaining segments has no parameter '" + segmentParam_ +
                  "'");
    rest.after = restAfter_;
    // The values as the whole statement binds them, found by name.
    const Translation& whole = *q_->translation_;
    for (int i = 0; i < t.statements.front().paramCount; ++i) {
      const std::string& name = t.params[static_cast<std::size_t>(i)];
      const int at = whole.paramIndex(name);
      rest.values.push_back(at >= 0 && at < s.paramCount ? *vals[static_cast<std::size_t>(at)]
                                                         : q_->param(name));
    }
    if (rest.segmentIndex > t.statements.front().paramCount) rest.segmentIndex = 0;
  }
  pgReader_ = std::make_unique<PgReader>(*q_->database().pgReadConnection(*q_->translation_), s.sql,
                                         std::move(values), segmentIndex, segments_, noRows,
                                         std::move(rest));
  const PGresult* r = pgReader_->result();
  const int n = PQnfields(r);
  if (n == 0) {
    pgReader_.reset();
    throw Error("The statement returns no rows to read");
  }
  columns_.assign(static_cast<std::size_t>(n), {});
  decided_.assign(static_cast<std::size_t>(n), true);
  for (int c = 0; c < n; ++c) {
    ResultSet::Column& col = columns_[static_cast<std::size_t>(c)];
    col.name = pgColumnName(PQfname(r, c));
    col.type = pgFieldType(PQftype(r, c));
    col.declared = true;
    col.dateLike = col.type == FieldType::DateTime;
  }
  for (Row& row : rows_) {
    row.tags.assign(static_cast<std::size_t>(n), ResultSet::kNull);
    row.cells.assign(static_cast<std::size_t>(n), {});
  }
  filterCol_ = -1;
  if (filtered_) {
    filterCol_ = findField(filterField_);
    if (filterCol_ < 0) throw Error("Field '" + filterField_ + "' not found");
  }
  fetched_ = pos_ = 0;
  done_ = noRows;
  if (!done_) ensure(0);
}

Cursor::Cursor(Query& query) : q_(&query) {
  q_->cursors_.push_back(this);
}

Cursor::~Cursor() {
  release();
  if (q_) std::erase(q_->cursors_, this);
}

void Cursor::release() {
  reader_.reset();
  pgReader_.reset();
  if (stmt_) sqlite3_finalize(stmt_);
  if (twin_) sqlite3_finalize(twin_);
  if (rest_) sqlite3_finalize(rest_);
  stmt_ = twin_ = rest_ = nullptr;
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
  if (q_->database().pgConnection()) return openPostgres();
  q_->ensureTranslated();
  std::shared_ptr<const Translation> t = q_->translation_;
  if (t->statements.size() != 1) throw Error("A cursor reads a single statement, not a block");
  sqlite3* h = q_->database().connection();
  const std::string& sql = t->statements.front().sql;
  sqlite3_stmt* st = nullptr;
  {
    ConnectionTurns::Turn turn(q_->database().turns());
    st = prepareStatement(h, sql, 0);
  }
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
      RunningTotals::shown(q_->translation_->statements.front(), sqlite3_column_count(stmt_));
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
  if (pgReader_) return runPostgres();
  reader_.reset();
  const TranslatedStatement& s = q_->translation_->statements.front();
  std::vector<const Value*> vals = q_->paramValues();
  sqlite3* h = sqlite3_db_handle(stmt_);
  const int n = std::min<int>(s.paramCount, sqlite3_bind_parameter_count(stmt_));
  int segmentIndex = 0;
  if (!segmentParam_.empty()) {
    segmentIndex = q_->translation_->paramIndex(segmentParam_) + 1;
    if (segmentIndex <= 0 || segmentIndex > n)
      throw Error("The statement has no parameter '" + segmentParam_ + "' to read in segments");
  }
  // Only a read on a thread, in several runs, has a use for the twin.
  if (!twin_ && segmentIndex > 0 && segments_.size() > 1 && sqlite3_db_mutex(h)) {
    ConnectionTurns::Turn turn(q_->database().turns());
    twin_ = prepareStatement(h, q_->translation_->statements.front().sql, 0);
  }
  for (sqlite3_stmt* st : {stmt_, twin_}) {
    if (!st) continue;
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    for (int i = 1; i <= n; ++i) bindValue(st, i, *vals[static_cast<std::size_t>(i - 1)]);
  }
  const int restIndex = prepareRest(segmentIndex);
  const Reader::Rest rest{restIndex > 0 ? rest_ : nullptr, restIndex, restAfter_};
  if (segmentIndex > 0 && !segments_.empty()) bindValue(stmt_, segmentIndex, segments_.front());
  filterCol_ = -1;
  if (filtered_) {
    filterCol_ = findField(filterField_);
    if (filterCol_ < 0) throw Error("Field '" + filterField_ + "' not found");
  }
  fetched_ = pos_ = 0;
  done_ = segmentIndex > 0 && segments_.empty();
  if (done_) return;
  reader_ =
      std::make_unique<Reader>(stmt_, twin_, rest, s, columns_, decided_, segmentIndex, segments_,
                               sqlite3_db_mutex(h) ? q_->database().sharedTurns() : nullptr);
  ensure(0);
}

void Cursor::setSegments(std::string name, std::vector<Value> values) {
  segmentParam_ = std::move(name);
  segments_ = std::move(values);
}

void Cursor::setRest(std::string oracleSql, std::size_t afterRows) {
  restSql_ = std::move(oracleSql);
  restAfter_ = afterRows;
}

int Cursor::prepareRest(int segmentIndex) {
  // The reader is gone; the text may have changed since the last run.
  if (rest_) sqlite3_finalize(rest_);
  rest_ = nullptr;
  if (restSql_.empty() || segmentIndex <= 0 || segments_.size() < 2) return 0;
  const Translation t = translate(restSql_);
  if (t.statements.size() != 1) throw Error("A cursor reads a single statement, not a block");
  const TranslatedStatement& s = t.statements.front();
  sqlite3* h = sqlite3_db_handle(stmt_);
  {
    ConnectionTurns::Turn turn(q_->database().turns());
    rest_ = prepareStatement(h, s.sql, 0);
  }
  if (sqlite3_column_count(rest_) != sqlite3_column_count(stmt_))
    throw Error("The statement for the remaining segments returns other columns");
  const int segmentIndexRest = t.paramIndex(segmentParam_) + 1;
  const int n = std::min<int>(s.paramCount, sqlite3_bind_parameter_count(rest_));
  if (segmentIndexRest <= 0 || segmentIndexRest > n)
    throw Error("The statement for the remaining segments has no parameter '" + segmentParam_ +
                "'");
  sqlite3_reset(rest_);
  sqlite3_clear_bindings(rest_);
  // The values as the whole statement binds them (texts read as dates where
  // it compares them with dates), found by name.
  const std::vector<const Value*> vals = q_->paramValues();
  const Translation& whole = *q_->translation_;
  for (int i = 1; i <= n; ++i) {
    const int at = whole.paramIndex(t.params[static_cast<std::size_t>(i - 1)]);
    bindValue(rest_, i,
              at >= 0 ? *vals[static_cast<std::size_t>(at)]
                      : q_->param(t.params[static_cast<std::size_t>(i - 1)]));
  }
  return segmentIndexRest;
}

bool Cursor::readRow(Row& row) {
  try {
    const bool got = pgReader_ ? pgReader_->take(row) : reader_ && reader_->take(row);
    if (!got) {
      done_ = true;
      return false;
    }
  } catch (...) {
    done_ = true;
    throw;
  }
  accept(row);
  return true;
}

void Cursor::accept(const Row& row) {
  for (std::size_t c = 0; c < columns_.size(); ++c)
    if (!decided_[c] && row.tags[c] != ResultSet::kNull) {
      decided_[c] = true;
      columns_[c].type = typeOfTag(static_cast<ResultSet::Tag>(row.tags[c]));
      columns_[c].dateLike = columns_[c].type == FieldType::DateTime;
    }
}

bool Cursor::keeps(const Row& row) const {
  const auto c = static_cast<std::size_t>(filterCol_);
  const auto tag = static_cast<ResultSet::Tag>(row.tags[c]);
  const Cell& cell = row.cells[c];
  const bool isBytes = tag == ResultSet::kText || tag == ResultSet::kBlob;
  return cellMatches(tag, tag == ResultSet::kFloat ? cell.d : 0,
                     tag == ResultSet::kDateTime ? ResultSet::unpack(cell.packed) : DateTime{},
                     isBytes ? std::string_view(row.bytes).substr(cell.span.off, cell.span.len)
                             : std::string_view{},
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
  return std::string_view(r.bytes).substr(cell.span.off, cell.span.len);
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
      return Value(std::string(row.bytes, cell.span.off, cell.span.len));
    case ResultSet::kBlob:
      return Value(Blob{std::string(row.bytes, cell.span.off, cell.span.len)});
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
