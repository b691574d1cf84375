#pragma once
// Data pipelines: the rows a report traverses. A pipeline has a current row,
// moves forward and back, and lets bands look one row ahead or behind without
// moving (`peek`), which footers use to learn whether a group continues.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "report/value.h"

namespace report {

class Pipeline {
 public:
  virtual ~Pipeline() = default;

  virtual void first() = 0;
  virtual void next() = 0;
  virtual void prior() = 0;
  // Past the last row (also when there are no rows).
  virtual bool eof() const = 0;
  // Before the first row: prior() on the first row.
  virtual bool bof() const = 0;
  virtual bool isEmpty() const = 0;

  // Index of a field by its name (exact match, then case-insensitive), -1 when absent.
  virtual int fieldIndex(std::string_view name) const = 0;
  virtual int fieldCount() const = 0;
  // The current row's value; NULL when the pipeline is not on a row.
  virtual Value value(int field) const = 0;
  // Value of `field` in the row `offset` rows away (1 the next, -1 the prior)
  // without moving; NULL when there is no such row. The default moves and
  // comes back.
  virtual Value peek(int offset, int field);

  // The current row's value of a field named as the pipeline names it.
  Value value(std::string_view name) const;
  // Throws std::invalid_argument naming the field when it is absent.
  int requireField(std::string_view name) const;
};

// Rows held in memory; the tests' pipeline and the sub-reports' small lists.
class MemoryPipeline : public Pipeline {
 public:
  explicit MemoryPipeline(std::vector<std::string> fields = {},
                          std::vector<std::vector<Value>> rows = {});
  void addRow(std::vector<Value> row);
  void setRows(std::vector<std::vector<Value>> rows);
  size_t rowCount() const { return rows_.size(); }
  // Current row index; rowCount() at eof, -1 at bof.
  long position() const { return pos_; }

  using Pipeline::value;
  void first() override { pos_ = 0; }
  void next() override;
  void prior() override;
  bool eof() const override { return pos_ >= static_cast<long>(rows_.size()); }
  bool bof() const override { return pos_ < 0; }
  bool isEmpty() const override { return rows_.empty(); }
  int fieldIndex(std::string_view name) const override;
  int fieldCount() const override { return static_cast<int>(fields_.size()); }
  Value value(int field) const override;
  Value peek(int offset, int field) override;

 private:
  std::vector<std::string> fields_;
  std::vector<std::vector<Value>> rows_;
  long pos_ = 0;
};

}  // namespace report
