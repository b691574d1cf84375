// The company, period, branch and book-number block as a report window shows
// it: its controls, created as children of the window at the window's
// places, and its handlers. The checks themselves are the window-free
// functions of SelecaoEmpresaFilial.h.
//
// A window creates one block in its constructor and runs InicioJanela() from
// its show handler. Its report handler reads periodo() or calls
// ValidaPeriodoFiliais(), which shows a failed check and ends the request.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QObject>
#include <QPlainTextEdit>

#include <functional>
#include <vector>

#include "framework/DateEdit.h"
#include "framework/ReportCheck.h"
#include "framework/SelecaoEmpresaFilial.h"
#include "framework/ToolBar.h"

// The company combo over Q_Empresa. CloseUp runs when its list closes, once
// the combo holds the company picked from it.
class TDBLookupComboBox : public QComboBox {
 public:
  explicit TDBLookupComboBox(QWidget* parent = nullptr);
  std::function<void()> OnCloseUp;
  void hidePopup() override;

 private:
  void fechouLista();
  bool fechando_ = false;  // the list closed; its close-up has not run yet
};

class SelecaoEmpresaFilial : public QObject {
 public:
  // Creates the controls on `janela` at the places that window gives them.
  SelecaoEmpresaFilial(QWidget* janela, selecao::Janela tipo);

  QLabel* Label1;  // "Empresa"
  TDBLookupComboBox* DBLookupComboBox1;
  QLabel* LabelPeriodo;  // "Período"
  TAdrockDateTimeEdit* AdrockDateTimeEdit1;
  TAdrockDateTimeEdit* AdrockDateTimeEdit2;
  QLabel* LabelFilial;  // "Filial"
  QPlainTextEdit* MemoFilial;
  TSpeedButton* b_filial;
  // Book numbering (journal and ledger; null in the entries window). They
  // start as children of the window; the window may move them into its
  // options group (setParent + move).
  QCheckBox* CheckBox5 = nullptr;
  QCheckBox* CheckBox6 = nullptr;
  QLabel* Label8 = nullptr;
  QLabel* Label9 = nullptr;
  QLabel* Label10 = nullptr;
  QLabel* Label11 = nullptr;
  QWidget* PnlNumero = nullptr;  // ledger only: holds the four labels and CheckBox6

  // Company whose branches the memo was last filled with (0 after the show).
  double empresa = 0;
  double numero_livro = 0;
  double pagina_livro = 0;
  double pagina_maxima = 0;
  // Runs at the end of CheckBox5Click (the ledger's resize rule).
  std::function<void()> aposCheckBox5;

  // The window start: company list, preset company, dates, branches.
  void InicioJanela();
  // The code of Q_Empresa's current row (0 with an empty list).
  double empresaAtual() const;
  // What the controls hold, for the window-free checks. A memo still holding
  // the branches of another company than the combo's is loaded first, as
  // leaving the combo would: a request never depends on where the focus was.
  selecao::PeriodoFiliais periodo();

  void DBLookupComboBox1CloseUp(QObject* sender);
  void DBLookupComboBox1Exit(QObject* sender);
  void b_filialClick(QObject* sender);
  void MemoFilialKeyDown(QObject* sender, int key, Qt::KeyboardModifiers shift);
  void CheckBox5Click(QObject* sender);
  void Pesquisa_Numero_Livro();
  // The period and branch checks; a failure is shown (mostraFalha) and ends
  // the request. Returns the branch caption.
  QString ValidaPeriodoFiliais();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void carregaEmpresas();
  void escolheEmpresa(double codigo);

  QWidget* janela_;
  selecao::Janela tipo_;
  struct Empresa {
    double codigo;
    QString texto;
  };
  std::vector<Empresa> empresas_;
  int linhaAtual_ = 0;  // Q_Empresa's current row
};
