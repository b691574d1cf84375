#pragma once
// The run of one "Diário Geral" request: the company block's checks, the
// book numbering, the journal statement, the release warning, the header and
// the column options, the output, and the numbering write-back.
#include <memory>

#include "db/query.h"
#include "framework/ReportRun.h"
#include "journal/layout.h"
#include "journal/request.h"
#include "report/query_pipeline.h"

namespace journal {

class Run : public reportrun::ReportRun {
 public:
  // The layout belongs to the window (or the command) and outlives the run.
  Run(db::Database& database, Layout& layout, Request request);
  ~Run() override;

  // The branch caption of the last prepare().
  const QString& filial() const { return filial_; }
  // Q_Relatorio holds the journal statement with its parameters bound after
  // prepare(); its rows are read forward through a cursor, never all at once.
  db::Query Q_Relatorio;
  db::Query Q_Liberacao;

  // Numbering written back by the last run (-1 when nothing was written).
  double paginaGravada() const { return paginaGravada_; }
  // The check of the printed sums of the last output.
  const reportrun::ConferenciaSomas& conferencia() const { return layout_.conferencia; }

 protected:
  void prepare() override;
  report::Report& report() override { return layout_.ppRelatorio; }
  DataSetRef exportData() override { return *cursor_; }
  QString exportColumns() const override;
  void afterOutput(const reportrun::Result& result) override;

 private:
  void loadLogo();
  void readCompany();
  void attachTerms();

  Layout& layout_;
  Request request_;
  QString filial_;
  std::unique_ptr<db::Cursor> cursor_;
  std::unique_ptr<report::QueryPipeline> pipeline_;
  double paginaGravada_ = -1;
};

}  // namespace journal
