#include "ledger/U_RelRazaoContabil.h"

#include "ui/language.h"

TF_RelRazaoContabil* F_RelRazaoContabil = nullptr;

TF_RelRazaoContabil::TF_RelRazaoContabil(QWidget* parent) : TF_Print_Form5(parent) {
  F_RelRazaoContabil = this;
  setObjectName(QStringLiteral("F_RelRazaoContabil"));
  setWindowTitle(QStringLiteral("Razão Contábil"));
  setFixedSize(643, 729);
  Selecao = new SelecaoEmpresaFilial(this, selecao::Janela::Razao);
  if (ui::LanguageDispatcher* dispatcher = ui::languageDispatcher()) dispatcher->link(this);
}

TF_RelRazaoContabil::~TF_RelRazaoContabil() {
  if (F_RelRazaoContabil == this) F_RelRazaoContabil = nullptr;
}

void TF_RelRazaoContabil::FormShow(QObject* sender) {
  TF_Print_Form5::FormShow(sender);
  Selecao->InicioJanela();
}
