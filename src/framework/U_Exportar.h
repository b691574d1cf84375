#pragma once
// The export dialog a report window opens from its export button: a path,
// then the dataset written as a semicolon-separated file (or a workbook).

#include <QPointer>

#include "framework/C_Print_Form5.h"

class QFileDialog;
class QLabel;
class QLineEdit;
class QToolButton;

class TF_Exportar : public TF_Print_Form5 {
  Q_OBJECT
 public:
  explicit TF_Exportar(QWidget* parent = nullptr);

  QLabel* Label11;
  QLineEdit* caminho;
  QToolButton* b_arquivo;
  QFileDialog* SaveDialog1;

  void prc_set_query(DataSetRef pQuery) { _Query = pQuery; }
  void prc_set_JsonFields(const QString& pJson) { _JArrayStr = pJson; }
  // 1 workbook, 2 semicolon-separated file; 0 (not set) acts as 2.
  void prc_set_formaExportacao(int pforma) { _formaExportacao = pforma; }

  void b_arquivoClick(QObject* sender);
  void B_ExportarClick(QObject* sender);

 private:
  DataSetRef _Query;
  QString _JArrayStr;
  int _formaExportacao = 0;
};

// The dialog while a report window's export runs.
extern QPointer<TF_Exportar> F_Exportar;

// The save dialog of both export dialogs: asks for a new file name and adds
// `suffix` to a name typed without one.
QFileDialog* novoDialogoSalvar(QWidget* parent, const QString& suffix);
// Runs it; the chosen file into `target` when the user confirms.
void escolheArquivo(QFileDialog* dialog, QLineEdit* target);
// False, after saying so and putting the focus there, when no path is given.
bool caminhoInformado(QLineEdit* caminho);
// A line with a right-aligned caption, an edit and a folder button.
void linhaCaminho(QWidget* parent, int y, QLabel*& label, QLineEdit*& edit, QToolButton*& button);
