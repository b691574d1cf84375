#pragma once

#include <string>
#include <vector>

namespace erpdb {

// One account of the official referential chart of accounts (balance sheet
// and income statement), texts in UTF-8.
struct ReferentialAccount {
  std::string classification;  // dotted, e.g. 1.01.01.01.01
  std::string description;
  bool analytic;  // takes postings (no children)
  int level;
  std::string nature;  // 01 asset, 02 liability, 03 equity, 04 result
};

// The chart in display order, balance sheet first. Read from the copies of
// the official files built into the program.
std::vector<ReferentialAccount> referentialChart();

}  // namespace erpdb
