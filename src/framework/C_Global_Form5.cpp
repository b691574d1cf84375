/*
 * Builds the root window: a one-pixel separator placed behind its siblings in the toolbar, and a
 * fixed size that descendants may replace.
 */
#include "framework/C_Global_Form5.h"

TF_Global_Form5::TF_Global_Form5(QWidget* parent) : ToolBarForm(parent) {
  Panel_Separator_1 = new QFrame(ToolBar1);
  Panel_Separator_1->setObjectName(QStringLiteral("Panel_Separator_1"));
  Panel_Separator_1->setGeometry(0, 0, 1, 29);
  Panel_Separator_1->lower();
  toolbar_.Panel_Separator_1 = Panel_Separator_1;
  setWindowTitle(QStringLiteral("<Inserir um Título>"));
  setFixedSize(398, 210);
}
