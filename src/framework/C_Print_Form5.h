#pragma once
// Base of every window that produces a report: the toolbar with "Visualiza",
// "Imprime", "Exportar" and "Sair", the guard that keeps a second click out
// while one runs, the Enter rule, the preview call and opening a written
// spreadsheet for the user.
//
// A report window overrides B_VisualizaClick and, in its constructor, binds
// the clicks of B_Imprime and of its export button to that same handler with
// bindClick(); it shows B_Exportar. The handler turns the controls into its
// report's request and hands the run to executaRelatorio(), which decides by
// the sender.

#include <functional>

#include "framework/Exportacao.h"
#include "framework/ReportRun.h"
#include "framework/ToolBar.h"

class QPrintDialog;

namespace report {
class Report;
}

class TF_Print_Form5 : public ToolBarForm {
  Q_OBJECT
 public:
  using ClickHandler = TSpeedButton::ClickHandler;

  explicit TF_Print_Form5(QWidget* parent = nullptr);
  ~TF_Print_Form5() override;

  TSpeedButton* B_Sair;
  TSpeedButton* B_Imprime;
  TSpeedButton* B_Visualiza;
  TSpeedButton* B_Envia;
  TSpeedButton* B_Exportar;
  QWidget* ToolButton1;
  // Printer set-up with page-range selection, made on first use.
  QPrintDialog* PrintDialog1();

  // Binds a button's click as the window's layout would. The clicks of
  // B_Visualiza and B_Imprime stay behind the guard whatever they are bound to.
  void bindClick(TSpeedButton* button, ClickHandler handler);

  virtual void B_VisualizaClick(QObject* sender);
  virtual void B_ImprimeClick(QObject* sender);
  virtual void B_SairClick(QObject* sender);
  virtual void FormShow(QObject* sender);
  void B_ConfiguraClick(QObject* sender);
  // Shows the report (its device set to the screen) in a new preview window
  // and returns when the user closes it.
  void Preview(QObject* sender, report::Report& report);
  // A report window's request on one of its buttons, through the run's one
  // output path: B_Exportar to the export dialog (ExportarDados), B_Visualiza
  // to the preview, any other to the printer. A failed check, or a book
  // numbering another user moved meanwhile, is shown (mostraFalha) and ends
  // the click silently.
  void executaRelatorio(reportrun::ReportRun& run, QObject* sender);

  // Guarded calls of the bound handlers: the focused control loses the focus
  // first (committing its edit); a click while another runs ends silently.
  void EventoVisualizaPai(QObject* sender);
  void EventoImprimePai(QObject* sender);
  bool FormKeyPress(QKeyEvent* event);

  // Opens a written spreadsheet in the desktop's spreadsheet program; when
  // none starts, says so. Never fails.
  void AbrePlanilha(const QString& fileName);
  // The address handed to the office suite: backslashes become slashes.
  static QString enderecoArquivo(const QString& fileName);
  // How programs are started (tests replace it); true when one started.
  static std::function<bool(const QString& program, const QStringList& arguments)> startProgram;

  // --- exports of a dataset or a report (the dataset: an open query, or a
  // cursor for a large result) ---
  // The semicolon-separated file of a column list, from the dataset's current
  // row to its end. Throws ExportError ("Erro ao Gerar Arquivo!" and the cause).
  void exportar_csv_filtro_fields(DataSetRef DataSet, const QString& caminho,
                                  const QString& pJsonArrayStr);
  // The workbook of every field from the first row; then offers to open it.
  // Never throws: a failure is told in a message box.
  void exportar_excel2(DataSetRef Q_Registro, const QString& caminho);
  // The same with the fields whose names occur in `pFields` between commas
  // (",CONTA,DEBITO,").
  void exportar_excel_filtro_fields(DataSetRef Q_Registro, const QString& pFields,
                                    const QString& caminho);
  // The workbook of the first NumeroTotalColunas fields (0: all), each cell a
  // number, date or text by what its text reads as, widths from the texts.
  // Asks before replacing a file; errors go on to the caller.
  void exportar_excel(DataSetRef Q_Registro, const QString& caminho, int NumeroTotalColunas);
  // The report as a PDF file. Asks before replacing a file; errors go on.
  void exportar_pdf(report::Report& ppRelatorio, const QString& caminho);
  // Lets the user save the dataset as a workbook or the report as a PDF
  // (TF_RelatorioExportar).
  void exportar_relatorio(DataSetRef Q_Registro, report::Report* ppRelatorio,
                          int NumeroTotalColunas);
  // A report window's export button: the export dialog (TF_Exportar) over
  // the report's dataset and its column list (JSON, sent on compacted), as a
  // semicolon-separated file. A list that is not JSON raises an error.
  void ExportarDados(DataSetRef DataSet, const QString& listaColunas);

  // The creation step: lets waiting messages through. It runs once the
  // window is built (criaJanela), not inside the constructor.
  void FormCreate(QObject* sender);

 protected:
  void showEvent(QShowEvent* event) override;
  // Esc does not close a report window (a dialog's default would).
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void exportarPlanilha(DataSetRef Q_Registro, const QString& caminho,
                        const std::function<bool(const std::string& name)>& keep);
  void guardedCall(const ClickHandler& handler, QObject* sender);

  bool BotaoClicado = false;
  ClickHandler EventoVisualizaFilho;
  ClickHandler EventoImprimeFilho;
  QPrintDialog* printDialog_ = nullptr;
};
