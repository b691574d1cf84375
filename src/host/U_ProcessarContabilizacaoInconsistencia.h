// The posting-inconsistency listing: what the database recorded about an
// online posting that failed, in a grid and as a printable report. The
// error window opens it for errors of the online posting (Translate).
#pragma once

#include <QString>

#include <memory>

#include "db/query.h"
#include "framework/C_Form5.h"
#include "report/query_pipeline.h"
#include "report/report.h"

class QLabel;
class QTableView;

namespace db {
class QueryModel;
}

class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5 {
  Q_OBJECT

 public:
  // Creates the window and opens Q_Inconsistencia; the company and the
  // period of the report are read from the database now.
  explicit TF_ProcessarContabilizacaoInconsistencia(QWidget* parent = nullptr);
  ~TF_ProcessarContabilizacaoInconsistencia() override;

  // Closes and opens Q_Inconsistencia again, the grid and its footer with it.
  void Reabre();

  void RelatorioBeforePrint();
  void B_ImprimeClick(QObject* sender);

  QString sEmpresaContabil;
  QString sPeriodoContabil;

  QWidget* ToolButton1;
  TSpeedButton* B_Imprime;
  QTableView* cxGrid1;
  // The footer's row count under the "Empresa" column.
  QLabel* cxGrid1Footer;

  db::Query Q_Inconsistencia;
  report::QueryPipeline Q_Relatorio;
  report::Report Relatorio;
  report::Label* pplbEmpresa;
  report::Label* pplbPeriodo;

  // The footer text for a count of rows: "Total:" and the count grouped by
  // thousands.
  static QString totalLinhas(long count);

  // The single window's creation step, then the company and period captions
  // and the first reading of the listing (run by criaJanela once the window
  // is built).
  void FormCreate(QObject* sender) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void montaRelatorio();
  void posicionaRodape();

  db::QueryModel* model_ = nullptr;
};
