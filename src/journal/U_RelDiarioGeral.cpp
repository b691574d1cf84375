/*
 * Collects the choices for the general journal and hands them to a run that fills the window's own
 * report. The three report buttons share one handler, which copies the controls into a request,
 * finds the connection by name and lets the base window execute the run for the button clicked.
 * The company block is built in the constructor but started in FormShow.
 */
#include "journal/U_RelDiarioGeral.h"

#include "db/database.h"
#include "journal/run.h"
#include "ui/application.h"
#include "ui/language.h"
#include "ui/messages.h"

TF_RelDiarioGeral* F_RelDiarioGeral = nullptr;

TF_RelDiarioGeral::TF_RelDiarioGeral(QWidget* parent) : TF_Print_Form5(parent) {
  setObjectName(QStringLiteral("F_RelDiarioGeral"));
  setWindowTitle(QStringLiteral("Diário Geral"));
  setFixedSize(522, 377);
  Selecao = new SelecaoEmpresaFilial(this, selecao::Janela::Diario);

  GroupBox1 = new QGroupBox(QStringLiteral("Opções de Impressão"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(16, 172, 490, 120);
  // setParent hides a widget, so its own hidden state is read first and put back afterwards.
  // isHidden is used because isVisible would be false for all of them while the window is not yet
  // shown.
  auto place = [this](QWidget* w, int x, int y) {
    const bool hidden = w->isHidden();
    w->setParent(GroupBox1);
    w->move(x, y);
    w->setVisible(!hidden);
  };
  place(Selecao->CheckBox5, 12, 20);
  place(Selecao->Label9, 30, 42);
  place(Selecao->Label8, 85, 42);
  place(Selecao->Label10, 140, 42);
  place(Selecao->Label11, 215, 42);
  place(Selecao->CheckBox6, 280, 40);
  CheckBox1 = new QCheckBox(QStringLiteral("Imprime Objeto de Custo"), GroupBox1);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->setGeometry(12, 66, 220, 17);
  CheckBox1->setChecked(true);
  CheckBox2 = new QCheckBox(QStringLiteral("Imprime Código Analítico"), GroupBox1);
  CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
  CheckBox2->setGeometry(12, 88, 220, 17);
  CheckBox2->setChecked(true);
  for (QCheckBox* box : {CheckBox1, CheckBox2})
    connect(box, &QCheckBox::clicked, this,
            ui::guarded(box, [this, box] { Selecao->CheckBox5Click(box); }));

  B_Exportar->show();
  for (TSpeedButton* b : {B_Visualiza, B_Imprime, B_Exportar})
    bindClick(b, [this](QObject* sender) { B_VisualizaClick(sender); });
  if (ui::LanguageDispatcher* dispatcher = ui::languageDispatcher()) dispatcher->link(this);
}

TF_RelDiarioGeral::~TF_RelDiarioGeral() {
  // Another window may already have taken the global, so it is cleared only while it still points
  // here.
  if (F_RelDiarioGeral == this) F_RelDiarioGeral = nullptr;
}

void TF_RelDiarioGeral::FormShow(QObject* sender) {
  TF_Print_Form5::FormShow(sender);
  Selecao->InicioJanela();
}

journal::Request TF_RelDiarioGeral::requisicao() const {
  journal::Request r;
  r.periodo = Selecao->periodo();
  r.empresaTexto = Selecao->DBLookupComboBox1->currentText();
  r.numeracaoAutomatica = Selecao->CheckBox5->isChecked();
  r.arquivoDadosLivro = reportrun::arquivoDadosLivroConfigurado();
  r.gravaNumeracao = Selecao->CheckBox6->isChecked();
  r.imprimeObjetoCusto = CheckBox1->isChecked();
  r.imprimeAnalitico = CheckBox2->isChecked();
  return r;
}

void TF_RelDiarioGeral::B_VisualizaClick(QObject* sender) {
  TF_Print_Form5::B_VisualizaClick(sender);
  db::Database* database = db::Database::find("Data_Base");
  // Looked up at each click, so a missing connection raises here, before a run is built.
  if (!database) throw std::logic_error("no connection named Data_Base");
  journal::Run run(*database, ppRelatorio, requisicao());
  executaRelatorio(run, sender);
}
