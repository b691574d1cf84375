#pragma once
// Root of the module's ordinary windows: a fixed window with the white
// toolbar band at the top. Descendants add buttons to ToolBar1 and place
// their controls below the band.

#include "framework/ToolBar.h"

class TF_Global_Form5 : public ToolBarForm {
  Q_OBJECT
 public:
  explicit TF_Global_Form5(QWidget* parent = nullptr);

  QFrame* Panel_Separator_1;
};
