/*
 * Builds the report window and turns the state of its controls into an entries::Request. Filter
 * inputs start hidden, and the click handler of each checkbox shows or hides its own; the user and
 * origin lists are queried on the first click that needs them. FormShow puts the filters back to
 * unticked at each showing. A report button leads to B_VisualizaClick, which takes a snapshot
 * through pedido() and hands a Run over the shared layout to executaRelatorio.
 */
#include "entries/U_RelLancamentoContabil.h"

#include <QButtonGroup>

#include <stdexcept>

#include "db/database.h"
#include "db/query.h"
#include "entries/run.h"
#include "entries/statements.h"
#include "lookup/SelecaoEmpresaFilialBloco.h"
#include "ui/application.h"
#include "ui/language.h"
#include "ui/messages.h"

TF_RelLancamentoContabil* F_RelLancamentoContabil = nullptr;

namespace {

// Turns a missing connection into an exception, so callers can use the reference without a null
// test.
db::Database& baseDeDados() {
  db::Database* database = db::Database::find("Data_Base");
  if (!database) throw std::logic_error("no connection named Data_Base");
  return *database;
}

// The parent widget owns the checkbox, as Qt does for children, so nothing here deletes it.
QCheckBox* caixa(QWidget* pai, const char* nome, const QString& texto, int x, int y, int w) {
  auto* c = new QCheckBox(texto, pai);
  c->setObjectName(QString::fromLatin1(nome));
  c->setGeometry(x, y, w, 17);
  return c;
}

// Creates a filter input under its parent. The explicit hide() keeps it out of sight when the
// window is shown, until its checkbox handler makes it visible.
template <class W>
W* controle(QWidget* pai, const char* nome, int x, int y, int w) {
  auto* c = new W(pai);
  c->setObjectName(QString::fromLatin1(nome));
  c->setGeometry(x, y, w, 21);
  c->hide();
  return c;
}

}  // namespace

// Fills the combo in the order of linhas_, so a combo index is also an index into the vector;
// linhaAtual depends on that.
void TListaLookup::setLinhas(std::vector<Linha> linhas) {
  linhas_ = std::move(linhas);
  clear();
  for (const Linha& l : linhas_) addItem(l.texto);
  // Adding the first item to an empty QComboBox selects it; this returns the combo to no choice.
  setCurrentIndex(-1);
  // Set even for an empty result, so a list without rows is not queried again.
  aberta_ = true;
}

const TListaLookup::Linha* TListaLookup::linhaAtual() const {
  if (linhas_.empty()) return nullptr;
  const int i = currentIndex();
  // Index -1, nothing chosen, falls back to row 0. A filter ticked without a choice therefore uses
  // the first row.
  return &linhas_[static_cast<std::size_t>(i >= 0 ? i : 0)];
}

// Creates the controls in code at fixed positions, then connects them. The layout is made here
// once and reused by each report run from this window.
TF_RelLancamentoContabil::TF_RelLancamentoContabil(QWidget* parent)
    : TF_Print_Form5(parent), layout_(std::make_unique<entries::Layout>()) {
  setObjectName(QStringLiteral("F_RelLancamentoContabil"));
  setWindowTitle(QStringLiteral("Lançamento Contábil"));
  setFixedSize(576, 472);
  B_Exportar->show();
  Selecao = new SelecaoEmpresaFilial(this, selecao::Janela::Lancamento);

  GroupBox1 = new QGroupBox(QStringLiteral("Opções de Impressão"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(8, 166, 560, 298);
  QWidget* g = GroupBox1;
  CheckBox2 =
      caixa(g, "CheckBox2", QStringLiteral("Filtrar os lançamentos digitados em"), 12, 22, 228);
  AdrockDateTimeEdit3 = controle<TAdrockDateTimeEdit>(g, "AdrockDateTimeEdit3", 246, 20, 100);
  AdrockDateTimeEdit4 = controle<TAdrockDateTimeEdit>(g, "AdrockDateTimeEdit4", 352, 20, 100);
  CheckBox1 = caixa(g, "CheckBox1", QStringLiteral("Filtrar o usuário que gerou os lançamentos"),
                    12, 48, 232);
  DBLookupComboBox3 = controle<TListaLookup>(g, "DBLookupComboBox3", 246, 46, 206);
  CheckBox3 =
      caixa(g, "CheckBox3", QStringLiteral("Filtrar a origem dos lançamentos"), 12, 74, 228);
  DBLookupComboBox4 = controle<TListaLookup>(g, "DBLookupComboBox4", 246, 72, 300);
  cbDocumento = caixa(g, "cbDocumento", QStringLiteral("Filtrar o Documento"), 12, 100, 228);
  edtDocumento = controle<QLineEdit>(g, "edtDocumento", 246, 98, 206);
  cbValor = caixa(g, "cbValor", QStringLiteral("Filtrar o Valor entre"), 12, 126, 228);
  edtValorInicial = controle<TNumEdit>(g, "edtValorInicial", 246, 124, 100);
  edtValorFinal = controle<TNumEdit>(g, "edtValorFinal", 352, 124, 100);
  for (TNumEdit* e : {edtValorInicial, edtValorFinal}) {
    e->setAlignment(Qt::AlignRight);
    e->setDecimals(2);
    e->setShowSeparator(true);
  }

  RdG_Exibir = new QGroupBox(QStringLiteral("Exibir:"), g);
  RdG_Exibir->setObjectName(QStringLiteral("RdG_Exibir"));
  RdG_Exibir->setGeometry(12, 156, 260, 92);
  auto* exibir = new QButtonGroup(RdG_Exibir);
  // The index doubles as the entries::Exibir value: it picks the caption here and is cast back in
  // pedido(), so the order of the buttons must follow the enum.
  for (int i = 0; i < 3; ++i) {
    RdG_Exibir_Itens[i] =
        new QRadioButton(entries::legendaExibir(static_cast<entries::Exibir>(i)), RdG_Exibir);
    RdG_Exibir_Itens[i]->setGeometry(10, 20 + 22 * i, 240, 20);
    exibir->addButton(RdG_Exibir_Itens[i], i);
  }
  // One button starts checked and the group is exclusive, so pedido() finds a choice.
  RdG_Exibir_Itens[0]->setChecked(true);

  AdrockRadioGroup1 = new QGroupBox(QStringLiteral("Ordenar Por:"), g);
  AdrockRadioGroup1->setObjectName(QStringLiteral("AdrockRadioGroup1"));
  AdrockRadioGroup1->setGeometry(284, 156, 264, 50);
  auto* ordem = new QButtonGroup(AdrockRadioGroup1);
  // Captions come from the index cast to entries::Ordem, while pedido() tests button 1 for
  // DataSequencia; the two must be kept in agreement.
  for (int i = 0; i < 2; ++i) {
    AdrockRadioGroup1_Itens[i] =
        new QRadioButton(entries::legendaOrdem(static_cast<entries::Ordem>(i)), AdrockRadioGroup1);
    AdrockRadioGroup1_Itens[i]->setGeometry(10 + 128 * i, 22, 120, 20);
    ordem->addButton(AdrockRadioGroup1_Itens[i], i);
  }
  AdrockRadioGroup1_Itens[0]->setChecked(true);

  // Connects to clicked, which setChecked does not emit. Handlers thus run on user clicks and not
  // when FormShow resets the boxes.
  const auto liga = [this](QCheckBox* box, void (TF_RelLancamentoContabil::*handler)(QObject*)) {
    connect(box, &QCheckBox::clicked, this,
            ui::guarded(box, [this, box, handler] { (this->*handler)(box); }));
  };
  liga(CheckBox2, &TF_RelLancamentoContabil::CheckBox2Click);
  liga(CheckBox1, &TF_RelLancamentoContabil::CheckBox1Click);
  liga(CheckBox3, &TF_RelLancamentoContabil::CheckBox3Click);
  liga(cbDocumento, &TF_RelLancamentoContabil::cbDocumentoClick);
  liga(cbValor, &TF_RelLancamentoContabil::cbValorClick);

  // The three buttons share one handler, and the sender passed along tells them apart.
  const auto relatorio = [this](QObject* sender) { B_VisualizaClick(sender); };
  bindClick(B_Visualiza, relatorio);
  bindClick(B_Imprime, relatorio);
  bindClick(B_Exportar, relatorio);
  // Linked last, when the controls exist; without a dispatcher the step is skipped.
  if (ui::LanguageDispatcher* dispatcher = ui::languageDispatcher()) dispatcher->link(this);
}

TF_RelLancamentoContabil::~TF_RelLancamentoContabil() {
  // Clears the global only if it still points here, so destroying an older window leaves a newer
  // one registered.
  if (F_RelLancamentoContabil == this) F_RelLancamentoContabil = nullptr;
}

// Unticking in code does not run the click handlers, so the inputs are hidden here by hand. Loaded
// lists and typed values are left as they were.
void TF_RelLancamentoContabil::FormShow(QObject* sender) {
  TF_Print_Form5::FormShow(sender);
  Selecao->InicioJanela();
  for (QCheckBox* c : {CheckBox2, CheckBox1, CheckBox3, cbDocumento, cbValor}) c->setChecked(false);
  for (QWidget* w : std::initializer_list<QWidget*>{AdrockDateTimeEdit3, AdrockDateTimeEdit4,
                                                    DBLookupComboBox3, DBLookupComboBox4,
                                                    edtDocumento, edtValorInicial, edtValorFinal})
    w->hide();
}

// Each tick starts the range again at today for both ends, so dates from an earlier tick are not
// kept.
void TF_RelLancamentoContabil::CheckBox2Click(QObject*) {
  const bool marcado = CheckBox2->isChecked();
  if (marcado) {
    AdrockDateTimeEdit3->setDate(QDate::currentDate());
    AdrockDateTimeEdit4->setDate(QDate::currentDate());
  }
  AdrockDateTimeEdit3->setVisible(marcado);
  AdrockDateTimeEdit4->setVisible(marcado);
}

void TF_RelLancamentoContabil::CheckBox1Click(QObject*) {
  // The query runs once per window; users added afterwards do not appear in this list. If it
  // throws, setLinhas is not reached and the next click tries again.
  if (!DBLookupComboBox3->aberta()) {
    db::Query q(baseDeDados());
    q.setSql(std::string_view(entries::kQ_Usuario));
    q.open();
    std::vector<TListaLookup::Linha> linhas;
    for (; !q.eof(); q.next()) {
      const QString usuario = QString::fromStdString(q.field(0).asString());
      // The user name serves as both key and shown text; the number is unused for this list.
      linhas.push_back({usuario, usuario, 0});
    }
    DBLookupComboBox3->setLinhas(std::move(linhas));
  }
  DBLookupComboBox3->setVisible(CheckBox1->isChecked());
}

// Loads once, like the user list, but shows a description while keeping the numeric code for the
// request.
void TF_RelLancamentoContabil::CheckBox3Click(QObject*) {
  if (!DBLookupComboBox4->aberta()) {
    db::Query q(baseDeDados());
    q.setSql(std::string_view(entries::kQ_Origem));
    q.open();
    std::vector<TListaLookup::Linha> linhas;
    for (; !q.eof(); q.next()) {
      const double origem = q.fieldByName("ORIGEM").asFloat();
      // The key is the code written without decimals, so 12.0 becomes "12"; pedido() takes the
      // number itself.
      linhas.push_back({QString::number(origem, 'f', 0),
                        QString::fromStdString(q.fieldByName("DESCRICAO").asString()), origem});
    }
    DBLookupComboBox4->setLinhas(std::move(linhas));
  }
  DBLookupComboBox4->setVisible(CheckBox3->isChecked());
}

void TF_RelLancamentoContabil::cbDocumentoClick(QObject*) {
  // Hiding the field keeps its text, which is there again at the next tick.
  edtDocumento->setVisible(cbDocumento->isChecked());
}

void TF_RelLancamentoContabil::cbValorClick(QObject*) {
  edtValorInicial->setVisible(cbValor->isChecked());
  edtValorFinal->setVisible(cbValor->isChecked());
}

// Values are copied whether or not their filter is ticked; the filtra flags carry that choice. A
// list not yet loaded, or without rows, leaves usuario or origem at the default of Request.
entries::Request TF_RelLancamentoContabil::pedido() const {
  entries::Request r;
  r.periodo = Selecao->periodo();
  r.filtraCriacao = CheckBox2->isChecked();
  r.criacaoInicial = AdrockDateTimeEdit3->date();
  r.criacaoFinal = AdrockDateTimeEdit4->date();
  r.filtraUsuario = CheckBox1->isChecked();
  if (const TListaLookup::Linha* l = DBLookupComboBox3->linhaAtual()) r.usuario = l->chave;
  r.filtraOrigem = CheckBox3->isChecked();
  if (const TListaLookup::Linha* l = DBLookupComboBox4->linhaAtual()) r.origem = l->numero;
  r.filtraDocumento = cbDocumento->isChecked();
  r.documento = edtDocumento->text();
  r.filtraValor = cbValor->isChecked();
  r.valorInicial = edtValorInicial->Value();
  r.valorFinal = edtValorFinal->Value();
  for (int i = 0; i < 3; ++i)
    if (RdG_Exibir_Itens[i]->isChecked()) r.exibir = static_cast<entries::Exibir>(i);
  r.ordem = AdrockRadioGroup1_Itens[1]->isChecked() ? entries::Ordem::DataSequencia
                                                    : entries::Ordem::DataDocumento;
  return r;
}

// The base handler runs first. The request is built at the moment of the click, so later changes
// to the controls do not affect this run, which lives only until the handler returns.
void TF_RelLancamentoContabil::B_VisualizaClick(QObject* sender) {
  TF_Print_Form5::B_VisualizaClick(sender);
  entries::Run run(baseDeDados(), *layout_, pedido());
  executaRelatorio(run, sender);
}
