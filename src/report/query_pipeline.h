#pragma once
// A pipeline over an open db::Query: the report traverses the query's rows
// (from the first, or from the row current when traversal starts) and reads
// its fields by name.
#include "db/query.h"
#include "report/pipeline.h"

namespace report {

class QueryPipeline : public Pipeline {
 public:
  // The query is not owned and must be open when the report runs.
  explicit QueryPipeline(db::Query& query) : q_(query) {}

  // Traverse from the row current at the first traversal rather than from
  // the first row; every later traversal (a second pass) starts there again.
  void setStartAtCurrentRow(bool on) {
    fromCurrent_ = on;
    start_ = {};
  }

  void first() override;
  void next() override { q_.next(); }
  void prior() override { q_.prior(); }
  bool eof() const override { return q_.eof(); }
  // A query cannot stand before its first row (prior() there stays on it).
  bool bof() const override { return false; }
  bool isEmpty() const override;
  int fieldIndex(std::string_view name) const override { return q_.findField(name); }
  int fieldCount() const override { return q_.fieldCount(); }
  using Pipeline::value;
  Value value(int field) const override;
  Value peek(int offset, int field) override;

  db::Query& query() { return q_; }
  // A database value as the report sees it: numbers as doubles, dates as
  // date-times, text and large objects as bytes.
  static Value convert(const db::Value& v);

 private:
  db::Query& q_;
  bool fromCurrent_ = false;
  db::Bookmark start_;
};

}  // namespace report
