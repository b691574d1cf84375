#pragma once
// The run of a report request, shared by the three report windows and the
// command-line report tool: what every report does the same way once its own
// statements are open. A report's folder holds four pieces:
//
//   request.h     a plain value with everything the window's controls decide
//                 (company, period, branch memo lines, options); no widgets.
//   statements.h  its SQL texts (Oracle dialect, ANSI joins).
//   layout.h/.cpp its banded report: elements at their places and the band
//                 handlers, with the running state they keep.
//   run.h/.cpp    a subclass of reportrun::ReportRun.
//
// How another report plugs in (the journal is the worked example):
//   1. Derive from ReportRun. In prepare() run the company block's checks
//      through validaBloco() (a failed check throws ReportCheckFailed with
//      the message the user must read), read the numbering if the report has
//      one, bind and open the statements, set the captions and options on the
//      layout. Throw db::Error for database failures.
//   2. Return the layout's report from report(), the rows an export writes
//      from exportRows() (a pipeline the run traverses from its first row) and
//      the export's column list (JSON "campo"/"descricao" array) from
//      exportColumns().
//   3. In afterOutput() write the book numbering back with
//      gravaNumeracao(), only when result.outcome is Completed and
//      result.pages > 0 (pages of a completed generation in this request).
//   4. The window turns its controls into the request, calls run() with the
//      Output its sender asks for (Screen with `screen` = the base's Preview,
//      Printer, or the export dialog's file) and shows what comes back; the
//      command (tools/contabil-report) registers a subcommand that turns its
//      options into the same request and calls the same run() with a file.
//
// Everything runs on the calling thread. Files appear under their name only
// when complete; a failed or cancelled output leaves nothing behind.
#include <QDate>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "framework/ReportCheck.h"
#include "lookup/SelecaoEmpresaFilial.h"
#include "report/pipeline.h"

namespace db {
class Database;
}
namespace report {
class Report;
}  // namespace report

namespace reportrun {

enum class Target { Screen, Printer, Pdf, Csv, Xlsx };
enum class Outcome { Completed, Cancelled, Failed };

struct Progress {
  int pages = 0;              // pages generated so far in the pass that delivers them
  long long rows = 0;         // rows read so far
  bool countingPass = false;  // the first of two passes (pages not yet delivered)
};
// Called now and then while a report is produced; returning false cancels.
using ProgressCallback = std::function<bool(const Progress&)>;

struct Output {
  Target target = Target::Pdf;
  QString fileName;  // Pdf, Csv, Xlsx
  // Screen: shows the report (device set to the screen) and returns when the
  // user is done with it; the window passes its base's Preview.
  std::function<void(report::Report&)> screen;
  ProgressCallback progress;
};

struct Result {
  Outcome outcome = Outcome::Failed;
  // Pages of the last complete generation during this output (0 for the
  // exports, which generate no pages, and when none completed).
  int pages = 0;
  long long rows = 0;  // rows written by an export
};

class ReportRun {
 public:
  explicit ReportRun(db::Database& database);
  virtual ~ReportRun();
  ReportRun(const ReportRun&) = delete;
  ReportRun& operator=(const ReportRun&) = delete;

  // prepare(), the output, then afterOutput(). A failed check throws
  // ReportCheckFailed before any output; database and file errors propagate
  // (after afterOutput() has seen a Failed result, which writes nothing).
  Result run(const Output& output);

  db::Database& database() { return db_; }

 protected:
  virtual void prepare() = 0;
  virtual report::Report& report() = 0;
  virtual report::Pipeline& exportRows() = 0;
  virtual QString exportColumns() const = 0;
  virtual void afterOutput(const Result& result) = 0;

 private:
  Result produce(const Output& output);
  db::Database& db_;
};

// The company block's checks with the blank-date text and all-branches
// caption of the report's window; returns the branch caption.
QString validaBloco(db::Database& database, selecao::Janela janela,
                    const selecao::PeriodoFiliais& periodo);

// Writes the book numbering back with the report's own UPDATE statement,
// whose parameters are :pagina, :livro, :empresa and :Data_Final. Runs on its
// own, committed by the connection.
void gravaNumeracao(db::Database& database, const char* statement, double pagina, double livro,
                    double empresa, const QDate& dataFinal);

// Rows whose named columns are dates even when the database hands them over
// as ISO text ("YYYY-MM-DD[ HH:MM:SS]"), so reports and exports print them in
// the module's date format. Not owning; everything else passes through.
class DateColumns : public report::Pipeline {
 public:
  DateColumns(report::Pipeline& rows, std::initializer_list<const char*> columns);
  void first() override { rows_.first(); }
  void next() override { rows_.next(); }
  void prior() override { rows_.prior(); }
  bool eof() const override { return rows_.eof(); }
  bool bof() const override { return rows_.bof(); }
  bool isEmpty() const override { return rows_.isEmpty(); }
  int fieldIndex(std::string_view name) const override { return rows_.fieldIndex(name); }
  int fieldCount() const override { return rows_.fieldCount(); }
  using report::Pipeline::value;
  report::Value value(int field) const override { return asDate(field, rows_.value(field)); }
  report::Value peek(int offset, int field) override {
    return asDate(field, rows_.peek(offset, field));
  }

 private:
  report::Value asDate(int field, report::Value v) const;
  report::Pipeline& rows_;
  std::vector<char> date_;
};

// Exports: the rows of `rows` from its first row, the columns of a column
// list (JSON array of {"campo","descricao"}). CSV as the semicolon file of
// the windows' export (UTF-8 with BOM, heading line, every cell followed by
// ";", CR LF, ";" removed from values); XLSX as one sheet "Relatório" with
// the headings in row 1, numbers as numbers and dates as dates. Written
// beside the target and renamed over it when complete. Returns the rows
// written; throws std::runtime_error naming the file on failure.
long long writeCsv(report::Pipeline& rows, const QString& columnsJson, const QString& fileName,
                   const ProgressCallback& progress = {});
long long writeXlsx(report::Pipeline& rows, const QString& columnsJson, const QString& fileName,
                    const ProgressCallback& progress = {});

}  // namespace reportrun
