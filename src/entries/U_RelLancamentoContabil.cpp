#include "entries/U_RelLancamentoContabil.h"

#include "ui/language.h"

TF_RelLancamentoContabil* F_RelLancamentoContabil = nullptr;

TF_RelLancamentoContabil::TF_RelLancamentoContabil(QWidget* parent) : TF_Print_Form5(parent) {
  F_RelLancamentoContabil = this;
  setObjectName(QStringLiteral("F_RelLancamentoContabil"));
  setWindowTitle(QStringLiteral("Lançamento Contábil"));
  setFixedSize(576, 472);
  Selecao = new SelecaoEmpresaFilial(this, selecao::Janela::Lancamento);
  if (ui::LanguageDispatcher* dispatcher = ui::languageDispatcher()) dispatcher->link(this);
}

TF_RelLancamentoContabil::~TF_RelLancamentoContabil() {
  if (F_RelLancamentoContabil == this) F_RelLancamentoContabil = nullptr;
}

void TF_RelLancamentoContabil::FormShow(QObject* sender) {
  TF_Print_Form5::FormShow(sender);
  Selecao->InicioJanela();
}
