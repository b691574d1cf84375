#pragma once
// Root of the module's ordinary windows: a fixed window with the white
// toolbar band at the top. Descendants add buttons to ToolBar1 and place
// their controls below the band.

#include <QDialog>

#include "framework/ToolBar.h"

class TF_Global_Form5 : public QDialog {
  Q_OBJECT
 public:
  explicit TF_Global_Form5(QWidget* parent = nullptr);

  QFrame* Panel_ToolBar;
  QFrame* Panel_TopToolBar;
  QWidget* ToolBar1;
  QFrame* Bevel_Panel;
  QFrame* Panel_Separator_1;

 protected:
  void showEvent(QShowEvent* event) override;
  ToolBarPanel toolbar_;

 private:
  bool shown_ = false;
};
