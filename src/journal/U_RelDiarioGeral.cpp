#include "journal/U_RelDiarioGeral.h"

#include "ui/language.h"

TF_RelDiarioGeral* F_RelDiarioGeral = nullptr;

TF_RelDiarioGeral::TF_RelDiarioGeral(QWidget* parent) : TF_Print_Form5(parent) {
  F_RelDiarioGeral = this;
  setObjectName(QStringLiteral("F_RelDiarioGeral"));
  setWindowTitle(QStringLiteral("Diário Geral"));
  setFixedSize(522, 377);
  Selecao = new SelecaoEmpresaFilial(this, selecao::Janela::Diario);
  if (ui::LanguageDispatcher* dispatcher = ui::languageDispatcher()) dispatcher->link(this);
}

TF_RelDiarioGeral::~TF_RelDiarioGeral() {
  if (F_RelDiarioGeral == this) F_RelDiarioGeral = nullptr;
}

void TF_RelDiarioGeral::FormShow(QObject* sender) {
  TF_Print_Form5::FormShow(sender);
  Selecao->InicioJanela();
}
