#pragma once

#include <sqlite3.h>

#include <ostream>
#include <string>

#include "db/database.h"
#include "db/query.h"

namespace db {
inline void PrintTo(const Value& v, std::ostream* os) {
  static const char* const kinds[] = {"Null", "Integer", "Float", "Text", "DateTime", "Blob"};
  *os << kinds[static_cast<int>(v.type())] << "(" << v.toString() << ")";
}
}  // namespace db

// An in-memory host connection adopted by a Database registered as
// "Data_Base", as the module runs inside the host.
struct HostDb {
  sqlite3* host = nullptr;
  db::Database database{"Data_Base"};

  HostDb() {
    sqlite3_open(":memory:", &host);
    database.adopt(host);
  }
  ~HostDb() {
    database.release();
    sqlite3_close(host);
  }

  void exec(const std::string& oracleSql) { database.execute(oracleSql); }

  // The value of one expression, read through a query on DUAL.
  db::Value eval(const std::string& expr) {
    db::Query q(database);
    q.setSql("select " + expr + " v from dual");
    q.open();
    return q.field(0).value();
  }
};
