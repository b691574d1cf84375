// The "Diário Geral" report window.
#pragma once

#include "framework/C_Print_Form5.h"
#include "lookup/SelecaoEmpresaFilialBloco.h"

class TF_RelDiarioGeral : public TF_Print_Form5 {
  Q_OBJECT

 public:
  // Points F_RelDiarioGeral at the new window before anything else of its construction
  // runs.
  explicit TF_RelDiarioGeral(QWidget* parent = nullptr);
  ~TF_RelDiarioGeral() override;

  // The company, period, branch and book-number block.
  SelecaoEmpresaFilial* Selecao;
  void FormShow(QObject* sender) override;
};

// The window this unit created last (null once it is destroyed).
extern TF_RelDiarioGeral* F_RelDiarioGeral;
