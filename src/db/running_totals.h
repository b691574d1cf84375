#pragma once
// The running totals a translation took out of its statement (see
// TranslatedStatement::runningSums), added up by the readers as rows
// arrive. Internal to the layer.

#include <string>
#include <vector>

#include "db/dialect.h"
#include "db/exact_sum.h"

struct sqlite3_stmt;
struct sqlite3_value;

namespace db {

class RunningTotals {
 public:
  // For a statement prepared from `s` with `columnCount` columns; returns
  // the number of columns readers show.
  int start(const TranslatedStatement& s, int columnCount);
  static int shown(const TranslatedStatement& s, int columnCount) {
    return s.runningSums.empty() || columnCount - s.trailing < 1 ? columnCount
                                                                 : columnCount - s.trailing;
  }
  bool active() const { return !sums_.empty(); }
  // A new run of the statement: every total starts again.
  void restart();

  struct Total {
    int column;  // shown column the total goes to
    bool null;   // no value added yet in its partition
    double value;
  };
  // Adds the statement's current row to each total; throws db::Error as
  // the SQL aggregate does when a value is out of range.
  const std::vector<Total>& add(sqlite3_stmt* st);

 private:
  struct Key {
    int type = 0;
    double number = 0;
    std::string bytes;
    bool same(sqlite3_value* v) const;
    void take(sqlite3_value* v);
  };
  struct Sum {
    int argument = 0;       // statement columns
    std::vector<int> keys;  //
    std::vector<Key> last;  // the keys of the partition being added up
    bool started = false;
    ExactSum sum;
  };
  std::vector<Sum> sums_;
  std::vector<Total> totals_;
};

}  // namespace db
