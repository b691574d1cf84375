#pragma once
// Saves a dataset as a workbook or a report as a PDF file, at a path the user
// gives. Opened by the report window base's exportar_relatorio.

#include "framework/C_Consult_Form5.h"
#include "framework/Exportacao.h"

class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QToolButton;
class TF_Print_Form5;

namespace report {
class Report;
}

class TF_RelatorioExportar : public TF_Consult_Form5 {
  Q_OBJECT
 public:
  explicit TF_RelatorioExportar(QWidget* parent = nullptr);
  ~TF_RelatorioExportar() override;

  DataSetRef Q_Registro;
  report::Report* ppRelatorio = nullptr;
  int NumeroTotalColunas = 0;  // kept for the caller; the exports do not use it

  QLabel* Label1;
  QComboBox* cxComboFormaExportar;
  QLabel* Label11;
  QLineEdit* caminho;
  QToolButton* b_arquivo;
  QFileDialog* SaveDialog1;

  void b_arquivoClick(QObject* sender);
  void B_LocalizaClick(QObject* sender) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The hidden report window base the exports run on.
  TF_Print_Form5* trabalho_;
};
