#include "db/dialect.h"

#include "db/names.h"

namespace db {

int Translation::paramIndex(std::string_view name) const {
  for (std::size_t i = 0; i < params.size(); ++i)
    if (equalNoCase(params[i], name)) return static_cast<int>(i);
  return -1;
}

Translation translate(std::string_view oracleSql) {
  Translation t;
  t.statements.push_back({std::string(oracleSql), 0});
  return t;
}

}  // namespace db
