/*
 * Supplies the navigation and lookup that pipelines share, and a pipeline over rows in a vector.
 * The base peek works through the virtual moves alone, while the in-memory one computes an index
 * and leaves its cursor untouched. That cursor runs from -1 (before the first row) to the row
 * count (past the last).
 */
#include "report/pipeline.h"

#include <cctype>
#include <stdexcept>

namespace report {

namespace {
bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}
}  // namespace

// Undoes only the steps really taken: on the last row with offset 3, one next() reaches eof, so
// one prior() returns. This relies on prior() from eof landing on the last row, and next() from
// bof on the first.
Value Pipeline::peek(int offset, int field) {
  if (offset == 0) return value(field);
  int moved = 0;
  Value v;
  if (offset > 0) {
    while (moved < offset && !eof()) {
      next();
      ++moved;
    }
    // The full number of steps can still end on eof, as with offset 1 from the last row.
    if (moved == offset && !eof()) v = value(field);
    for (int i = 0; i < moved; ++i) prior();
  } else {
    while (moved < -offset && !bof()) {
      prior();
      ++moved;
    }
    if (moved == -offset && !bof()) v = value(field);
    for (int i = 0; i < moved; ++i) next();
  }
  return v;
}

Value Pipeline::value(std::string_view name) const {
  int i = fieldIndex(name);
  return i < 0 ? Value{} : value(i);
}

int Pipeline::requireField(std::string_view name) const {
  int i = fieldIndex(name);
  if (i < 0) throw std::invalid_argument("pipeline has no field " + std::string(name));
  return i;
}

MemoryPipeline::MemoryPipeline(std::vector<std::string> fields,
                               std::vector<std::vector<Value>> rows)
    : fields_(std::move(fields)), rows_(std::move(rows)) {}

void MemoryPipeline::addRow(std::vector<Value> row) {
  // Short rows are padded with default values and long ones cut to the field count.
  row.resize(fields_.size());
  rows_.push_back(std::move(row));
}

void MemoryPipeline::setRows(std::vector<std::vector<Value>> rows) {
  rows_ = std::move(rows);
  pos_ = 0;
}

void MemoryPipeline::next() {
  if (pos_ < static_cast<long>(rows_.size())) ++pos_;
}

void MemoryPipeline::prior() {
  if (pos_ >= 0) --pos_;
}

int MemoryPipeline::fieldIndex(std::string_view name) const {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i] == name) return static_cast<int>(i);
  // A separate pass, so that an exact match later in the list wins over an earlier one differing
  // in case.
  for (size_t i = 0; i < fields_.size(); ++i)
    if (equalsNoCase(fields_[i], name)) return static_cast<int>(i);
  return -1;
}

Value MemoryPipeline::value(int field) const {
  if (pos_ < 0 || pos_ >= static_cast<long>(rows_.size()) || field < 0) return {};
  const auto& row = rows_[static_cast<size_t>(pos_)];
  // Rows from the constructor or setRows are not padded, so a short one reads as NULL.
  return static_cast<size_t>(field) < row.size() ? row[static_cast<size_t>(field)] : Value{};
}

Value MemoryPipeline::peek(int offset, int field) {
  long p = pos_ + offset;
  if (p < 0 || p >= static_cast<long>(rows_.size()) || field < 0) return {};
  const auto& row = rows_[static_cast<size_t>(p)];
  return static_cast<size_t>(field) < row.size() ? row[static_cast<size_t>(field)] : Value{};
}

}  // namespace report
