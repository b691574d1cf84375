/*
 * Builds the ledger report window, keeps its controls consistent with one another and turns their
 * state into a ledger::Request. Construction creates the controls, then connects their handlers
 * and lookups; showing the window reads the attribute settings, records the base heights and
 * applies the starting kind. After that, clicks show, hide or empty rows and re-fit the window
 * height. Preview, print and export share one path, in which requisicao() copies the controls into
 * a request and a ledger::Run executes it. TRadioGroup is the window's own radio control, whose
 * item indexes are cast straight to ledger enums.
 */
#include "ledger/U_RelRazaoContabil.h"

#include <QKeyEvent>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include "db/database.h"
#include "db/query.h"
#include "ledger/layout.h"
#include "ledger/run.h"
#include "lookup/C_PesquisaGlobal5.h"
#include "lookup/SelecaoEmpresaFilialBloco.h"
#include "session/routines.h"
#include "ui/application.h"
#include "ui/language.h"
#include "ui/messages.h"

// Cleared by the destructor when it points at the window being destroyed.
TF_RelRazaoContabil* F_RelRazaoContabil = nullptr;

// Clamps columns to at least 1, because arranja() divides by it.
TRadioGroup::TRadioGroup(QWidget* parent, const QStringList& items, int columns)
    : QWidget(parent), columns_(std::max(1, columns)) {
  // The button's id in the group is its item index and also its position in buttons_, so
  // checkedId() can serve as ItemIndex() without a lookup.
  for (int i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(items[i], this);
    group_.addButton(b, i);
    buttons_.push_back(b);
  }
  arranja();
  // idClicked reports user clicks, not setChecked(). That is why setItemIndex() has to call
  // OnClick itself.
  connect(&group_, &QButtonGroup::idClicked, this, [this](int) {
    if (OnClick) ui::run(this, OnClick);
  });
}

// Besides alinhaCom() and the constructor, this is what recomputes the layout. A row that moves on
// its own is not followed until one of them runs again.
void TRadioGroup::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arranja();
}

void TRadioGroup::arranja() {
  // As the toolkit's radio group spreads its items: evenly over the height
  // below a caption line, in columns of equal width, so that the rows the
  // window places beside the items line up with them. A group too low for
  // that gives its one row the whole height.
  const int n = static_cast<int>(buttons_.size());
  // Without items porColuna would be 0 and the divisions below would fail.
  if (n == 0) return;
  // Rounds up, so 5 items in 2 columns give 3 per column. Items fill a column downwards before the
  // next one starts: i / porColuna is the column and i % porColuna the row.
  const int porColuna = (n + columns_ - 1) / columns_;
  const int largura = std::max(1, (width() - 10) / columns_);
  const int texto = fontMetrics().height();
  const int livre = height() - texto - 5;
  // With a height of 110, text 13 high and 4 items in one column, livre is 92, altura 23 and topo
  // 14, so the items start at 14, 37, 60 and 83.
  int altura = livre / porColuna;
  int topo = texto + 1 + (livre % porColuna) / 2;
  // The two-column order group is 20 high: with text of 13, livre is 2 and altura 2, below the 15
  // needed. The row then takes all 20 pixels from the top.
  if (altura < texto + 2) {
    altura = height() / porColuna;
    topo = 0;
  }
  for (int i = 0; i < n; ++i) {
    int y = (i % porColuna) * altura + topo;
    // An item with a row beside it is centred on that row.
    if (i < static_cast<int>(linhas_.size()) && linhas_[static_cast<std::size_t>(i)] &&
        parentWidget()) {
      // The row and the group may have different parents, so both are mapped to the window before
      // they are compared. A row at 183 with height 21 has its centre at 193; for a group at 170
      // and altura 23, y is 193 - 170 - 11 = 12.
      const QWidget* linha = linhas_[static_cast<std::size_t>(i)];
      const int centro = linha->mapTo(window(), QPoint(0, linha->height() / 2)).y();
      y = centro - mapTo(window(), QPoint()).y() - altura / 2;
    }
    buttons_[static_cast<std::size_t>(i)]->setGeometry((i / porColuna) * largura + 8, y, largura,
                                                       altura);
  }
}

// Entry i of linhas belongs to item i. The list may be shorter than the items, and a null entry
// leaves its item at the even spacing. Call it once the rows have their geometry, since positions
// are read here.
void TRadioGroup::alinhaCom(std::vector<QPointer<QWidget>> linhas) {
  linhas_ = std::move(linhas);
  arranja();
}

// Gives -1 when no item is checked. Callers that cast the result to an enum or use it as an array
// index must allow for that.
int TRadioGroup::ItemIndex() const {
  return group_.checkedId();
}

// An index outside the items, such as -1, clears the choice. OnClick runs in both cases, even if
// the index does not change, so callers that want a silent change set OnClick to null around the
// call.
void TRadioGroup::setItemIndex(int index) {
  if (index < 0 || index >= static_cast<int>(buttons_.size())) {
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while the
    // buttons are cleared.
    group_.setExclusive(false);
    for (auto* b : buttons_) b->setChecked(false);
    group_.setExclusive(true);
  } else {
    buttons_[static_cast<std::size_t>(index)]->setChecked(true);
  }
  // Called directly and not through ui::run, so whatever the handler throws reaches the caller of
  // setItemIndex().
  if (OnClick) OnClick();
}

// An index outside the items is ignored here, and itemCaption() answers it with an empty string.
void TRadioGroup::setItemCaption(int index, const QString& caption) {
  if (index >= 0 && index < static_cast<int>(buttons_.size())) {
    buttons_[static_cast<std::size_t>(index)]->setText(caption);
  }
}

QString TRadioGroup::itemCaption(int index) const {
  return index >= 0 && index < static_cast<int>(buttons_.size())
             ? buttons_[static_cast<std::size_t>(index)]->text()
             : QString();
}

namespace {

const QString kPesquisarContas = QStringLiteral("Pesquisar contas contábeis");

QLabel* rotulo(QWidget* pai, const char* nome, const QString& texto, int x, int y) {
  auto* l = new QLabel(texto, pai);
  l->setObjectName(QString::fromLatin1(nome));
  l->move(x, y);
  l->adjustSize();
  return l;
}

// Whole numbers with a thousands separator. An edit left empty reads as 0, which the rest of the
// window takes as "nothing entered".
TNumEdit* numero(QWidget* pai, const char* nome, int x, int y, int largura) {
  auto* e = new TNumEdit(pai);
  e->setObjectName(QString::fromLatin1(nome));
  e->setAlignment(Qt::AlignRight);
  e->setDecimals(0);
  e->setShowSeparator(true);
  e->setGeometry(x, y, largura, 21);
  return e;
}

TSpeedButton* botao(QWidget* pai, const char* nome, int x, int y, const QString& dica = QString()) {
  auto* b = new TSpeedButton(pai);
  b->setObjectName(QString::fromLatin1(nome));
  b->setIcon(glyph(Glyph::Find));
  b->setToolButtonStyle(Qt::ToolButtonIconOnly);
  b->setGeometry(x, y, 23, 22);
  b->setToolTip(dica);
  return b;
}

QCheckBox* caixa(QWidget* pai, const char* nome, const QString& texto, int x, int y) {
  auto* c = new QCheckBox(texto, pai);
  c->setObjectName(QString::fromLatin1(nome));
  c->move(x, y);
  c->adjustSize();
  return c;
}

// The fixed height matters: ajustaTamanhoForm() subtracts the same numbers when a panel is hidden,
// so a height changed here must be changed there too.
QWidget* painel(QWidget* pai, const char* nome, int altura) {
  auto* p = new QWidget(pai);
  p->setObjectName(QString::fromLatin1(nome));
  p->setFixedHeight(altura);
  return p;
}

// Items are added in the order of the ledger's origin index, so currentIndex() can be passed
// unchanged to ledger::origemCodigo() and to the request.
QComboBox* origens(QWidget* pai, const char* nome, int x, int y) {
  auto* c = new QComboBox(pai);
  c->setObjectName(QString::fromLatin1(nome));
  for (int i = 0; i < ledger::kOrigens; ++i) c->addItem(ledger::origemItem(i));
  c->setGeometry(x, y, 150, 21);
  return c;
}

// Clears a numeric edit: an empty edit reads as 0.
void esvazia(TNumEdit* e) {
  e->clear();
}

}  // namespace

// The dispatcher is linked last, when the controls it is to work on exist. With no dispatcher the
// window keeps the texts set in the code.
TF_RelRazaoContabil::TF_RelRazaoContabil(QWidget* parent) : TF_Print_Form5(parent) {
  setObjectName(QStringLiteral("F_RelRazaoContabil"));
  setWindowTitle(QStringLiteral("Razão Contábil"));
  criaControles();
  if (ui::LanguageDispatcher* dispatcher = ui::languageDispatcher()) dispatcher->link(this);
}

// Shared by preview, print and export; sender is handed on to executaRelatorio() so that the
// button pressed stays known. The base handler runs first, and if it throws no report is started.
void TF_RelRazaoContabil::B_VisualizaClick(QObject* sender) {
  TF_Print_Form5::B_VisualizaClick(sender);
  db::Database* database = db::Database::find("Data_Base");
  if (!database) throw std::logic_error("no connection named Data_Base");
  // The layout is created at the first run and kept for later ones. The Run receives it and the
  // database by dereference, and the request as a value built at this moment, so the controls are
  // read once per run.
  if (!relatorios) relatorios = std::make_unique<ledger::Layout>();
  ledger::Run run(*database, *relatorios, requisicao());
  executaRelatorio(run, sender);
}

// Compares before clearing, so that destroying one window does not wipe the pointer to another
// one.
TF_RelRazaoContabil::~TF_RelRazaoContabil() {
  if (F_RelRazaoContabil == this) F_RelRazaoContabil = nullptr;
}

// The order counts. The selection block must exist before the print options, which take over its
// CheckBox5 and PnlNumero, and the last two steps dereference controls made by the earlier ones.
void TF_RelRazaoContabil::criaControles() {
  criaBlocoEBotoes();
  criaEspecie();
  criaAgrupamento();
  criaOpcoesImpressao();
  ligaEventos();
  ligaPesquisas();
}

void TF_RelRazaoContabil::criaBlocoEBotoes() {
  setFixedSize(643, 729);
  Selecao = new SelecaoEmpresaFilial(this, selecao::Janela::Razao);

  // An alias for the base form's export button, not a second button: changes through either name
  // reach the same widget.
  bExportarPDF = B_Exportar;
  bExportarPDF->setText(QStringLiteral("&Exportar"));
  bExportarPDF->setToolTip(QStringLiteral("Exportar relatório"));
  bExportarPDF->show();
  // Print and export enter through the preview handler and differ from it by the sender they pass.
  bindClick(B_Imprime, [this](QObject* sender) { B_VisualizaClick(sender); });
  bindClick(bExportarPDF, [this](QObject* sender) { B_VisualizaClick(sender); });
}

// Lays out one range row per report kind beside the radio items. The four rows partly share the
// same space on the right, and mostraFaixa() leaves one of them showing.
void TF_RelRazaoContabil::criaEspecie() {
  Label3 = rotulo(this, "Label3", QStringLiteral("Espécie"), 21, 183);
  // The item order must match the values of ledger::Especie, because ItemIndex() is cast to that
  // type and mostraFaixa() compares it with its row number.
  AdrockRadioGroup1 =
      new TRadioGroup(this, {QStringLiteral("Conta Contábil"), QStringLiteral("Objeto de Custo"),
                             QStringLiteral("Código Analítico"), QStringLiteral("Classificação")});
  AdrockRadioGroup1->setObjectName(QStringLiteral("AdrockRadioGroup1"));
  AdrockRadioGroup1->setGeometry(87, 170, 118, 110);
  AdrockRadioGroup1->OnClick = [this] { AdrockRadioGroup1Click(AdrockRadioGroup1); };

  NumEdit1 = numero(this, "NumEdit1", 204, 183, 81);
  SpeedButton8 = botao(this, "SpeedButton8", 289, 183, kPesquisarContas);
  Label12 = rotulo(this, "Label12", QStringLiteral("a"), 318, 186);
  NumEdit7 = numero(this, "NumEdit7", 331, 183, 81);
  SpeedButton4 = botao(this, "SpeedButton4", 415, 183, kPesquisarContas);

  NumEdit2 = numero(this, "NumEdit2", 204, 207, 81);
  SpeedButton1 = botao(this, "SpeedButton1", 289, 207, kPesquisarContas);
  Label4 = rotulo(this, "Label4", QStringLiteral("a"), 318, 210);
  NumEdit10 = numero(this, "NumEdit10", 331, 207, 81);
  SpeedButton6 = botao(this, "SpeedButton6", 415, 207, kPesquisarContas);
  ChkBxIncluirObjetosFilhosEspecie = caixa(this, "ChkBxIncluirObjetosFilhosEspecie",
                                           QStringLiteral("Incluir Objetos Filhos"), 440, 209);

  ComboBox1 = origens(this, "ComboBox1", 204, 231);
  NumEdit5 = numero(this, "NumEdit5", 358, 231, 71);
  SpeedButton11 = botao(this, "SpeedButton11", 432, 231);
  Label5 = rotulo(this, "Label5", QStringLiteral("a"), 464, 234);
  NumEdit11 = numero(this, "NumEdit11", 479, 231, 71);
  SpeedButton12 = botao(this, "SpeedButton12", 553, 231);

  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(204, 253, 105, 21);
  SpeedButton9 = botao(this, "SpeedButton9", 312, 253, kPesquisarContas);
  Label13 = rotulo(this, "Label13", QStringLiteral("a"), 342, 256);
  Edit2 = new QLineEdit(this);
  Edit2->setObjectName(QStringLiteral("Edit2"));
  Edit2->setGeometry(358, 253, 105, 21);
  SpeedButton10 = botao(this, "SpeedButton10", 466, 253, kPesquisarContas);

  // Runs after the rows are placed, because alinhaCom() reads their positions at once. The list
  // follows the item order: account, cost object, analytic code, classification.
  AdrockRadioGroup1->alinhaCom({NumEdit1, NumEdit2, ComboBox1, Edit1});
}

void TF_RelRazaoContabil::criaAgrupamento() {
  CheckBox7 = caixa(this, "CheckBox7", QStringLiteral("Agrupar todos"), 190, 281);
  CheckBox8 = caixa(this, "CheckBox8", QStringLiteral("Ocultar grupos com saldo Zero"), 190, 298);
  // Depends on CheckBox7: CheckBox7Click() enables it, and unticks it again when grouping is
  // switched off.
  CheckBox8->setEnabled(false);

  Label15 = rotulo(this, "Label15", QStringLiteral("Desconsiderar"), 21, 324);
  Label16 = rotulo(this, "Label16", QStringLiteral("Contra Partida"), 21, 339);
  MemoDescContraPartida = new QPlainTextEdit(this);
  MemoDescContraPartida->setObjectName(QStringLiteral("MemoDescContraPartida"));
  MemoDescContraPartida->setGeometry(94, 321, 73, 59);
  MemoDescContraPartida->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoDescContraPartida->setToolTip(kPesquisarContas);
  MemoDescContraPartida->installEventFilter(this);
  b_descContraPartida = botao(this, "b_descContraPartida", 173, 321, kPesquisarContas);
}

// Stacks panels of fixed height in the options group. Optional panels start hidden, and
// ajustaTamanhoForm() takes their heights off the group and the window.
void TF_RelRazaoContabil::criaOpcoesImpressao() {
  GroupBox1 = new QGroupBox(QStringLiteral("Opções de Impressão"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  // The bold is for the group's caption, but child widgets inherit it, so the panels below are
  // given the normal font one by one.
  QFont negrito = GroupBox1->font();
  negrito.setBold(true);
  GroupBox1->setFont(negrito);
  GroupBox1->setGeometry(40, 391, 571, 322);
  auto* pilha = new QVBoxLayout(GroupBox1);
  pilha->setContentsMargins(2, 2, 2, 2);
  pilha->setSpacing(0);

  Panel2 = painel(GroupBox1, "Panel2", 142);
  // Said outright: a font that only repeats the window's would still take
  // the group box's bold.
  QFont normal = font();
  normal.setBold(false);
  Panel2->setFont(normal);
  CheckBox9 = caixa(Panel2, "CheckBox9", QStringLiteral("Totalizar lançamentos por dia"), 40, 6);
  CheckBox1 =
      caixa(Panel2, "CheckBox1", QStringLiteral("Exibir detalhes da contra partida"), 40, 26);
  CheckBox2 = caixa(Panel2, "CheckBox2", QStringLiteral("Filtrar Conta Contábil"), 40, 49);
  NumEdit4 = numero(Panel2, "NumEdit4", 170, 46, 61);
  SpeedButton2 = botao(Panel2, "SpeedButton2", 234, 46, kPesquisarContas);
  Label6 = rotulo(Panel2, "Label6", QStringLiteral("a"), 264, 49);
  NumEdit12 = numero(Panel2, "NumEdit12", 282, 46, 61);
  SpeedButton7 = botao(Panel2, "SpeedButton7", 346, 46, kPesquisarContas);
  CheckBox4 = caixa(Panel2, "CheckBox4", QStringLiteral("Filtrar Objeto de Custo"), 40, 71);
  NumEdit3 = numero(Panel2, "NumEdit3", 170, 69, 61);
  SpeedButton3 = botao(Panel2, "SpeedButton3", 234, 69);
  Label7 = rotulo(Panel2, "Label7", QStringLiteral("a"), 264, 72);
  NumEdit8 = numero(Panel2, "NumEdit8", 282, 69, 61);
  SpeedButton5 = botao(Panel2, "SpeedButton5", 346, 69);
  ChkBxIncluirObjetosFilhosOpcoesImpressao =
      caixa(Panel2, "ChkBxIncluirObjetosFilhosOpcoesImpressao",
            QStringLiteral("Incluir Objetos Filhos"), 372, 71);
  CheckBox3 = caixa(Panel2, "CheckBox3", QStringLiteral("Filtrar Código Analítico"), 40, 96);
  ComboBox2 = origens(Panel2, "ComboBox2", 170, 94);
  NumEdit6 = numero(Panel2, "NumEdit6", 325, 93, 71);
  SpeedButton13 = botao(Panel2, "SpeedButton13", 399, 93);
  Label14 = rotulo(Panel2, "Label14", QStringLiteral("a"), 428, 96);
  NumEdit9 = numero(Panel2, "NumEdit9", 439, 93, 71);
  SpeedButton14 = botao(Panel2, "SpeedButton14", 513, 93);
  // The automatic numbering box belongs to the selection block but is displayed among the print
  // options. Qt hides a widget when its parent changes, hence the show(). Selecao keeps its
  // pointer, through which requisicao() still reads the box.
  if (Selecao->CheckBox5) {
    Selecao->CheckBox5->setParent(Panel2);
    Selecao->CheckBox5->move(40, 120);
    Selecao->CheckBox5->show();
  }
  // Lets the selection block ask for a new fit. PnlNumero comes from that block where it has one,
  // and its hidden state is part of the height calculation.
  Selecao->aposCheckBox5 = [this] { ajustaTamanhoForm(); };
  // The filter boxes start unticked, so their fields start hidden; the click handlers of
  // CheckBox2, CheckBox4 and CheckBox3 bring them back.
  for (QWidget* w : std::initializer_list<QWidget*>{
           NumEdit4, SpeedButton2, Label6, NumEdit12, SpeedButton7, NumEdit3, SpeedButton3, Label7,
           NumEdit8, SpeedButton5, ChkBxIncluirObjetosFilhosOpcoesImpressao, ComboBox2, NumEdit6,
           SpeedButton13, Label14, NumEdit9, SpeedButton14})
    w->hide();
  pilha->addWidget(Panel2);

  PnlOrdem = painel(GroupBox1, "PnlOrdem", 20);
  PnlOrdem->setFont(normal);
  ARdGOrdenacao = new TRadioGroup(
      PnlOrdem, {QStringLiteral("Ordem Classificação"), QStringLiteral("Ordem Alfabética")}, 2);
  ARdGOrdenacao->setObjectName(QStringLiteral("ARdGOrdenacao"));
  ARdGOrdenacao->setGeometry(40, 0, 400, 20);
  ARdGOrdenacao->OnClick = [this] { ARdGOrdenacaoClick(ARdGOrdenacao); };
  PnlOrdem->hide();
  pilha->addWidget(PnlOrdem);

  // Uses the selection block's panel if there is one and an empty one otherwise, so that
  // ajustaTamanhoForm() can read PnlNumero without a null check. The height is forced to 37, the
  // number subtracted there.
  PnlNumero = Selecao->PnlNumero ? Selecao->PnlNumero : painel(GroupBox1, "PnlNumero", 37);
  PnlNumero->setParent(GroupBox1);
  PnlNumero->setFont(normal);
  PnlNumero->setFixedHeight(37);
  PnlNumero->hide();
  pilha->addWidget(PnlNumero);
  // The stretch takes up spare height between the panels above and the attribute panels added
  // next, which therefore sit at the bottom of the group.
  pilha->addStretch(1);
  criaAtributos(pilha, normal);
}

// Builds the row that switches attributes on and, below it, the radio group with three similar
// lines. The lines are made in a loop but end up in separately named members.
void TF_RelRazaoContabil::criaAtributos(QVBoxLayout* pilha, const QFont& normal) {
  PnlAtributo = painel(GroupBox1, "PnlAtributo", 23);
  PnlAtributo->setFont(normal);
  CBAtributo = caixa(PnlAtributo, "CBAtributo",
                     QStringLiteral("Totalizar por Atributo Auxiliares do  Objeto  Custo"), 40, 3);
  pilha->addWidget(PnlAtributo);

  PnlAtributoObjCusto = painel(GroupBox1, "PnlAtributoObjCusto", 83);
  PnlAtributoObjCusto->setFont(normal);
  cxRGAtributo = new TRadioGroup(
      PnlAtributoObjCusto,
      {QStringLiteral("Atributo 1"), QStringLiteral("Atributo 2"), QStringLiteral("Atributo 3")});
  cxRGAtributo->setObjectName(QStringLiteral("cxRGAtributo"));
  cxRGAtributo->setGeometry(40, 4, 175, 75);
  cxRGAtributo->OnClick = [this] { cxRGAtributoClick(cxRGAtributo); };
  // These arrays hold the addresses of the member pointers, so assigning through them in the loop
  // sets the members themselves. Index n means the same attribute in all five.
  QWidget** paineis[3] = {&PnlAtributo1, &PnlAtributo2, &PnlAtributo3};
  TNumEdit** edits[3] = {&EditAtributoUm, &EditAtributoDois, &EditAtributoTres};
  TSpeedButton** botoes[3] = {&b_PesquisaAtributoUm, &b_PesquisaAtributoDois,
                              &b_PesquisaAtributoTres};
  QLabel** rotulos[3] = {&lbDescricaoAtributoUm, &lbDescricaoAtributoDois,
                         &lbDescricaoAtributoTres};
  QCheckBox** quebras[3] = {&CBQuebraAtributo1, &CBQuebraAtributo2, &CBQuebraAtributo3};
  // Object names per attribute, in the order panel, edit, button, label, break box; the loop picks
  // them by position.
  static const char* const kNomes[3][5] = {
      {"PnlAtributo1", "EditAtributoUm", "b_PesquisaAtributoUm", "lbDescricaoAtributoUm",
       "CBQuebraAtributo1"},
      {"PnlAtributo2", "EditAtributoDois", "b_PesquisaAtributoDois", "lbDescricaoAtributoDois",
       "CBQuebraAtributo2"},
      {"PnlAtributo3", "EditAtributoTres", "b_PesquisaAtributoTres", "lbDescricaoAtributoTres",
       "CBQuebraAtributo3"}};
  for (int n = 0; n < 3; ++n) {
    QWidget* p = new QWidget(PnlAtributoObjCusto);
    p->setObjectName(QString::fromLatin1(kNomes[n][0]));
    // Lines start at 2, 27 and 52, 25 pixels apart, inside the panel's 83.
    p->setGeometry(220, 2 + 25 * n, 350, 23);
    *paineis[n] = p;
    *edits[n] = numero(p, kNomes[n][1], 2, 1, 81);
    *botoes[n] = botao(p, kNomes[n][2], 86, 0);
    QLabel* l = rotulo(p, kNomes[n][3], QStringLiteral("<Todos>"), 115, 4);
    l->setStyleSheet(QStringLiteral("color: navy; font-weight: bold"));
    // The bold comes from the style sheet, which takes effect when the widget is polished. Without
    // this the size would be measured with the plain font and the text could be cut off.
    l->ensurePolished();
    l->adjustSize();  // in bold
    *rotulos[n] = l;
    // A few pixels left of the designed 288: this style's box and gap are
    // wider, and the row runs past the options group's inner edge.
    *quebras[n] = caixa(p, kNomes[n][4], QStringLiteral("Quebra"), 284, 3);
    (*edits[n])->installEventFilter(this);
  }
  cxRGAtributo->alinhaCom({PnlAtributo1, PnlAtributo2, PnlAtributo3});

  PnlAtributoObjCusto->hide();
  pilha->addWidget(PnlAtributoObjCusto);
}

// Connects the controls that affect others; the remaining boxes are simply read by requisicao().
void TF_RelRazaoContabil::ligaEventos() {
  auto liga = [this](QCheckBox* c, void (TF_RelRazaoContabil::*h)(QObject*)) {
    // clicked comes from the user and is not emitted by setChecked(). Code that unticks a box must
    // therefore call its handler itself, as AdrockRadioGroup1Click() does.
    connect(c, &QCheckBox::clicked, this, ui::guarded(c, [this, c, h] { (this->*h)(c); }));
  };
  liga(CheckBox2, &TF_RelRazaoContabil::CheckBox2Click);
  liga(CheckBox4, &TF_RelRazaoContabil::CheckBox4Click);
  liga(CheckBox3, &TF_RelRazaoContabil::CheckBox3Click);
  liga(CheckBox7, &TF_RelRazaoContabil::CheckBox7Click);
  liga(CBAtributo, &TF_RelRazaoContabil::CBAtributoClick);
  // activated fires when the user picks an item, so the setCurrentIndex(0) in mostraFaixa() does
  // not come back through ComboBox1Change().
  connect(ComboBox1, &QComboBox::activated, this,
          ui::guarded(ComboBox1, [this] { ComboBox1Change(ComboBox1); }));
  connect(NumEdit2, &TNumEdit::exited, this,
          ui::guarded(NumEdit2, [this] { NumEdit2Exit(NumEdit2); }));
  connect(NumEdit10, &TNumEdit::exited, this,
          ui::guarded(NumEdit10, [this] { NumEdit10Exit(NumEdit10); }));
  connect(EditAtributoUm, &TNumEdit::exited, this,
          ui::guarded(EditAtributoUm, [this] { EditAtributoUmExit(EditAtributoUm); }));
  connect(EditAtributoDois, &TNumEdit::exited, this,
          ui::guarded(EditAtributoDois, [this] { EditAtributoDoisExit(EditAtributoDois); }));
  connect(EditAtributoTres, &TNumEdit::exited, this,
          ui::guarded(EditAtributoTres, [this] { EditAtributoTresExit(EditAtributoTres); }));
}

void TF_RelRazaoContabil::ligaPesquisas() {
  // Lookups: accounts by number, cost objects, analytic codes by origin,
  // classifications, attribute values.
  for (auto [b, e] : {std::pair{SpeedButton8, NumEdit1}, std::pair{SpeedButton4, NumEdit7},
                      std::pair{SpeedButton2, NumEdit4}, std::pair{SpeedButton7, NumEdit12}}) {
    // The last two numbers are column positions counted from 1: take the result from column 1, the
    // account, and start searching in column 3, the description. The SQL is built at the click, so
    // it uses the company selected then. A lambda cannot capture a structured binding before
    // C++20, hence the copy in alvo.
    TNumEdit* alvo = e;
    b->OnClick = [this, alvo](QObject*) { pesquisaNumero(alvo, sqlContas(false), 1, 3); };
  }
  for (auto [b, e] : {std::pair{SpeedButton1, NumEdit2}, std::pair{SpeedButton6, NumEdit10}}) {
    TNumEdit* alvo = e;
    // The report's own range offers active cost objects, in line with the check made when NumEdit2
    // and NumEdit10 are left. In this query the code is column 2 and the description column 1.
    b->OnClick = [this, alvo](QObject*) { pesquisaNumero(alvo, sqlObjetos(true), 2, 1); };
  }
  for (auto [b, e] : {std::pair{SpeedButton3, NumEdit3}, std::pair{SpeedButton5, NumEdit8}}) {
    TNumEdit* alvo = e;
    // The filter range lists inactive objects as well, with a column that tells them apart;
    // nothing checks these two edits on exit.
    b->OnClick = [this, alvo](QObject*) { pesquisaNumero(alvo, sqlObjetos(false), 2, 1); };
  }
  for (auto [b, e] : {std::pair{SpeedButton11, NumEdit5}, std::pair{SpeedButton12, NumEdit11}}) {
    TNumEdit* alvo = e;
    // The origin is read at the click, so the list matches what ComboBox1 shows at that moment.
    b->OnClick = [this, alvo](QObject*) {
      pesquisaNumero(alvo, sqlAnaliticos(ComboBox1->currentIndex()), 1, 2);
    };
  }
  for (auto [b, e] : {std::pair{SpeedButton13, NumEdit6}, std::pair{SpeedButton14, NumEdit9}}) {
    TNumEdit* alvo = e;
    b->OnClick = [this, alvo](QObject*) {
      pesquisaNumero(alvo, sqlAnaliticos(ComboBox2->currentIndex()), 1, 2);
    };
  }
  for (auto [b, e] : {std::pair{SpeedButton9, Edit1}, std::pair{SpeedButton10, Edit2}}) {
    QLineEdit* alvo = e;
    // Classifications are text, so the result goes in as a string and not through
    // pesquisaNumero(). A lookup without a result leaves the field as it was.
    b->OnClick = [this, alvo](QObject*) {
      const QVariant v = pesquisaEm(alvo, sqlContas(true), 1, 2);
      if (v.isValid() && !v.isNull()) alvo->setText(v.toString());
    };
  }
  TNumEdit* const edits[3] = {EditAtributoUm, EditAtributoDois, EditAtributoTres};
  TSpeedButton* const botoes[3] = {b_PesquisaAtributoUm, b_PesquisaAtributoDois,
                                   b_PesquisaAtributoTres};
  for (int n = 0; n < 3; ++n) {
    TNumEdit* alvo = edits[n];
    // The label is refreshed straight after the lookup instead of waiting for the edit to be left.
    // If nothing was picked, it is worked out again from the old value.
    botoes[n]->OnClick = [this, alvo, n](QObject*) {
      pesquisaNumero(alvo, sqlAtributo(n), 1, 2);
      descricaoAtributo(n);
    };
  }
  // Picks accumulate, one account per line. Format 'f' with no decimals keeps long numbers whole:
  // the default format would turn 1234567 into 1.23457e+06.
  b_descContraPartida->OnClick = [this](QObject*) {
    const QVariant v = pesquisaEm(MemoDescContraPartida, sqlContas(false), 1, 3);
    if (v.isValid() && !v.isNull())
      MemoDescContraPartida->appendPlainText(QString::number(v.toDouble(), 'f', 0));
  };

  // Pairs each field that has a lookup with its button, for the F3 key in eventFilter(). A new
  // lookup field needs an entry here to answer to F3.
  teclaF3_ = {{NumEdit1, SpeedButton8},
              {NumEdit7, SpeedButton4},
              {NumEdit2, SpeedButton1},
              {NumEdit10, SpeedButton6},
              {NumEdit5, SpeedButton11},
              {NumEdit11, SpeedButton12},
              {Edit1, SpeedButton9},
              {Edit2, SpeedButton10},
              {NumEdit4, SpeedButton2},
              {NumEdit12, SpeedButton7},
              {NumEdit3, SpeedButton3},
              {NumEdit8, SpeedButton5},
              {NumEdit6, SpeedButton13},
              {NumEdit9, SpeedButton14},
              {EditAtributoUm, b_PesquisaAtributoUm},
              {EditAtributoDois, b_PesquisaAtributoDois},
              {EditAtributoTres, b_PesquisaAtributoTres},
              {MemoDescContraPartida, b_descContraPartida}};
  // Some of these fields already have this filter. Qt keeps a single installation per filter
  // object, so F3 is still handled once.
  for (auto& [campo, b] : teclaF3_) campo->installEventFilter(this);

  // The search is held in a replaceable function. Without the global search form it returns an
  // invalid QVariant, which callers treat like a lookup with nothing chosen.
  pesquisa = [](const QString& sql, int resultField, int defaultField, int defaultOperator) {
    if (!F_PesquisaGlobal5) return QVariant();
    return F_PesquisaGlobal5->Open(sql, resultField, defaultField, defaultOperator, pgWordSearch);
  };
}

// Makes F3 in a paired field do what a click on its lookup button does. Other keys and widgets go
// on to the base form.
bool TF_RelRazaoContabil::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F3) {
    for (auto& [campo, b] : teclaF3_)
      if (watched == campo) {
        TSpeedButton* alvo = b;
        ui::run(alvo, [alvo] {
          if (alvo->OnClick) alvo->OnClick(alvo);
        });
        // Swallows the key once a paired field is found, even if its button has no handler, so the
        // field itself does not see F3.
        return true;
      }
  }
  return TF_Print_Form5::eventFilter(watched, event);
}

// Common entry for the window's lookups. It moves the focus to the target field before opening the
// search and fixes the default operator, so callers choose just the query and the columns.
QVariant TF_RelRazaoContabil::pesquisaEm(QWidget* alvo, const QString& sql, int resultField,
                                         int defaultField) {
  alvo->setFocus();
  return pesquisa(sql, resultField, defaultField, 3);
}

void TF_RelRazaoContabil::pesquisaNumero(TNumEdit* alvo, const QString& sql, int resultField,
                                         int defaultField) {
  const QVariant v = pesquisaEm(alvo, sql, resultField, defaultField);
  // An invalid or null result means nothing was chosen, and the number already in the edit stays.
  if (v.isValid() && !v.isNull()) alvo->setValue(v.toDouble());
}

// Lists accounts for which POSSUI_FILHOS returns 0, belonging to the company or to companies found
// for it in zefra_fis.filial. The flag puts the wanted value in column 1, since callers fetch the
// result by position, and sorts by that column.
QString TF_RelRazaoContabil::sqlContas(bool porClassificacao) const {
  // The search takes finished SQL text without binds, so the company number is written into it.
  // Zero decimals and format 'f' keep it a plain integer literal: 12 becomes "12".
  const QString empresa = QString::number(Selecao->empresaAtual(), 'f', 0);
  const QString colunas =
      porClassificacao ? QStringLiteral(
                             "CLASSIFICACAO \"Classificação\", DESCRICAO \"Descrição\", CONTA "
                             "\"Conta\"")
                       : QStringLiteral(
                             "CONTA \"Conta\", CLASSIFICACAO \"Classificação\", DESCRICAO "
                             "\"Descrição\"");
  return QStringLiteral("SELECT /*8363*/ ") + colunas +
         QStringLiteral(
             "\n  FROM ZEFRA_FIS.CONTA_CONTABIL\n WHERE "
             "ZEFRA_FIS.PKG_CONTA_CONTABIL.POSSUI_FILHOS(CODIGO_CONTA_CONTABIL) = 0\n   AND "
             "(CODIGO_EMPRESA = ") +
         empresa +
         QStringLiteral(
             "\n        OR CODIGO_EMPRESA IN (select codigo_empresa from zefra_fis.filial where "
             "codigo_empresa_filial = ") +
         empresa + QStringLiteral("))\n ORDER BY ") +
         (porClassificacao ? QStringLiteral("CLASSIFICACAO") : QStringLiteral("CONTA"));
}

// Both variants keep description and code as columns 1 and 2, which the callers rely on. The full
// list adds its extra column at the end for that reason.
QString TF_RelRazaoContabil::sqlObjetos(bool somenteAtivos) {
  if (somenteAtivos)
    return QStringLiteral(
        "SELECT /*8363*/ descricao \"Descrição\", codigo_objeto_custo \"Código\"\n  FROM "
        "ZEFRA_GER.Objeto_Custo\n WHERE Ativo = 1\n ORDER BY codigo_objeto_custo");
  return QStringLiteral(
      "SELECT /*8363*/ descricao \"Descrição\", codigo_objeto_custo \"Código\", "
      "decode(Ativo,1,'Sim','Não') \"Ativo\"\n  FROM ZEFRA_GER.Objeto_Custo\n ORDER BY "
      "codigo_objeto_custo");
}

// Chooses the table by origin code: DAB reads current accounts, DAC and AC read customers, and all
// other codes end at suppliers. An origin with another source needs its own branch. The code is
// column 1 in all three queries.
QString TF_RelRazaoContabil::sqlAnaliticos(int origem) {
  const QString codigo = ledger::origemCodigo(origem);
  if (codigo == QLatin1String("DAB"))
    return QStringLiteral(
        "SELECT /*8363*/ NUMERO_CONTA \"Código\", NOME \"Descrição\"\n  FROM "
        "ZEFRA_FIN.CONTA_CORRENTE\n ORDER BY NUMERO_CONTA");
  if (codigo == QLatin1String("DAC") || codigo == QLatin1String("AC"))
    return QStringLiteral(
        "SELECT /*8363*/ CODIGO_CLIENTE \"Código\", RAZAO_SOCIAL \"Descrição\"\n  FROM "
        "ZEFRA_FIN.CLIENTE\n ORDER BY CODIGO_CLIENTE");
  return QStringLiteral(
      "SELECT /*8363*/ CODIGO_FORNECEDOR \"Código\", RAZAO_SOCIAL \"Descrição\"\n  FROM "
      "ZEFRA_MAT.FORNECEDOR\n ORDER BY CODIGO_FORNECEDOR");
}

QString TF_RelRazaoContabil::sqlAtributo(int atributo) {
  static const char* const kTabela[3] = {"um", "dois", "tres"};
  const QString n = QString::fromLatin1(kTabela[atributo]);
  return QStringLiteral("SELECT /*8363*/ codigo_atributo_") + n +
         QStringLiteral("_objeto \"Código\", descricao \"Descrição\"\n  FROM zefra_ger.atributo_") +
         n + QStringLiteral("_objeto_custo\nUNION\nSELECT 0, '<Todos>' FROM DUAL\n ORDER BY 2");
}

// Brings the window to its starting state. The steps depend on each other: the settings decide
// whether the attribute row shows, the base heights depend on that row, and the fitting at the end
// depends on the heights.
void TF_RelRazaoContabil::FormShow(QObject* sender) {
  TF_Print_Form5::FormShow(sender);
  db::Query config("Data_Base");
  config.setSql(std::string_view(
      "SELECT /*8363*/ exibir_atributos_objeto_custo, nome_atributo_um_obj_custo, "
      "nome_atributo_dois_obj_custo, nome_atributo_tres_obj_custo \nFROM zefra.config_zefra "));
  config.open();
  // Without a settings row the attribute panel stays visible as built, with its default captions
  // and no item checked.
  if (!config.isEmpty()) {
    if (config.field(0).asFloat() != 1) {
      PnlAtributo->hide();
      // setItemIndex() would call the handler, so it is taken off while the choice is cleared and
      // put back afterwards.
      cxRGAtributo->OnClick = nullptr;
      cxRGAtributo->setItemIndex(-1);
      cxRGAtributo->OnClick = [this] { cxRGAtributoClick(cxRGAtributo); };
    } else {
      PnlAtributo->show();
      for (int i = 0; i < 3; ++i)
        cxRGAtributo->setItemCaption(i, QString::fromStdString(config.field(i + 1).asString()));
      // Here the handler is left in place on purpose of its effect: it enables the first
      // attribute's line and disables the other two.
      cxRGAtributo->setItemIndex(0);
    }
  }
  // Must follow the settings, which may hide PnlAtributo, and precede the calls below, since
  // ajustaTamanhoForm() does nothing while the window's base is 0. A hidden attribute row takes
  // its 23 pixels off both bases: 322 becomes 299 and 729 becomes 706.
  alturaGrupoBase_ = GroupBox1->height() - (PnlAtributo->isHidden() ? 23 : 0);
  alturaJanelaBase_ = height() - (PnlAtributo->isHidden() ? 23 : 0);
  // Called directly so that the filter fields agree with the ticks, as no click has happened yet.
  CheckBox2Click(CheckBox2);
  CheckBox4Click(CheckBox4);
  CheckBox3Click(CheckBox3);
  // The handler is removed during the change and then called once explicitly; otherwise the kind's
  // rules would run twice.
  AdrockRadioGroup1->OnClick = nullptr;
  AdrockRadioGroup1->setItemIndex(0);
  AdrockRadioGroup1->OnClick = [this] { AdrockRadioGroup1Click(AdrockRadioGroup1); };
  AdrockRadioGroup1Click(AdrockRadioGroup1);
  Selecao->InicioJanela();
  // Fits once more, because the hidden panels must be read as InicioJanela() leaves them.
  ajustaTamanhoForm();
}

// Shows the range row of one kind and hides the others. With limpa it also empties the row shown;
// the hidden rows keep their values, and requisicao() still copies them next to the kind.
void TF_RelRazaoContabil::mostraFaixa(ledger::Especie especie, bool limpa) {
  const std::vector<QWidget*> linhas[4] = {
      {NumEdit1, SpeedButton8, Label12, NumEdit7, SpeedButton4},
      {NumEdit2, SpeedButton1, Label4, NumEdit10, SpeedButton6},
      {ComboBox1, NumEdit5, Label5, NumEdit11},
      {Edit1, SpeedButton9, Label13, Edit2, SpeedButton10}};
  // Row k belongs to the kind with value k. A value outside 0 to 3, such as -1 for no choice,
  // hides all four rows and empties nothing.
  for (int k = 0; k < 4; ++k)
    for (QWidget* w : linhas[k]) w->setVisible(k == static_cast<int>(especie));
  SpeedButton11->setVisible(especie == ledger::Especie::CodigoAnalitico);
  SpeedButton12->setVisible(especie == ledger::Especie::CodigoAnalitico);
  ChkBxIncluirObjetosFilhosEspecie->setVisible(especie == ledger::Especie::ObjetoCusto);
  if (!limpa) return;
  switch (especie) {
    case ledger::Especie::ContaContabil:
      esvazia(NumEdit1);
      esvazia(NumEdit7);
      break;
    case ledger::Especie::ObjetoCusto:
      esvazia(NumEdit2);
      esvazia(NumEdit10);
      break;
    case ledger::Especie::CodigoAnalitico:
      esvazia(NumEdit5);
      esvazia(NumEdit11);
      ComboBox1->setCurrentIndex(0);
      break;
    case ledger::Especie::Classificacao:
      Edit1->clear();
      Edit2->clear();
      break;
    default:
      break;
  }
}

// Applies a change of report kind: range row, filters that make no sense beside the kind, order
// panel, then window height. The height comes last because it depends on PnlOrdem.
void TF_RelRazaoContabil::AdrockRadioGroup1Click(QObject*) {
  const auto especie = static_cast<ledger::Especie>(AdrockRadioGroup1->ItemIndex());
  mostraFaixa(especie, true);
  if (especie != ledger::Especie::ObjetoCusto) ChkBxIncluirObjetosFilhosEspecie->setChecked(false);
  // Each filter box of the kind's own dimension is unticked and disabled;
  // unticking runs the box's own rule.
  auto desliga = [](QCheckBox* c, bool desligar, const std::function<void()>& regra) {
    if (desligar) {
      // The tick is removed before regra() runs, because the rule reads isChecked(). It runs only
      // if the box was ticked, to hide that filter's fields. When the box is enabled again later,
      // it stays unticked.
      const bool estava = c->isChecked();
      c->setChecked(false);
      c->setEnabled(false);
      if (estava) regra();
    } else {
      c->setEnabled(true);
    }
  };
  // Classification disables the account filter too. If CheckBox2 was ticked when that kind is
  // chosen, it is unticked, its account fields disappear and the box greys out.
  desliga(CheckBox2,
          especie == ledger::Especie::ContaContabil || especie == ledger::Especie::Classificacao,
          [this] { CheckBox2Click(CheckBox2); });
  desliga(CheckBox4, especie == ledger::Especie::ObjetoCusto,
          [this] { CheckBox4Click(CheckBox4); });
  desliga(CheckBox3, especie == ledger::Especie::CodigoAnalitico,
          [this] { CheckBox3Click(CheckBox3); });
  if (especie == ledger::Especie::Classificacao) {
    PnlOrdem->show();
    // Choosing this kind resets the order to the first item. The handler is set aside because it
    // would show and empty the range a second time.
    ARdGOrdenacao->OnClick = nullptr;
    ARdGOrdenacao->setItemIndex(0);
    ARdGOrdenacao->OnClick = [this] { ARdGOrdenacaoClick(ARdGOrdenacao); };
  } else {
    PnlOrdem->hide();
  }
  ajustaTamanhoForm();
}

// Changing the order empties the range. The order panel shows for the classification kind, so the
// fields affected are Edit1 and Edit2.
void TF_RelRazaoContabil::ARdGOrdenacaoClick(QObject*) {
  mostraFaixa(static_cast<ledger::Especie>(AdrockRadioGroup1->ItemIndex()), true);
}

// The two accounts are emptied when the filter is switched on. After switching it off, old numbers
// stay in the hidden edits and reach the request together with filtraConta false.
void TF_RelRazaoContabil::CheckBox2Click(QObject*) {
  const bool on = CheckBox2->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(NumEdit4), static_cast<QWidget*>(SpeedButton2),
                     static_cast<QWidget*>(Label6), static_cast<QWidget*>(NumEdit12),
                     static_cast<QWidget*>(SpeedButton7)})
    w->setVisible(on);
  if (on) {
    esvazia(NumEdit4);
    esvazia(NumEdit12);
  }
}

// Unlike the account filter, this one empties its range in both directions and also drops the
// option to include child objects, so nothing is left over from a filter switched off.
void TF_RelRazaoContabil::CheckBox4Click(QObject*) {
  const bool on = CheckBox4->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(NumEdit3), static_cast<QWidget*>(SpeedButton3),
                     static_cast<QWidget*>(Label7), static_cast<QWidget*>(NumEdit8),
                     static_cast<QWidget*>(SpeedButton5),
                     static_cast<QWidget*>(ChkBxIncluirObjetosFilhosOpcoesImpressao)})
    w->setVisible(on);
  esvazia(NumEdit3);
  esvazia(NumEdit8);
  if (!on) ChkBxIncluirObjetosFilhosOpcoesImpressao->setChecked(false);
}

// Switching on starts from an empty range and the first origin; switching off just hides the
// fields.
void TF_RelRazaoContabil::CheckBox3Click(QObject*) {
  const bool on = CheckBox3->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(ComboBox2), static_cast<QWidget*>(NumEdit6),
                     static_cast<QWidget*>(Label14), static_cast<QWidget*>(NumEdit9),
                     static_cast<QWidget*>(SpeedButton13), static_cast<QWidget*>(SpeedButton14)})
    w->setVisible(on);
  if (on) {
    esvazia(NumEdit6);
    esvazia(NumEdit9);
    ComboBox2->setCurrentIndex(0);
  }
}

// Hiding groups with zero balance depends on grouping, so the option cannot stay ticked once
// CheckBox7 is off.
void TF_RelRazaoContabil::CheckBox7Click(QObject*) {
  CheckBox8->setEnabled(CheckBox7->isChecked());
  if (!CheckBox7->isChecked()) CheckBox8->setChecked(false);
}

void TF_RelRazaoContabil::CBAtributoClick(QObject*) {
  PnlAtributoObjCusto->setVisible(CBAtributo->isChecked());
  ajustaTamanhoForm();
}

// Leaves one attribute line usable. The codes typed in the other two lines stay and are still
// copied into the request; their break boxes are cleared, so at most the chosen attribute keeps a
// break.
void TF_RelRazaoContabil::cxRGAtributoClick(QObject*) {
  const int escolhido = cxRGAtributo->ItemIndex();
  // With no item checked the lines stay as they are.
  if (escolhido < 0) return;
  QWidget* paineis[3] = {PnlAtributo1, PnlAtributo2, PnlAtributo3};
  TNumEdit* edits[3] = {EditAtributoUm, EditAtributoDois, EditAtributoTres};
  TSpeedButton* botoes[3] = {b_PesquisaAtributoUm, b_PesquisaAtributoDois, b_PesquisaAtributoTres};
  QLabel* rotulos[3] = {lbDescricaoAtributoUm, lbDescricaoAtributoDois, lbDescricaoAtributoTres};
  QCheckBox* quebras[3] = {CBQuebraAtributo1, CBQuebraAtributo2, CBQuebraAtributo3};
  for (int n = 0; n < 3; ++n) {
    const bool ativo = n == escolhido;
    paineis[n]->setEnabled(ativo);
    botoes[n]->setEnabled(ativo);
    rotulos[n]->setEnabled(ativo);
    quebras[n]->setEnabled(ativo);
    if (!ativo) quebras[n]->setChecked(false);
    // Gives the inactive edits the window's background so that they look closed. The colours come
    // from the form's palette, not from the edit's, which this same code has overwritten earlier.
    QPalette p = edits[n]->palette();
    p.setColor(QPalette::Base, ativo ? palette().color(QPalette::Base)
                                     : palette().color(QPalette::Inactive, QPalette::Window));
    edits[n]->setPalette(p);
  }
}

// Codes belong to the origin they were chosen for, so a range typed for the previous one is
// dropped.
void TF_RelRazaoContabil::ComboBox1Change(QObject*) {
  esvazia(NumEdit5);
  esvazia(NumEdit11);
}

// Stops the user from leaving a range edit with an inactive cost object. An empty edit, read as 0,
// is not checked, and a code that finds no row passes without a message.
void TF_RelRazaoContabil::verificaObjetoAtivo(TNumEdit* edit) {
  const double codigo = edit->Value();
  if (codigo == 0) return;
  db::Query q("Data_Base");
  q.setSql(std::string_view(
      "SELECT /*8363*/ ativo from ZEFRA_ger.objeto_custo\nwhere codigo_objeto_custo = "
      ":codigo_objeto_custo "));
  q.bindFloat("codigo_objeto_custo", codigo);
  q.open();
  if (!q.isEmpty() && q.field(0).asFloat() == 0) {
    ui::warning(QStringLiteral("Objeto de Custo não esta Ativo!!"));
    // Returns the user to the edit to correct the code, then ends the handler without a second
    // message.
    edit->takeFocusBack();
    ui::abortSilently();
  }
}

void TF_RelRazaoContabil::NumEdit2Exit(QObject*) {
  verificaObjetoAtivo(NumEdit2);
}

void TF_RelRazaoContabil::NumEdit10Exit(QObject*) {
  verificaObjetoAtivo(NumEdit10);
}

// Updates the text beside attribute n, where n is 0 to 2 and indexes the tables unchecked. It runs
// after a lookup and when the edit is left, and requisicao() later copies the label's text into
// the request.
void TF_RelRazaoContabil::descricaoAtributo(int n) {
  static const char* const kTabela[3] = {"zefra_ger.atributo_um_objeto_custo",
                                         "zefra_ger.atributo_dois_objeto_custo",
                                         "zefra_ger.atributo_tres_objeto_custo"};
  static const char* const kChave[3] = {"codigo_atributo_um_objeto", "codigo_atributo_dois_objeto",
                                        "codigo_atributo_tres_objeto"};
  TNumEdit* edits[3] = {EditAtributoUm, EditAtributoDois, EditAtributoTres};
  QLabel* rotulos[3] = {lbDescricaoAtributoUm, lbDescricaoAtributoDois, lbDescricaoAtributoTres};
  const double valor = edits[n]->Value();
  if (valor == 0) {
    rotulos[n]->setText(QStringLiteral("<Todos>"));
  } else {
    const auto d = ConsultaCampo(QString::fromLatin1(kTabela[n]), QStringLiteral("descricao"),
                                 QString::fromLatin1(kChave[n]), QString(), QVariant(valor));
    rotulos[n]->setText(d && !d->isNull() ? d->toString() : QString());
  }
  // The label has no layout, so its width must be set again for the new text.
  rotulos[n]->adjustSize();
}

void TF_RelRazaoContabil::EditAtributoUmExit(QObject*) {
  descricaoAtributo(0);
}

void TF_RelRazaoContabil::EditAtributoDoisExit(QObject*) {
  descricaoAtributo(1);
}

void TF_RelRazaoContabil::EditAtributoTresExit(QObject*) {
  descricaoAtributo(2);
}

// Starts from the full heights and takes off the hidden panels. From bases of 322 and 729 with all
// three hidden, 140 pixels go, leaving 182 for the group and 589 for the window. isHidden()
// reports the panel's own state, whereas isVisible() would also be false while a parent is not
// shown.
void TF_RelRazaoContabil::ajustaTamanhoForm() {
  if (alturaJanelaBase_ == 0) return;  // before the show
  int grupo = alturaGrupoBase_;
  int janela = alturaJanelaBase_;
  if (PnlOrdem->isHidden()) grupo -= 20, janela -= 20;
  if (PnlNumero->isHidden()) grupo -= 37, janela -= 37;
  if (PnlAtributoObjCusto->isHidden()) grupo -= 83, janela -= 83;
  GroupBox1->setFixedHeight(grupo);
  setFixedHeight(janela);
}

// Copies the controls into a plain value so that the run does not depend on the widgets. Fields
// are copied whether or not they are visible; the kind and the filter flags travel with them to
// tell which ones apply.
ledger::Request TF_RelRazaoContabil::requisicao() const {
  ledger::Request r;
  r.periodo = Selecao->periodo();
  // No choice, -1, becomes 0, the first kind.
  r.especie = static_cast<ledger::Especie>(std::max(0, AdrockRadioGroup1->ItemIndex()));
  r.conta = {NumEdit1->Value(), NumEdit7->Value()};
  r.objeto = {NumEdit2->Value(), NumEdit10->Value()};
  r.incluirFilhosEspecie = ChkBxIncluirObjetosFilhosEspecie->isChecked();
  r.origem = ComboBox1->currentIndex();
  r.analitico = {NumEdit5->Value(), NumEdit11->Value()};
  r.classificacaoDe = Edit1->text();
  r.classificacaoAte = Edit2->text();
  r.ordem = static_cast<ledger::Ordem>(ARdGOrdenacao->ItemIndex());
  r.agruparTodos = CheckBox7->isChecked();
  r.ocultarSaldoZero = CheckBox8->isChecked();
  r.contraPartida = MemoDescContraPartida->toPlainText();
  r.totalizarDia = CheckBox9->isChecked();
  r.detalhesContraPartida = CheckBox1->isChecked();
  r.filtraConta = CheckBox2->isChecked();
  r.filtroConta = {NumEdit4->Value(), NumEdit12->Value()};
  r.filtraObjeto = CheckBox4->isChecked();
  r.filtroObjeto = {NumEdit3->Value(), NumEdit8->Value()};
  r.incluirFilhosOpcoes = ChkBxIncluirObjetosFilhosOpcoesImpressao->isChecked();
  r.filtraAnalitico = CheckBox3->isChecked();
  r.filtroOrigem = ComboBox2->currentIndex();
  r.filtroAnalitico = {NumEdit6->Value(), NumEdit9->Value()};
  // The selection block may lack these boxes; a missing one counts as not ticked.
  r.numeracaoAutomatica = Selecao->CheckBox5 && Selecao->CheckBox5->isChecked();
  r.arquivoDadosLivro = reportrun::arquivoDadosLivroConfigurado();
  r.gravaNumeracao = Selecao->CheckBox6 && Selecao->CheckBox6->isChecked();
  // Read from the panel itself, which follows CBAtributo through CBAtributoClick().
  r.painelAtributo = !PnlAtributoObjCusto->isHidden();
  r.atributo = cxRGAtributo->ItemIndex();
  r.codigoAtributo = {EditAtributoUm->Value(), EditAtributoDois->Value(),
                      EditAtributoTres->Value()};
  r.quebraAtributo = {CBQuebraAtributo1->isChecked(), CBQuebraAtributo2->isChecked(),
                      CBQuebraAtributo3->isChecked()};
  // The captions carry the attribute names that FormShow() read from the settings, or the default
  // ones if there was no settings row.
  for (int i = 0; i < 3; ++i)
    r.nomeAtributo[static_cast<std::size_t>(i)] = cxRGAtributo->itemCaption(i);
  r.descricaoAtributo = {lbDescricaoAtributoUm->text(), lbDescricaoAtributoDois->text(),
                         lbDescricaoAtributoTres->text()};
  r.empresaTexto = Selecao->DBLookupComboBox1->currentText();
  return r;
}
