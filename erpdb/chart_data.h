#pragma once

#include <string_view>

namespace erpdb {

// The official files as built into the program (ISO-8859-1 bytes).
std::string_view chartBalanceSheetFile();
std::string_view chartIncomeStatementFile();

}  // namespace erpdb
