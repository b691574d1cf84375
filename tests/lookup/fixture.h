// A generated ERP database (fixed seed, a few hundred items) adopted by a
// connection registered as "Data_Base", as the module's queries find it.
//
// The sample's group: head company 1 with branches 1-3 (active, companies
// 2-4), 4 (inactive, company 5) and 5 (the affiliated company 10); company 20
// has no branches.
#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include "db/database.h"
#include "db/query.h"
#include "erpdb/database.h"
#include "erpdb/generator.h"
#include "erpdb/server.h"

namespace testing_lookup {

class ErpFixture {
 public:
  ErpFixture() {
    sqlite3* raw = nullptr;
    sqlite3_open(":memory:", &raw);
    connection_.reset(raw);
    erpdb::installServer(raw);
    erpdb::GeneratorOptions options;
    options.items = 200;
    options.seed = 1;
    erpdb::generate(raw, options);
    database.adopt(raw);
  }
  ~ErpFixture() { database.release(); }

  // Runs SQLite statements on the connection itself (set-up of a test).
  void exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(connection_.get(), sql, nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error ? error : "statement failed";
      sqlite3_free(error);
      throw std::runtime_error(message);
    }
  }

  void setCurrentCompany(int company) {
    erpdb::setSessionValue(connection_.get(), "EMPRESA", std::to_string(company));
  }

  // The rows of a statement (Oracle dialect), one line each, values joined
  // by '|'.
  std::string rows(const std::string& sql) {
    db::Query q(database);
    q.setSql(std::string_view(sql));
    q.open();
    std::string out;
    for (q.first(); !q.eof(); q.next()) {
      for (int i = 0; i < q.fieldCount(); ++i) out += (i ? "|" : "") + q.field(i).asString();
      out += '\n';
    }
    return out;
  }

  erpdb::Connection connection_;
  db::Database database{"Data_Base"};
};

}  // namespace testing_lookup
