#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace erpdb {

// The erpdb command line: create, sql, summary. Returns the exit status;
// messages go to `err`, results to `out`.
int runTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace erpdb
