// The "Lançamento Contábil" report window.
#pragma once

#include <QDialog>

class TF_RelLancamentoContabil : public QDialog {
  Q_OBJECT

 public:
  // Points F_RelLancamentoContabil at the new window before anything else of its construction
  // runs.
  explicit TF_RelLancamentoContabil(QWidget* parent = nullptr);
  ~TF_RelLancamentoContabil() override;
};

// The window this unit created last (null once it is destroyed).
extern TF_RelLancamentoContabil* F_RelLancamentoContabil;
