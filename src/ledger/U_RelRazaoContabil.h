// The "Razão Contábil" report window: the kind of ledger and its range, the
// counterpart accounts to disregard, the print options, the cost-object
// attribute panel, the lookups behind the small search buttons and the
// resize rule. Its state becomes a ledger::Request.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QVBoxLayout;

#include "framework/C_Print_Form5.h"
#include "framework/NumEdit.h"
#include "ledger/request.h"

class SelecaoEmpresaFilial;
namespace ledger {
class Layout;
}

// A radio group without frame: items stacked in `columns` columns. Setting
// the index from code runs OnClick, as the toolkit's radio group does.
class TRadioGroup : public QWidget {
 public:
  TRadioGroup(QWidget* parent, const QStringList& items, int columns = 1);
  int ItemIndex() const;
  void setItemIndex(int index);
  void setItemCaption(int index, const QString& caption);
  QString itemCaption(int index) const;
  std::function<void()> OnClick;
  // Centres item i on the i-th of these rows (controls of the same window),
  // whatever the spread of the items would give.
  void alinhaCom(std::vector<QPointer<QWidget>> linhas);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arranja();
  QButtonGroup group_;
  std::vector<class QRadioButton*> buttons_;
  std::vector<QPointer<QWidget>> linhas_;
  int columns_;
};

class TF_RelRazaoContabil : public TF_Print_Form5 {
  Q_OBJECT

 public:
  // The module creates it through criaJanela, which points F_RelRazaoContabil at it once
  // it is built.
  explicit TF_RelRazaoContabil(QWidget* parent = nullptr);
  ~TF_RelRazaoContabil() override;

  // The company, period, branch and book-number block.
  SelecaoEmpresaFilial* Selecao = nullptr;

  QLabel* Label3;
  TRadioGroup* AdrockRadioGroup1;
  TNumEdit* NumEdit1;
  TSpeedButton* SpeedButton8;
  QLabel* Label12;
  TNumEdit* NumEdit7;
  TSpeedButton* SpeedButton4;
  TNumEdit* NumEdit2;
  TSpeedButton* SpeedButton1;
  QLabel* Label4;
  TNumEdit* NumEdit10;
  TSpeedButton* SpeedButton6;
  QCheckBox* ChkBxIncluirObjetosFilhosEspecie;
  QComboBox* ComboBox1;
  TNumEdit* NumEdit5;
  TSpeedButton* SpeedButton11;
  QLabel* Label5;
  TNumEdit* NumEdit11;
  TSpeedButton* SpeedButton12;
  QLineEdit* Edit1;
  TSpeedButton* SpeedButton9;
  QLabel* Label13;
  QLineEdit* Edit2;
  TSpeedButton* SpeedButton10;
  QCheckBox* CheckBox7;
  QCheckBox* CheckBox8;
  QLabel* Label15;
  QLabel* Label16;
  QPlainTextEdit* MemoDescContraPartida;
  TSpeedButton* b_descContraPartida;
  TSpeedButton* bExportarPDF;

  QGroupBox* GroupBox1;
  QWidget* Panel2;
  QCheckBox* CheckBox9;
  QCheckBox* CheckBox1;
  QCheckBox* CheckBox2;
  TNumEdit* NumEdit4;
  TSpeedButton* SpeedButton2;
  QLabel* Label6;
  TNumEdit* NumEdit12;
  TSpeedButton* SpeedButton7;
  QCheckBox* CheckBox4;
  TNumEdit* NumEdit3;
  TSpeedButton* SpeedButton3;
  QLabel* Label7;
  TNumEdit* NumEdit8;
  TSpeedButton* SpeedButton5;
  QCheckBox* ChkBxIncluirObjetosFilhosOpcoesImpressao;
  QCheckBox* CheckBox3;
  QComboBox* ComboBox2;
  TNumEdit* NumEdit6;
  TSpeedButton* SpeedButton13;
  QLabel* Label14;
  TNumEdit* NumEdit9;
  TSpeedButton* SpeedButton14;
  QWidget* PnlOrdem;
  TRadioGroup* ARdGOrdenacao;
  QWidget* PnlNumero;  // the block's, moved into the options group
  QWidget* PnlAtributo;
  QCheckBox* CBAtributo;
  QWidget* PnlAtributoObjCusto;
  TRadioGroup* cxRGAtributo;
  QWidget* PnlAtributo1;
  QWidget* PnlAtributo2;
  QWidget* PnlAtributo3;
  TNumEdit* EditAtributoUm;
  TNumEdit* EditAtributoDois;
  TNumEdit* EditAtributoTres;
  TSpeedButton* b_PesquisaAtributoUm;
  TSpeedButton* b_PesquisaAtributoDois;
  TSpeedButton* b_PesquisaAtributoTres;
  QLabel* lbDescricaoAtributoUm;
  QLabel* lbDescricaoAtributoDois;
  QLabel* lbDescricaoAtributoTres;
  QCheckBox* CBQuebraAtributo1;
  QCheckBox* CBQuebraAtributo2;
  QCheckBox* CBQuebraAtributo3;

  // Window state kept between runs.
  double saldo_anterior = 0;
  double saldo_anterior_quebra = 0;
  double xLancamentos = 0;
  double xSaldoGeral = 0;
  QString v_descricao_quebra;

  // The single-pick lookup (TF_PesquisaGlobal5 with style pgWordSearch and
  // no order field); tests replace it. Returns an invalid value on cancel.
  std::function<QVariant(const QString& sql, int resultField, int defaultField,
                         int defaultOperator)>
      pesquisa;

  // What the controls hold.
  ledger::Request requisicao() const;

  // The three reports, kept for the window's life (the logo is read once).
  std::unique_ptr<ledger::Layout> relatorios;

  void FormShow(QObject* sender) override;
  // The run: "Visualiza" previews, "Imprime" prints, "Exportar" writes the
  // report's columns to a file the user picks.
  void B_VisualizaClick(QObject* sender) override;
  void AdrockRadioGroup1Click(QObject* sender);
  void ARdGOrdenacaoClick(QObject* sender);
  void CheckBox2Click(QObject* sender);
  void CheckBox4Click(QObject* sender);
  void CheckBox3Click(QObject* sender);
  void CheckBox7Click(QObject* sender);
  void CBAtributoClick(QObject* sender);
  void cxRGAtributoClick(QObject* sender);
  void ComboBox1Change(QObject* sender);
  void NumEdit2Exit(QObject* sender);
  void NumEdit10Exit(QObject* sender);
  void EditAtributoUmExit(QObject* sender);
  void EditAtributoDoisExit(QObject* sender);
  void EditAtributoTresExit(QObject* sender);
  void ajustaTamanhoForm();

  // The lookup statements (the company code written into the text).
  QString sqlContas(bool porClassificacao) const;
  static QString sqlObjetos(bool somenteAtivos);
  static QString sqlAnaliticos(int origem);
  static QString sqlAtributo(int atributo);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The controls in the window's order, then their handlers and lookups.
  void criaControles();
  void criaBlocoEBotoes();     // the company block and the toolbar's buttons
  void criaEspecie();          // "Espécie" and the range of each kind
  void criaAgrupamento();      // "Agrupar todos" and the counterparts to disregard
  void criaOpcoesImpressao();  // "Opções de Impressão": filters, order, numbering
  void criaAtributos(QVBoxLayout* pilha, const QFont& normal);  // the attribute panels
  void ligaEventos();
  void ligaPesquisas();  // lookup buttons, F3 and the lookup dialog
  // Moves the focus to `alvo`, opens the lookup and returns the value.
  QVariant pesquisaEm(QWidget* alvo, const QString& sql, int resultField, int defaultField);
  void pesquisaNumero(TNumEdit* alvo, const QString& sql, int resultField, int defaultField);
  void mostraFaixa(ledger::Especie especie, bool limpa);
  void verificaObjetoAtivo(TNumEdit* edit);
  void descricaoAtributo(int atributo);
  // F3 in a field clicks its button.
  std::vector<std::pair<QWidget*, TSpeedButton*>> teclaF3_;

  int alturaGrupoBase_ = 0;
  int alturaJanelaBase_ = 0;
};

// The window the module created last (null once it is destroyed).
extern TF_RelRazaoContabil* F_RelRazaoContabil;
