/*
 * Turns the two built-in chart texts into one list of accounts. Each text is cut into lines and
 * each line into fields at the bars, with only the description converted to UTF-8. The list is
 * built afresh on every call.
 */
#include "erpdb/chart.h"

#include <string_view>

#include "erpdb/chart_data.h"
#include "erpdb/sqlite_util.h"

namespace erpdb {

namespace {

std::string latin1ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  for (unsigned char c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // A Latin-1 byte equals its code point, so two bytes always suffice: 0xE7 becomes 0xC3 0xA7.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The fields are views into the caller's text and must not outlive it. Empty fields are kept, so
// "a||" gives three.
std::vector<std::string_view> split(std::string_view line, char sep) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    size_t p = line.find(sep, start);
    fields.push_back(line.substr(start, p == std::string_view::npos ? p : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return fields;
}

// Lines after the heading: CODIGO|DESCRICAO|DT_INI|DT_FIM|ORDEM|TIPO|COD_SUP|NIVEL|NATUREZA.
void parse(std::string_view file, std::vector<ReferentialAccount>& out) {
  bool heading = true;
  while (!file.empty()) {
    size_t end = file.find('\n');
    std::string_view line = file.substr(0, end);
    file = end == std::string_view::npos ? std::string_view() : file.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The first line is dropped even when blank.
    if (heading || line.empty()) {
      heading = false;
      continue;
    }
    auto f = split(line, '|');
    if (f.size() < 9) throw Error("referential chart: bad line: " + std::string(line));
    out.push_back({std::string(f[0]), latin1ToUtf8(f[1]), f[5] == "A", std::stoi(std::string(f[7])),
                   std::string(f[8])});
  }
}

}  // namespace

std::vector<ReferentialAccount> referentialChart() {
  std::vector<ReferentialAccount> chart;
  // parse appends, so the order of these calls is the chart's order.
  parse(chartBalanceSheetFile(), chart);
  parse(chartIncomeStatementFile(), chart);
  return chart;
}

}  // namespace erpdb
