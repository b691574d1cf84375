#pragma once
// The general journal as the legal digital book: the SPED ECD file (layout 9,
// book G) of one company and period, from the same database, entries and
// book numbering as the printed journal. Every entry of the company is in it,
// whatever its branch. The items are read forward once, one entry at a time;
// the balances come from one grouped read, so memory does not grow with the
// items. The file is written beside its name, checked line by line against
// the layout's rules, and put in place only when complete and valid.
#include <QDate>

#include <cstdint>
#include <functional>
#include <string>

#include "ecd/settings.h"

namespace db {
class Database;
}

namespace ecd {

struct Request {
  double empresa = 0;
  QDate dataInicial, dataFinal;
  Settings settings;
};

class Export {
 public:
  Export(db::Database& database, Request request);

  // Writes `fileName` (ISO-8859-1, CR LF line ends). `progress` gets the
  // items written and the period's items, now and then; returning false
  // cancels (nothing is written; write returns false). A failed check of the
  // request or of the layout throws ReportCheckFailed (ValidationFailed for
  // the layout's rules); database and file errors throw their own errors.
  bool write(const std::string& fileName,
             const std::function<bool(std::int64_t, std::int64_t)>& progress = {});

  std::int64_t lines() const { return lines_; }
  std::int64_t items() const { return items_; }
  std::int64_t entries() const { return entries_; }

 private:
  db::Database& db_;
  Request r_;
  std::int64_t lines_ = 0, items_ = 0, entries_ = 0;
};

}  // namespace ecd
