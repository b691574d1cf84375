#include "report/query_pipeline.h"

namespace report {

void QueryPipeline::first() {
  if (!fromCurrent_) {
    q_.first();
    return;
  }
  if (!start_.valid()) {
    start_ = q_.bookmark();
    return;
  }
  q_.gotoBookmark(start_);
}

bool QueryPipeline::isEmpty() const {
  if (!q_.active() || q_.isEmpty()) return true;
  // Starting from a row past the end leaves nothing to traverse.
  return fromCurrent_ && !start_.valid() && q_.eof();
}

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
    case db::Value::Type::DateTime: {
      const db::DateTime& d = v.dateTimeRaw();
      return DateTime{d.year, d.month, d.day, d.hour, d.minute, d.second};
    }
    case db::Value::Type::Blob:
      return v.blobRaw().bytes;
  }
  return {};
}

Value QueryPipeline::value(int field) const {
  if (field < 0 || field >= q_.fieldCount() || q_.eof()) return {};
  return convert(q_.field(field).value());
}

Value QueryPipeline::peek(int offset, int field) {
  if (q_.eof() || !q_.active()) return {};
  const int64_t target = q_.recNo() - 1 + offset;
  if (target < 0 || target >= q_.recordCount()) return {};
  const db::Bookmark here = q_.bookmark();
  q_.moveBy(offset);
  Value v = value(field);
  q_.gotoBookmark(here);
  return v;
}

}  // namespace report
