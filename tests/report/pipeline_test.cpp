#include "report/pipeline.h"

#include <gtest/gtest.h>

namespace report {
namespace {

// A pipeline that only moves, to check the look-ahead built on moving.
class MovingOnly : public MemoryPipeline {
 public:
  using MemoryPipeline::MemoryPipeline;
  Value peek(int offset, int field) override { return Pipeline::peek(offset, field); }
};

template <class P>
void checkLookAhead() {
  P p({"N"}, {{1.0}, {2.0}, {3.0}});
  p.first();
  EXPECT_TRUE(isNull(p.peek(-1, 0)));
  EXPECT_EQ(p.peek(1, 0), Value{2.0});
  EXPECT_EQ(p.peek(2, 0), Value{3.0});
  EXPECT_TRUE(isNull(p.peek(3, 0)));
  EXPECT_EQ(p.value(0), Value{1.0});  // did not move
  p.next();
  p.next();
  EXPECT_TRUE(isNull(p.peek(1, 0)));
  EXPECT_EQ(p.peek(-2, 0), Value{1.0});
  EXPECT_EQ(p.value(0), Value{3.0});
  p.next();
  EXPECT_TRUE(p.eof());
  p.prior();
  EXPECT_EQ(p.value(0), Value{3.0});
}

TEST(Pipeline, LooksAheadAndBackWithoutMoving) {
  checkLookAhead<MemoryPipeline>();
  checkLookAhead<MovingOnly>();
}

TEST(Pipeline, FieldsByName) {
  MemoryPipeline p({"DATA", "Valor"}, {{std::string("x"), 2.0}});
  p.first();
  EXPECT_EQ(p.value("valor"), Value{2.0});
  EXPECT_TRUE(isNull(p.value("nada")));
  EXPECT_THROW(p.requireField("nada"), std::invalid_argument);
  MemoryPipeline empty({"A"});
  empty.first();
  EXPECT_TRUE(empty.eof());
  EXPECT_TRUE(empty.isEmpty());
}

}  // namespace
}  // namespace report
