/*
 * Adds up running sums while a statement's rows are being read, so the statement itself need not
 * compute them. start() lays out one sum per requested total and says how many columns are to be
 * shown; add() is then called once per row, in row order, and returns the totals as they stand
 * after that row. restart() keeps the layout but makes the next row open new sums.
 */
#include "db/running_totals.h"

#include <sqlite3.h>

#include <cstring>

#include "db/error.h"

namespace db {

int RunningTotals::start(const TranslatedStatement& s, int columnCount) {
  sums_.clear();
  totals_.clear();
  const int shown = RunningTotals::shown(s, columnCount);
  // With nothing to add up, both lists stay empty and active() is false.
  if (shown == columnCount) return columnCount;
  for (const auto& r : s.runningSums) {
    // Counted back from the last shown column: with 5 shown, fromEnd 1 gives column 3.
    const int column = shown - 1 - r.fromEnd;
    if (column < 0) throw Error("A running total has no column to go to");
    Sum sum;
    // Arguments and keys sit in the hidden columns behind the shown ones: with 5 shown, argument 0
    // is statement column 5.
    sum.argument = shown + r.argument;
    for (int k : r.keys) sum.keys.push_back(shown + k);
    sum.last.resize(r.keys.size());
    sums_.push_back(std::move(sum));
    totals_.push_back({column, true, 0});
  }
  return shown;
}

void RunningTotals::restart() {
  for (Sum& s : sums_) s.started = false;
}

bool RunningTotals::Key::same(sqlite3_value* v) const {
  const int t = sqlite3_value_type(v);
  const bool number = t == SQLITE_INTEGER || t == SQLITE_FLOAT;
  const bool mine = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
  // Numbers compare as doubles, so 1 and 1.0 share a partition, while a number and a text differ.
  if (number || mine) return number && mine && sqlite3_value_double(v) == this->number;
  if (t != type) return false;
  if (t == SQLITE_NULL) return true;
  const void* p =
      t == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(v)) : sqlite3_value_blob(v);
  const auto n = static_cast<std::size_t>(sqlite3_value_bytes(v));
  return n == bytes.size() && (n == 0 || std::memcmp(p, bytes.data(), n) == 0);
}

void RunningTotals::Key::take(sqlite3_value* v) {
  type = sqlite3_value_type(v);
  bytes.clear();
  if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
    number = sqlite3_value_double(v);
  } else if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
    const void* p = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(v))
                                        : sqlite3_value_blob(v);
    bytes.assign(static_cast<const char*>(p), static_cast<std::size_t>(sqlite3_value_bytes(v)));
  }
}

const std::vector<RunningTotals::Total>& RunningTotals::add(sqlite3_stmt* st) {
  for (std::size_t i = 0; i < sums_.size(); ++i) {
    Sum& s = sums_[i];
    bool same = s.started;
    for (std::size_t k = 0; same && k < s.keys.size(); ++k)
      same = s.last[k].same(sqlite3_column_value(st, s.keys[k]));
    // Keys are compared with the previous row's alone, so a partition's rows must arrive together.
    if (!same) {
      for (std::size_t k = 0; k < s.keys.size(); ++k)
        s.last[k].take(sqlite3_column_value(st, s.keys[k]));
      s.sum = ExactSum{};
      s.started = true;
    }
    s.sum.add(sqlite3_column_value(st, s.argument));
    int64_t integer = 0;
    double real = 0;
    Total& t = totals_[i];
    switch (s.sum.result(integer, real)) {
      case ExactSum::Result::Null:
        t.null = true;
        break;
      case ExactSum::Result::Integer:
        t.null = false;
        t.value = static_cast<double>(integer);
        break;
      case ExactSum::Result::Real:
        t.null = false;
        t.value = real;
        break;
      case ExactSum::Result::Overflow:
        throw Error("SUM: value out of range");
    }
  }
  return totals_;
}

}  // namespace db
