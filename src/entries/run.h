#pragma once
// The run of one "Lançamento Contábil" request: the date and company block
// checks, the header captions, the release warning, the report query with
// every filter bound, and the output (preview, printer, PDF or the export of
// the listed columns). The rows are read forward through a cursor, so memory
// does not grow with the listing.
#include "db/query.h"
#include "entries/layout.h"
#include "entries/request.h"
#include "framework/ReportRun.h"

namespace entries {

// The window's messages that end a request without output.
QString mensagemSemDados();  // "Não existe dados para ser impresso !"

// A request that finds no items: the window shows the message with the
// information icon, the command prints it; nothing is produced.
class SemDados : public ReportCheckFailed {
 public:
  SemDados() : ReportCheckFailed(mensagemSemDados(), ComoInformacao) {}
};

class Run : public reportrun::CursorRunDe<Layout, Request> {
 public:
  // The layout belongs to the window (or the command) and outlives the run.
  Run(db::Database& database, Layout& layout, Request request);

  // The header captions of the last prepare().
  const Cabecalho& cabecalho() const { return cabecalho_; }

  // Q_Relatorio holds the statement and its parameters; the cursor reads it.
  db::Query Q_Relatorio;
  db::Query Q_Liberacao;

  // The export's column list (JSON array of "campo"/"descricao").
  static const char* colunas();

 protected:
  void prepare() override;
  report::Report& report() override { return layout_.ppRelatorio(); }
  QString exportColumns() const override;
  void afterOutput(const reportrun::Result&) override {}

 private:
  void validaDatas() const;
  void montaCabecalho();

  Cabecalho cabecalho_;
};

// The header captions of a request, given what the database said: the
// company row, the branch caption, the chosen origin's description and the
// release days (null when none wait).
Cabecalho captions(const Request& r, const QString& empresa, const QString& cgc,
                   const QString& inscricao, const QString& filial, const QString& origem,
                   const QString& datasLiberacao);

}  // namespace entries
