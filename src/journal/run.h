#pragma once
// The run of one "Diário Geral" request: the company block's checks, the
// book numbering, the journal statement, the release warning, the header and
// the column options, the output, and the numbering write-back.
#include "db/query.h"
#include "framework/ReportRun.h"
#include "journal/layout.h"
#include "journal/request.h"

namespace journal {

class Run : public reportrun::CursorRunDe<Layout, Request> {
 public:
  // The layout belongs to the window (or the command) and outlives the run.
  Run(db::Database& database, Layout& layout, Request request);

  // Q_Relatorio holds the journal statement with its parameters bound after
  // prepare(); its rows are read forward through a cursor, never all at once.
  db::Query Q_Relatorio;
  db::Query Q_Liberacao;

  // The check of the printed sums of the last output.
  const reportrun::ConferenciaSomas& conferencia() const { return layout_.conferencia; }

 protected:
  void prepare() override;
  report::Report& report() override { return layout_.ppRelatorio; }
  QString exportColumns() const override;
  void afterOutput(const reportrun::Result& result) override;

 private:
  void loadLogo();
  void readCompany();
  void attachTerms();
};

}  // namespace journal
