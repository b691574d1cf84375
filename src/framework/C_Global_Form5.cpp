#include "framework/C_Global_Form5.h"

#include <QShowEvent>

TF_Global_Form5::TF_Global_Form5(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      toolbar_(this) {
  Panel_ToolBar = toolbar_.Panel_ToolBar;
  Panel_TopToolBar = toolbar_.Panel_TopToolBar;
  ToolBar1 = toolbar_.ToolBar1;
  Bevel_Panel = toolbar_.Bevel_Panel;
  Panel_Separator_1 = new QFrame(ToolBar1);
  Panel_Separator_1->setObjectName(QStringLiteral("Panel_Separator_1"));
  Panel_Separator_1->setGeometry(0, 0, 1, 29);
  Panel_Separator_1->lower();
  toolbar_.Panel_Separator_1 = Panel_Separator_1;

  setWindowTitle(QStringLiteral("<Inserir um Título>"));
  setFont(windowFont());
  setFixedSize(398, 210);
}

void TF_Global_Form5::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!shown_) {
    if (!parentWidget()) centreOnScreen(this);
    linkTranslation(this);
  }
  shown_ = true;
}
