#pragma once
// The single window: closes with "Sair" or Esc and moves through its fields
// with Enter.

#include <QMenu>

#include "framework/C_Global_Form5.h"

class TF_Single_Form5 : public TF_Global_Form5 {
  Q_OBJECT
 public:
  explicit TF_Single_Form5(QWidget* parent = nullptr);
  ~TF_Single_Form5() override;

  TSpeedButton* B_Sair;
  QMenu* PopupMenu3;
  QAction* Sair1;

  // Descendants that replace a handler call this one first.
  virtual void B_SairClick(QObject* sender);
  virtual void Sair1Click(QObject* sender);
  // The creation step: lets waiting messages through. It runs once the
  // window is built (criaJanela), not inside the constructor.
  virtual void FormCreate(QObject* sender);
  // The Enter rule, seeing every key before the focused control of this
  // window (previewKeys); true when the key was swallowed.
  virtual bool FormKeyPress(QKeyEvent* event);

 protected:
  // Enter in a cell editor of a grid passes on in these windows.
  virtual bool gridCellsExemptFromEnter() const { return true; }
};
