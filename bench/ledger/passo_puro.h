#pragma once
// The floor of the ledger benchmarks: a query's statement, translated by the
// database layer, stepped by plain SQLite with the query's bound values.
#include <sqlite3.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "db/dialect.h"
#include "db/query.h"
#include "erpdb/sqlite_util.h"

namespace bench_ledger {

inline void bindPuro(sqlite3_stmt* st, int n, const db::Value& v) {
  switch (v.type()) {
    case db::Value::Type::Null:
      sqlite3_bind_null(st, n);
      break;
    case db::Value::Type::Text:
      sqlite3_bind_text(st, n, v.toString().c_str(), -1, SQLITE_TRANSIENT);
      break;
    case db::Value::Type::DateTime:
      sqlite3_bind_text(st, n, v.toDateTime().iso().c_str(), -1, SQLITE_TRANSIENT);
      break;
    default:
      sqlite3_bind_double(st, n, v.toFloat());
      break;
  }
}

// Seconds spent stepping every row (text cells read); with `segment` named,
// once for each of `values` bound to it, as the run's cursor reads it; with
// `rest` given too, the values after the first `restAfter` rows in one run
// of that statement, as the run reads the account ledger.
inline double passoPuro(sqlite3* h, db::Query& q, const std::string& segment = {},
                        const std::vector<db::Value>& values = {}, const std::string& rest = {},
                        std::size_t restAfter = 0) {
  auto prepara = [&](const std::string& oracle, std::optional<erpdb::Stmt>& st, int& segmentIndex) {
    const db::Translation t = db::translate(oracle);
    st.emplace(h, t.statements.front().sql);
    for (std::size_t i = 0; i < t.params.size(); ++i)
      bindPuro(st->get(), static_cast<int>(i + 1), q.param(t.params[i]));
    segmentIndex = segment.empty() ? 0 : t.paramIndex(segment) + 1;
  };
  std::optional<erpdb::Stmt> st, resto;
  int segmentIndex = 0, restIndex = 0;
  prepara(q.sql().text(), st, segmentIndex);
  if (!rest.empty()) prepara(rest, resto, restIndex);
  const auto t0 = std::chrono::steady_clock::now();
  const int columns = sqlite3_column_count(st->get());
  std::size_t rows = 0;
  auto passa = [&](erpdb::Stmt& s) {
    while (s.step()) {
      ++rows;
      for (int c = 0; c < columns; ++c)
        if (sqlite3_column_type(s.get(), c) == SQLITE_TEXT) sqlite3_column_text(s.get(), c);
    }
  };
  if (!segmentIndex) passa(*st);
  for (std::size_t s = 0; segmentIndex && s < values.size(); ++s) {
    if (restIndex && s > 0 && rows >= restAfter) {
      bindPuro(resto->get(), restIndex, values[s]);
      passa(*resto);
      break;
    }
    sqlite3_reset(st->get());
    bindPuro(st->get(), segmentIndex, values[s]);
    passa(*st);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace bench_ledger
