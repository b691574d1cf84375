// The "Diário Geral" report window.
#pragma once

#include <QDialog>

class TF_RelDiarioGeral : public QDialog {
  Q_OBJECT

 public:
  // Points F_RelDiarioGeral at the new window before anything else of its construction
  // runs.
  explicit TF_RelDiarioGeral(QWidget* parent = nullptr);
  ~TF_RelDiarioGeral() override;
};

// The window this unit created last (null once it is destroyed).
extern TF_RelDiarioGeral* F_RelDiarioGeral;
