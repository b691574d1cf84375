// The lookup dialog that returns several rows: the caller fills
// parametrosPesquisa before every Open; rows can be ticked one by one or all
// at once (multi-select) and filtered by an active flag.
#pragma once

#include <QCheckBox>
#include <QStringList>

#include <memory>

#include "lookup/C_PesquisaGlobal5.h"

class QIdentityProxyModel;

struct TParametrosPesquisa {
  QString Sql;
  int ResultField = 1;
  int DefaultField = 2;
  int DefaultOperator = 3;       // "Contendo"
  QString nomeCampoAtivo;        // the active flag's column (1 active, 0 not); empty: none
  pgStyle Style = pgWordSearch;  // no effect: the search panel is always shown
  bool utilizaMultiplasSelecao = false;
  bool EscondeCheckAtivoInativo = false;
};

class TF_PesquisaGlobal5Report : public TF_PesquisaGlobal5 {
  Q_OBJECT
 public:
  explicit TF_PesquisaGlobal5Report(QWidget* parent = nullptr);

  TParametrosPesquisa parametrosPesquisa;
  void LimpaParametros() { parametrosPesquisa = TParametrosPesquisa(); }

  // Shows the rows of parametrosPesquisa.Sql (in multi-select mode its first
  // column is SEL, 0 or 1). On OK: the ticked rows' column ResultField
  // (counted from 0, SEL being column 0), or, with a single row or without
  // multi-select, every column of the chosen row, as texts. Null on cancel
  // and on any failure, which is not shown. The parameters are reset after.
  std::unique_ptr<QStringList> Open();

  QWidget* pnlAtivo;
  QCheckBox* chkAtivos;
  QCheckBox* chkInativos;
  QWidget* pnlMultiplasSelecao;
  TSpeedButton* b_SelecionarTodos;
  TSpeedButton* b_DesmarcarTodos;
  TSpeedButton* b_InverterSelecao;

  void FormShow(QObject* sender) override;
  void DBGrid1DblClick(QObject* sender) override;
  // 1: tick every row; 0: untick; -1: invert.
  void marcaTodos(int como);

 protected:
  bool podePesquisar() override;
  void reiniciaConsulta() override;
  std::string condicaoExtra() const override;
  bool escondeColuna(const QString& nome) const override;
  void ajustaColunas() override;

 private:
  void MontaConsulta();
  void marca(int linha, int como);
  QIdentityProxyModel* grade_;
};

extern TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report;
