// The "Diário Geral" report window.
#pragma once

#include <QCheckBox>
#include <QGroupBox>

#include "framework/C_Print_Form5.h"
#include "journal/layout.h"
#include "journal/request.h"
#include "lookup/SelecaoEmpresaFilialBloco.h"

namespace journal {
class Run;
}

class TF_RelDiarioGeral : public TF_Print_Form5 {
  Q_OBJECT

 public:
  // The module creates it through criaJanela, which points F_RelDiarioGeral at it once
  // it is built.
  explicit TF_RelDiarioGeral(QWidget* parent = nullptr);
  ~TF_RelDiarioGeral() override;

  // The company, period, branch and book-number block.
  SelecaoEmpresaFilial* Selecao;
  void FormShow(QObject* sender) override;

  // "Opções de Impressão": the block's numbering controls and the columns.
  QGroupBox* GroupBox1;
  QCheckBox* CheckBox1;  // "Imprime Objeto de Custo"
  QCheckBox* CheckBox2;  // "Imprime Código Analítico"

  // The journal report; it lives as long as the window.
  journal::Layout ppRelatorio;

  // The report handler of "Visualiza", "Imprime" and "Exportar".
  void B_VisualizaClick(QObject* sender) override;
  // What the controls ask for.
  journal::Request requisicao() const;
};

// The window the module created last (null once it is destroyed).
extern TF_RelDiarioGeral* F_RelDiarioGeral;
