// The "Diário Geral" report window.
#pragma once

#include "framework/C_Print_Form5.h"

class TF_RelDiarioGeral : public TF_Print_Form5 {
  Q_OBJECT

 public:
  // Points F_RelDiarioGeral at the new window before anything else of its construction
  // runs.
  explicit TF_RelDiarioGeral(QWidget* parent = nullptr);
  ~TF_RelDiarioGeral() override;
};

// The window this unit created last (null once it is destroyed).
extern TF_RelDiarioGeral* F_RelDiarioGeral;
