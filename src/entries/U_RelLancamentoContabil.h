// The "Lançamento Contábil" report window: the company block, the optional
// filters with their show and hide rules, the "Exibir:" and "Ordenar Por:"
// choices, and the report handler that turns them into a request for the run.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>

#include <memory>

#include "entries/layout.h"
#include "entries/request.h"
#include "framework/C_Print_Form5.h"
#include "framework/DateEdit.h"
#include "framework/NumEdit.h"
#include "lookup/SelecaoEmpresaFilialBloco.h"

// A lookup combo over a list query: its current row is the chosen one, or the
// list's first row while none is chosen (the combo then shows no text).
class TListaLookup : public QComboBox {
 public:
  using QComboBox::QComboBox;
  struct Linha {
    QString chave;  // the key field's text (number keys in the module's format)
    QString texto;  // what the list shows
    double numero = 0;
  };
  void setLinhas(std::vector<Linha> linhas);
  bool aberta() const { return aberta_; }
  // Null when the list has no rows.
  const Linha* linhaAtual() const;

 private:
  std::vector<Linha> linhas_;
  bool aberta_ = false;
};

namespace entries {
class Run;
}

class TF_RelLancamentoContabil : public TF_Print_Form5 {
  Q_OBJECT

 public:
  // The module creates it through criaJanela, which points F_RelLancamentoContabil at it once
  // it is built.
  explicit TF_RelLancamentoContabil(QWidget* parent = nullptr);
  ~TF_RelLancamentoContabil() override;

  SelecaoEmpresaFilial* Selecao;  // DBLookupComboBox1, AdrockDateTimeEdit1/2, MemoFilial, b_filial
  QGroupBox* GroupBox1;
  QCheckBox* CheckBox2;
  TAdrockDateTimeEdit* AdrockDateTimeEdit3;
  TAdrockDateTimeEdit* AdrockDateTimeEdit4;
  QCheckBox* CheckBox1;
  TListaLookup* DBLookupComboBox3;  // over Q_Usuario
  QCheckBox* CheckBox3;
  TListaLookup* DBLookupComboBox4;  // over Q_Origem
  QCheckBox* cbDocumento;
  QLineEdit* edtDocumento;
  QCheckBox* cbValor;
  TNumEdit* edtValorInicial;
  TNumEdit* edtValorFinal;
  QGroupBox* RdG_Exibir;
  QRadioButton* RdG_Exibir_Itens[3];
  QGroupBox* AdrockRadioGroup1;
  QRadioButton* AdrockRadioGroup1_Itens[2];

  void FormShow(QObject* sender) override;
  void CheckBox2Click(QObject* sender);
  void CheckBox1Click(QObject* sender);
  void CheckBox3Click(QObject* sender);
  void cbDocumentoClick(QObject* sender);
  void cbValorClick(QObject* sender);
  // Visualiza, Imprime and Exportar: the sender decides the output.
  void B_VisualizaClick(QObject* sender) override;

  // What the controls ask for (no check made).
  entries::Request pedido() const;

  // The listing, kept for the window's life (its logo is read once).
  entries::Layout& ppRelatorio() { return *layout_; }

 private:
  std::unique_ptr<entries::Layout> layout_;
};

// The window the module created last (null once it is destroyed).
extern TF_RelLancamentoContabil* F_RelLancamentoContabil;
