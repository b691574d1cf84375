#pragma once
// A sample database file (`erpdb create --items N FILE`) opened for a
// benchmark as the module opens it: the connection "Data_Base", user
// CONTABIL, company 1.
#include <string>
#include <string_view>

#include "db/database.h"
#include "db/query.h"
#include "erpdb/database.h"
#include "erpdb/server.h"

namespace benchmeasure {

struct SampleDatabase {
  // Declared first, so the layer lets go of the handle before it is closed.
  erpdb::Connection connection;
  db::Database database{"Data_Base"};

  explicit SampleDatabase(const std::string& file) : connection(erpdb::openDatabase(file)) {
    erpdb::setSessionValue(connection.get(), "USER", "CONTABIL");
    erpdb::setSessionValue(connection.get(), "EMPRESA", "1");
    database.adopt(connection.get());
  }
  ~SampleDatabase() { database.release(); }
  SampleDatabase(const SampleDatabase&) = delete;
  SampleDatabase& operator=(const SampleDatabase&) = delete;

  long long items() {
    db::Query q(database);
    q.setSql(std::string_view("SELECT COUNT(*) FROM ZEFRA_FIS.ITEM_LANCAMENTO_CONTABIL"));
    q.open();
    return q.field(0).asInteger();
  }
};

}  // namespace benchmeasure
