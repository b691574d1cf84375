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
//   run.h/.cpp    a subclass of reportrun::CursorRun (below).
//
// How another report plugs in (the journal is the worked example; see also
// docs/architecture.md, "Adding a report"):
//   1. Derive from CursorRun. In prepare() run the company block's checks
//      through validaPeriodo() (a failed check throws ReportCheckFailed with
//      the message the user must read), read the numbering with
//      leNumeracao() if the report has one, bind the statement and open it
//      with abreCursor(), hand the rows to the layout's report with
//      ligaPipeline(), set the captions and options on the layout. Throw
//      db::Error for database failures.
//   2. Return the layout's report from report() and the export's column
//      list (JSON "campo"/"descricao" array) from exportColumns(); the
//      export's dataset is the cursor.
//   3. In afterOutput() write the numbering back with escreveNumeracao(),
//      which does so only after a completed output with pages.
//   4. The window turns its controls into the request and hands the run to
//      TF_Print_Form5::executaRelatorio(), which picks the output by the
//      button; the command (tools/contabil-report) registers a subcommand
//      that turns its options into the same request and calls the same
//      run() with a file.
//
// Everything runs on the calling thread. Files appear under their name only
// when complete; a failed or cancelled output leaves nothing behind.
//
// Many users at once: every statement of a run, from the checks to the last
// page, reads one snapshot of the database (one read transaction), so an
// entry posted meanwhile never makes a book's opening balances disagree with
// its lines. The run writes nothing shared until its numbering write-back,
// which is a reservation of the book's pages (see gravaNumeracao()). The
// exports are the module's own (framework/Exportacao.h): the semicolon file
// of the column list, and the workbook of the list's fields.
#include <QDate>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/Exportacao.h"
#include "framework/ReportCheck.h"
#include "framework/SelecaoEmpresaFilial.h"
#include "report/pipeline.h"
#include "report/query_pipeline.h"

namespace db {
class Cursor;
class Database;
class Query;
}  // namespace db
namespace report {
class PdfDevice;
class Report;
}  // namespace report

namespace reportrun {

// The book's numbering moved while this run produced its output: another
// run wrote its own pages back first. Nothing was written back and the
// output file was not put in place (an earlier file of that name stays).
class NumeracaoMovida : public std::runtime_error {
 public:
  explicit NumeracaoMovida(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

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
  // Csv from a window: the export dialog takes the dataset and the column
  // list instead of a file name (the base's ExportarDados).
  std::function<void(DataSetRef, const QString& columns)> exportDialog;
  // Pdf, Csv, Xlsx without a file name: asked for once the request's checks
  // have passed (a window's save dialog); an empty answer cancels.
  std::function<QString()> chooseFile;
  ProgressCallback progress;
  // Told, before anything is printed, when the run's reads cannot go to the
  // deployment's report server (unreachable, or too far behind) and go to
  // the main server instead.
  std::function<void(const QString&)> notice;
  // The date and time the report prints as its print time; unset, the clock's.
  std::optional<report::DateTime> printTime;
};

struct Result {
  Outcome outcome = Outcome::Failed;
  // Pages of the last complete generation during this output (0 for the
  // exports, which generate no pages, and when none completed).
  int pages = 0;
  // The report stopped at its page limit with rows left unprinted (its
  // pages up to the limit were produced).
  bool cutAtPageLimit = false;
  long long rows = 0;  // rows an export wrote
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
  virtual DataSetRef exportData() = 0;
  virtual QString exportColumns() const = 0;
  virtual void afterOutput(const Result& result) = 0;
  // A PDF that afterOutput() may still refuse (a numbered book whose check
  // of its sums fails) is kept beside its target until afterOutput() has
  // passed, as a book whose numbering is written back is.
  virtual bool confereAntesDeGravar() const { return false; }

  // The book numbering this run starts from, as read in prepare() for a
  // request that will write it back. A PDF of such a run is put in place by
  // gravaNumeracao(), together with the numbering.
  void notaNumeracao(selecao::Janela janela, double empresa, const QDate& dataFinal,
                     const selecao::NumeracaoLivro& lida);
  // Writes the book numbering back with the report's own UPDATE statement
  // (parameters :pagina, :livro, :empresa and :Data_Final) as a reservation
  // of the pages printed: in one write transaction it checks that the stored
  // numbering is still the one noted, writes the new one, puts the output
  // file in place and commits; the file is taken back if the commit fails.
  // A moved numbering throws NumeracaoMovida and writes nothing.
  void gravaNumeracao(const char* statement, double pagina, double livro, double empresa,
                      const QDate& dataFinal);

 private:
  Result produce(const Output& output);
  void descartaPendente() noexcept;
  db::Database& db_;
  struct Reserva {
    selecao::Janela janela;
    double empresa;
    QDate dataFinal;
    selecao::NumeracaoLivro lida;
  };
  std::unique_ptr<Reserva> reserva_;
  // A complete PDF waiting beside its target for the numbering write-back.
  // A numbered book's PDF, complete and kept aside until its numbering is written.
  std::unique_ptr<report::PdfDevice> pendente_;
};

// The company block's checks with the blank-date text and all-branches
// caption of the report's window; returns the branch caption.
QString validaBloco(db::Database& database, selecao::Janela janela,
                    const selecao::PeriodoFiliais& periodo);

// What the runs of the reports read through a cursor share: the company
// block's checks and the branch caption, the rows read forward into the
// pipeline of the layout's report, the book numbering read before the rows
// and written back after a complete output. A report's run keeps only its
// own statements, captions and options.
class CursorRun : public ReportRun {
 public:
  // The branch caption of the last prepare().
  const QString& filial() const { return filial_; }
  // Numbering written back by the last run (-1 when nothing was written).
  double paginaGravada() const { return paginaGravada_; }

 protected:
  CursorRun(db::Database& database, selecao::Janela janela);
  // Takes the run's pipeline back from every report it was given to.
  ~CursorRun() override;

  selecao::Janela janela() const { return janela_; }
  // The company block's checks (see validaBloco); keeps the branch caption.
  void validaPeriodo(const selecao::PeriodoFiliais& periodo);
  // The book numbering of the period's fiscal year, read when the request
  // prints a numbered book or writes the numbering back (nullopt otherwise);
  // a write-back is noted as the reservation gravaNumeracao() checks.
  std::optional<selecao::NumeracaoLivro> leNumeracao(const selecao::PeriodoFiliais& periodo,
                                                     bool numeracao, bool grava);
  // Drops the cursor and its pipeline (taking the pipeline back from the
  // reports): before the statement they read is changed.
  void soltaCursor();
  // A new cursor over `query` (bound, not yet open) and its pipeline; the
  // previous ones are dropped first. `antes` sets the cursor up before it
  // opens (segments, the rest statement).
  db::Cursor& abreCursor(db::Query& query, const std::function<void(db::Cursor&)>& antes = nullptr);
  // Hands the pipeline to `report`, for as long as the run lives.
  void ligaPipeline(report::Report& report);
  db::Cursor& cursor() { return *cursor_; }
  bool temCursor() const { return cursor_ != nullptr; }
  DataSetRef exportData() override { return *cursor_; }
  // After an output: when the request writes the numbering back and the
  // output completed with pages, writes `paginaInicial` + those pages with
  // the report's statement (see ReportRun::gravaNumeracao).
  void escreveNumeracao(const Result& result, bool grava, const char* statement,
                        double paginaInicial, double livro, const selecao::PeriodoFiliais& periodo);

 private:
  selecao::Janela janela_;
  QString filial_;
  std::unique_ptr<db::Cursor> cursor_;
  std::unique_ptr<report::QueryPipeline> pipeline_;
  std::vector<report::Report*> ligados_;
  double paginaGravada_ = -1;
};

// A report's run over its layout (the window's or the command's, which
// outlives the run) and its own copy of the request.
template <class Layout, class Request>
class CursorRunDe : public CursorRun {
 protected:
  CursorRunDe(db::Database& database, selecao::Janela janela, Layout& layout, Request request)
      : CursorRun(database, janela), layout_(layout), request_(std::move(request)) {}

  Layout& layout_;
  Request request_;
};

// A date of the period as the header prints it: "dd/mm/yyyy", or the date
// field's blank text "  /  /    ".
QString textoData(const QDate& data);
// The header's period: the two dates joined by " a ".
QString textoPeriodo(const selecao::PeriodoFiliais& periodo);
// The warning the header prints when closings released since the period's
// start wait for reprocessing (`datas`, as the database lists them); empty
// when none wait.
QString avisoLiberacao(const QString& datas);

// The current company's logo (LogotipoEmpresa) as PNG bytes; empty when it
// has none or it cannot be read.
std::string logotipoPng();
// Gives the heap's unused memory back to the system and lets waiting window
// events (not user input) run, while `report` goes to the screen (a preview
// shows it); nothing for the printer, files and exports. Failures are
// ignored. The layouts call it where a long report should give way.
void liberaMemoria(const report::Report& report);
// Reads the logo for a layout once: `carregado` is the layout's own flag,
// `poe` puts the PNG bytes in its image (not called when there is no logo).
void carregaLogotipo(bool& carregado, const std::function<void(const std::string& png)>& poe);

}  // namespace reportrun
