#pragma once
// The report command's shared part: the options every report takes, the
// connection made as the module makes it, progress on a terminal, exit
// codes. Each report adds a Subcommand (journal.cpp is the example):
//
//   Subcommand s{"entries", "Lançamento Contábil", {{"--by-sequence", "order by ...", false}},
//                [](Context& c) { ...build the request from c.options and c.flag(...),
//                                 return c.runReport(run); }};
//   registerSubcommand(s);   // from a static initialiser in the subcommand's file
//
// and lists its file in CMakeLists.txt. A subcommand builds its request
// from the options and hands its ReportRun to Context::runReport, which
// picks the output, shows progress, maps the outcome to the exit code and
// leaves no partial file.
#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "framework/ReportRun.h"
#include "framework/TermosLivro.h"

namespace db {
class Database;
}

namespace cli {

enum Exit { kOk = 0, kError = 1, kUsage = 2, kCheckFailed = 3 };

// Options every report takes.
struct CommonOptions {
  QString database;  // overrides the server of the login settings
  double company = 0;
  QDate from, to;
  bool branchesGiven = false;
  QStringList branches;
  reportrun::Target target = reportrun::Target::Pdf;
  QString file;
  bool quiet = false;
  // CONTABIL_PRINT_TIME: reproducible files, e.g. to compare two runs.
  std::optional<report::DateTime> printTime;
};

struct Flag {
  QString name;  // "--numbering"
  QString help;
  // A switch, or an option that takes a value of this kind (checked while
  // the options are read; a number as the module writes it, "1.234,56").
  enum class Kind { Switch, Text, Number, Date } kind = Kind::Switch;
  QString argument;  // the value's name in the help ("NAME")
};

class Context;

struct Subcommand {
  QString name;
  QString summary;
  std::vector<Flag> flags;
  std::function<int(Context&)> run;
  // A report of pages and columns (--pdf, --csv or --xlsx, --branches); a
  // file of its own kind is written to --out FILE instead.
  bool pagedReport = true;
};

void registerSubcommand(Subcommand s);

class Context {
 public:
  Context(db::Database& database, CommonOptions options, QStringList flags,
          std::map<QString, QString> values = {})
      : database(database),
        options(std::move(options)),
        flags_(std::move(flags)),
        values_(std::move(values)) {}
  db::Database& database;
  CommonOptions options;
  bool flag(const QString& name) const { return flags_.contains(name); }
  // The value given to an option that takes one (the last when repeated).
  std::optional<QString> text(const QString& name) const;
  std::optional<double> number(const QString& name) const;
  std::optional<QDate> date(const QString& name) const;
  // The text of an option that takes one, null when not given.
  QString value(const QString& name) const { return text(name).value_or(QString()); }
  // The branch memo: the given list, or the company's default branches as
  // the window fills them.
  QString memoFilial(selecao::Janela janela);
  // Runs the report to the chosen file; prints the outcome; returns the exit code.
  int runReport(reportrun::ReportRun& run);

 private:
  QStringList flags_;
  std::map<QString, QString> values_;
};

// Prints the message and the usage; returns the exit code for bad options.
int usageError(const QString& message);

// The check of a numbered book's printed sums, on standard error.
void printCheck(const reportrun::ConferenciaSomas& conferencia);

// The whole command: parses argv, connects, runs the subcommand.
int main(int argc, char** argv);

}  // namespace cli
