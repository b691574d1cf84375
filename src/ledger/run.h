#pragma once
// The run of one "Razão Contábil" request: the company block's checks, the
// counterpart accounts to disregard (IN-list key 99), the header captions,
// the statements bound and opened for the report the request asks for, the
// opening balance of an empty ledger, the closure warning, the output, and
// the numbering write-back after a completed output.
#include <memory>
#include <vector>

#include "db/cursor.h"
#include "framework/ReportRun.h"
#include "ledger/layout.h"
#include "ledger/request.h"
#include "ledger/statements.h"
#include "report/query_pipeline.h"

namespace ledger {

// The run is also the layout's look-ups (Consultas), over its statements.
class Run : public reportrun::CursorRunDe<Layout, Request>, private Consultas {
 public:
  // The layout belongs to the window (or the command) and outlives the run.
  Run(db::Database& database, Layout& layout, Request request);
  ~Run() override;

  LedgerQueries queries;
  // The report the request asks for.
  report::Report& escolhido();

 protected:
  void prepare() override;
  report::Report& report() override { return escolhido(); }
  DataSetRef exportData() override;
  QString exportColumns() const override;
  void afterOutput(const reportrun::Result& result) override;

 private:
  report::Decimal saldoAnterior(const GrupoSaldo& grupo) override;
  std::vector<report::Decimal> saldosAnteriores(const std::vector<double>& contas) override;
  report::Pipeline& contraPartidas(double lancamento, double item) override;

  void contraPartida();
  void captions();
  void leNumeracaoLivro();
  void attachTerms();
  void openRows(bool desconsidera);
  // The first column of `sql` with the run's values bound: the groups a
  // ledger reads one by one, in print order.
  std::vector<db::Value> valoresSegmento(const std::string& sql, const Parametros& p);

  std::unique_ptr<report::QueryPipeline> contraPartidas_;  // over queries.Q_detalhe
};

// The numbering write-back: the fiscal year that holds the period's end.
extern const char* const kGravaNumeracao;

}  // namespace ledger
