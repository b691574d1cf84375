#pragma once
// A pipeline over an open db::Query (its rows in memory) or a db::Cursor (a
// large result read forward): the report traverses the rows (from the first,
// or from the row current when traversal starts) and reads fields by name.
// Over a cursor, a second traversal runs the statement again.
#include "db/cursor.h"
#include "db/query.h"
#include "report/pipeline.h"

namespace report {

class QueryPipeline : public Pipeline {
 public:
  // The query (or cursor) is not owned and must be open when the report runs.
  explicit QueryPipeline(db::Query& query) : q_(&query) {}
  explicit QueryPipeline(db::Cursor& cursor) : c_(&cursor) {}

  // Traverse from the row current at the first traversal rather than from
  // the first row; every later traversal (a second pass) starts there again.
  void setStartAtCurrentRow(bool on) {
    fromCurrent_ = on;
    start_ = {};
    startRecNo_ = 0;
  }

  void first() override;
  void next() override;
  void prior() override;
  bool eof() const override { return q_ ? q_->eof() : c_->eof(); }
  // A query cannot stand before its first row (prior() there stays on it).
  bool bof() const override { return false; }
  bool isEmpty() const override;
  int fieldIndex(std::string_view name) const override {
    return q_ ? q_->findField(name) : c_->findField(name);
  }
  int fieldCount() const override { return q_ ? q_->fieldCount() : c_->fieldCount(); }
  using Pipeline::value;
  Value value(int field) const override;
  Value peek(int offset, int field) override;

  // Null when the pipeline reads a cursor.
  db::Query* query() { return q_; }
  db::Cursor* cursor() { return c_; }
  // A database value as the report sees it: numbers as doubles, dates as
  // date-times, text and large objects as bytes.
  static Value convert(const db::Value& v);

 private:
  db::Query* q_ = nullptr;
  db::Cursor* c_ = nullptr;
  bool fromCurrent_ = false;
  db::Bookmark start_;
  int64_t startRecNo_ = 0;  // over a cursor: where traversal starts (1-based)
};

}  // namespace report
