/*
 * Lets the report walk and read either a query held in memory or a forward-reading cursor; each
 * method picks the branch by which pointer is set. first() must open a traversal, since it also
 * records the starting row that later passes return to. Values leave as the report's own types,
 * and a bad field index or a position past the end gives an empty value.
 */
#include "report/query_pipeline.h"

namespace report {

void QueryPipeline::first() {
  if (c_) {
    if (!fromCurrent_) {
      c_->first();
    } else if (startRecNo_ == 0) {
      // The first traversal stays where the cursor stands and only remembers the row; -1 marks a
      // start past the end, after which first() no longer moves the cursor.
      startRecNo_ = c_->eof() ? -1 : c_->recNo();
    } else if (startRecNo_ > 0) {
      c_->first();
      // Record numbers count from 1, so a start at row 5 means four steps on from the first row.
      c_->moveBy(startRecNo_ - 1);
    }
    return;
  }
  if (!fromCurrent_) {
    q_->first();
    return;
  }
  if (!start_.valid()) {
    start_ = q_->bookmark();
    return;
  }
  q_->gotoBookmark(start_);
}

void QueryPipeline::next() {
  if (c_)
    c_->next();
  else
    q_->next();
}

void QueryPipeline::prior() {
  if (c_)
    c_->prior();
  else
    q_->prior();
}

bool QueryPipeline::isEmpty() const {
  if (c_) {
    if (!c_->active() || c_->isEmpty()) return true;
    // Before the first traversal nothing is recorded yet, so the cursor's present position
    // decides.
    return fromCurrent_ && (startRecNo_ < 0 || (startRecNo_ == 0 && c_->eof()));
  }
  if (!q_->active() || q_->isEmpty()) return true;
  // Starting from a row past the end leaves nothing to traverse.
  return fromCurrent_ && !start_.valid() && q_->eof();
}

namespace {

DateTime fromDb(const db::DateTime& d) {
  return DateTime{d.year, d.month, d.day, d.hour, d.minute, d.second};
}

}  // namespace

Value QueryPipeline::convert(const db::Value& v) {
  switch (v.type()) {
    case db::Value::Type::Null:
      return {};
    case db::Value::Type::Integer:
      return static_cast<double>(v.asIntegerRaw());
    case db::Value::Type::Float:
      return v.asFloatRaw();
    case db::Value::Type::Text:
      return v.textRaw();
    case db::Value::Type::DateTime:
      return fromDb(v.dateTimeRaw());
    case db::Value::Type::Blob:
      return v.blobRaw().bytes;
  }
  return {};
}

Value QueryPipeline::value(int field) const {
  if (field < 0 || field >= fieldCount() || eof()) return {};
  if (q_) return convert(q_->field(field).value());
  // Straight from the cursor's cell: a text is copied once, not twice.
  switch (c_->tag(field)) {
    case db::ResultSet::kFloat:
      return c_->number(field);
    case db::ResultSet::kDateTime:
      return fromDb(c_->dateTime(field));
    case db::ResultSet::kText:
    case db::ResultSet::kBlob:
      return std::string(c_->text(field));
    default:
      return {};
  }
}

Value QueryPipeline::peek(int offset, int field) {
  if (field < 0 || field >= fieldCount()) return {};
  if (c_) {
    // The cursor keeps one row either side; a farther look moves and comes back
    // (db::Error when that needs more than one row back).
    if (offset < -1 || offset > 1) return Pipeline::peek(offset, field);
    return c_->active() ? convert(c_->peek(offset, field)) : Value{};
  }
  if (q_->eof() || !q_->active()) return {};
  // Zero-based target row: from record 3, offset -1 gives 1, the second row. Checking it before
  // moving keeps moveBy within the rows, and the bookmark then restores the position.
  const int64_t target = q_->recNo() - 1 + offset;
  if (target < 0 || target >= q_->recordCount()) return {};
  const db::Bookmark here = q_->bookmark();
  q_->moveBy(offset);
  Value v = value(field);
  q_->gotoBookmark(here);
  return v;
}

}  // namespace report
