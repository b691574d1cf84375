/*
 * Builds the company, period, branch and book-number controls on a report window and keeps the
 * branch memo in step with the chosen company. linhaAtual_ is the current company row and empresa
 * the company the memo was last loaded for; where the two differ, DBLookupComboBox1CloseUp reloads
 * the memo. That handler is reached when the combo's list closes, when the combo loses focus, from
 * InicioJanela() and from periodo(). InicioJanela() has to run first, as it loads the companies
 * the other handlers work on.
 */
#include "lookup/SelecaoEmpresaFilialBloco.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include <stdexcept>
#include <utility>

#include "db/database.h"
#include "db/query.h"
#include "lookup/C_PesquisaGlobal5.h"
#include "ui/application.h"
#include "ui/language.h"
#include "ui/messages.h"

namespace {

// Looks the connection up on each call and throws if it is absent, so callers can use the
// reference without a test.
db::Database& baseDeDados() {
  db::Database* database = db::Database::find("Data_Base");
  if (!database) throw std::logic_error("no connection named Data_Base");
  return *database;
}

// Where a window puts the block: the ledger leaves room above it.
struct Lugares {
  int topo;  // top of the company row
};

Lugares lugares(selecao::Janela tipo) {
  return {tipo == selecao::Janela::Razao ? 70 : 50};
}

// The parent owns the label. No layout manages it, so it is sized to its text here.
QLabel* rotulo(QWidget* pai, const char* nome, const QString& texto, int x, int y) {
  auto* label = new QLabel(texto, pai);
  label->setObjectName(QString::fromLatin1(nome));
  label->move(x, y);
  label->adjustSize();
  return label;
}

}  // namespace

// activated also fires for changes made with the list closed, for instance by keyboard;
// fechouLista() ignores those because fechando_ is not set.
TDBLookupComboBox::TDBLookupComboBox(QWidget* parent) : QComboBox(parent) {
  connect(this, &QComboBox::activated, this, [this] { fechouLista(); });
}

void TDBLookupComboBox::hidePopup() {
  // Hiding the combo hides its list too: only a list that was open closes up.
  const bool aberta = view()->window()->isVisible();
  QComboBox::hidePopup();
  if (!aberta || !OnCloseUp) return;
  // A pick from the list sets the combo's index only after the list has
  // closed, then reports it as activated: the close-up runs there. A list
  // closed without a pick (Esc, a click elsewhere) closes up once the events
  // of the moment are handled.
  fechando_ = true;
  // Queued on the combo itself, so the call is dropped if the combo is destroyed first.
  QMetaObject::invokeMethod(
      this, [this] { fechouLista(); }, Qt::QueuedConnection);
}

void TDBLookupComboBox::fechouLista() {
  // Both the activated signal and the queued call can arrive for one closing. The first clears the
  // flag and runs OnCloseUp, the second finds it false and stops.
  if (!std::exchange(fechando_, false)) return;
  ui::run(this, OnCloseUp);
}

// The block and its controls are children of the window, which destroys them; nothing here deletes
// them.
SelecaoEmpresaFilial::SelecaoEmpresaFilial(QWidget* janela, selecao::Janela tipo)
    : QObject(janela), janela_(janela), tipo_(tipo) {
  // All rows are measured from y. For the ledger the company is at 70, the period at 95, the
  // branches at 120 and the numbering at 190; the other windows have each 20 higher.
  const int y = lugares(tipo).topo;
  Label1 = rotulo(janela, "Label1", QStringLiteral("Empresa"), 21, y + 3);
  DBLookupComboBox1 = new TDBLookupComboBox(janela);
  DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
  DBLookupComboBox1->setGeometry(94, y, 356, 21);
  LabelPeriodo = rotulo(janela, tipo == selecao::Janela::Razao ? "Label21" : "Label2",
                        QStringLiteral("Período"), 21, y + 28);
  AdrockDateTimeEdit1 = new TAdrockDateTimeEdit(janela);
  AdrockDateTimeEdit1->setObjectName(QStringLiteral("AdrockDateTimeEdit1"));
  AdrockDateTimeEdit1->setGeometry(94, y + 25, 140, 21);
  AdrockDateTimeEdit2 = new TAdrockDateTimeEdit(janela);
  AdrockDateTimeEdit2->setObjectName(QStringLiteral("AdrockDateTimeEdit2"));
  AdrockDateTimeEdit2->setGeometry(237, y + 25, 140, 21);
  LabelFilial = rotulo(janela, tipo == selecao::Janela::Razao ? "Label2" : "Label3",
                       QStringLiteral("Filial"), 21, y + 53);
  MemoFilial = new QPlainTextEdit(janela);
  MemoFilial->setObjectName(QStringLiteral("MemoFilial"));
  MemoFilial->setGeometry(94, y + 50, 73, 59);
  MemoFilial->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoFilial->setTabChangesFocus(true);
  b_filial = new TSpeedButton(janela);
  b_filial->setObjectName(QStringLiteral("b_filial"));
  b_filial->setIcon(glyph(Glyph::Find));
  b_filial->setToolButtonStyle(Qt::ToolButtonIconOnly);
  b_filial->setGeometry(170, y + 50, 23, 22);
  b_filial->OnClick = [this](QObject* sender) { b_filialClick(sender); };

  DBLookupComboBox1->OnCloseUp = [this] { DBLookupComboBox1CloseUp(DBLookupComboBox1); };
  // Index -1 is ignored: a combo showing no text still has the last real row as its current
  // company.
  connect(DBLookupComboBox1, &QComboBox::currentIndexChanged, this, [this](int linha) {
    if (linha >= 0) linhaAtual_ = linha;
  });
  // The filters bring in what the signals do not: the combo losing focus and F3 in the memo.
  DBLookupComboBox1->installEventFilter(this);
  MemoFilial->installEventFilter(this);

  // In the entries window the numbering pointers stay null, which is why CheckBox5Click tests
  // CheckBox5 first.
  if (tipo == selecao::Janela::Lancamento) return;
  // The numbering controls, below the block until the window places them.
  const int n = y + 120;
  CheckBox5 = new QCheckBox(QStringLiteral("Utilizar numeração automática"), janela);
  CheckBox5->setObjectName(QStringLiteral("CheckBox5"));
  CheckBox5->setGeometry(94, n, 200, 17);
  connect(CheckBox5, &QCheckBox::clicked, this,
          ui::guarded(CheckBox5, [this] { CheckBox5Click(CheckBox5); }));
  QWidget* numeros = janela;
  if (tipo == selecao::Janela::Razao) {
    PnlNumero = new QWidget(janela);
    PnlNumero->setObjectName(QStringLiteral("PnlNumero"));
    PnlNumero->setGeometry(94, n + 20, 470, 37);
    PnlNumero->hide();
    numeros = PnlNumero;
  }
  // In the ledger's panel the labels line up with the options above them,
  // clear of the group box's border.
  const int base = PnlNumero ? 0 : n + 20;
  // Positions are relative to the parent. In the ledger's panel the labels and CheckBox6 start at
  // 40, 95, 150, 225 and 290; directly on the window they start at 94, 149, 204, 279 and 344.
  const int x = PnlNumero ? 40 : 94;
  Label9 = rotulo(numeros, "Label9", QStringLiteral("No. Livro:"), x, base + 2);
  Label8 = rotulo(numeros, "Label8", QStringLiteral("###"), x + 55, base + 2);
  Label10 = rotulo(numeros, "Label10", QStringLiteral("Página inicial:"), x + 110, base + 2);
  Label11 = rotulo(numeros, "Label11", QStringLiteral("###"), x + 185, base + 2);
  CheckBox6 = new QCheckBox(tipo == selecao::Janela::Diario ? QStringLiteral("Gravar numeração ")
                                                            : QStringLiteral("Gravar numeração"),
                            numeros);
  CheckBox6->setObjectName(QStringLiteral("CheckBox6"));
  CheckBox6->setGeometry(x + 250, base, 130, 17);
  for (QWidget* w : {static_cast<QWidget*>(Label8), static_cast<QWidget*>(Label9),
                     static_cast<QWidget*>(Label10), static_cast<QWidget*>(Label11),
                     static_cast<QWidget*>(CheckBox6)})
    w->hide();
}

// Fills empresas_ and the combo in the same order, so one index serves both. Afterwards the combo
// shows no text, yet the current company is already the first row.
void SelecaoEmpresaFilial::carregaEmpresas() {
  db::Query q(baseDeDados());
  q.setSql(selecao::SqlEmpresa(tipo_));
  q.open();
  empresas_.clear();
  for (q.first(); !q.eof(); q.next())
    empresas_.push_back({q.fieldByName("CODIGO_EMPRESA").asFloat(),
                         QString::fromStdString(q.fieldByName("EMPRESA").asString())});
  // Adding the first item to an empty combo selects it and would signal a change; loading must not
  // look like a choice.
  const QSignalBlocker quiet(DBLookupComboBox1);
  DBLookupComboBox1->clear();
  for (const Empresa& e : empresas_) DBLookupComboBox1->addItem(e.texto, e.codigo);
  DBLookupComboBox1->setCurrentIndex(-1);
  linhaAtual_ = 0;
}

void SelecaoEmpresaFilial::escolheEmpresa(double codigo) {
  // A code not in the list shows no text and leaves the current row alone.
  DBLookupComboBox1->setCurrentIndex(DBLookupComboBox1->findData(codigo));
}

double SelecaoEmpresaFilial::empresaAtual() const {
  if (empresas_.empty()) return 0;
  // The index stays in range because linhaAtual_ is either 0 or an index of the combo, which has
  // one item for each entry of empresas_.
  return empresas_[static_cast<std::size_t>(linhaAtual_)].codigo;
}

void SelecaoEmpresaFilial::InicioJanela() {
  carregaEmpresas();
  db::Database& database = baseDeDados();
  // The journal only preselects its company: the dates are left as they are and no branches are
  // loaded, so the memo keeps its text until the combo closes up or loses focus.
  if (tipo_ == selecao::Janela::Diario) {
    escolheEmpresa(selecao::EmpresaInicial(database, tipo_));
    empresa = 0;
    return;
  }
  AdrockDateTimeEdit1->setDate(QDate::currentDate());
  AdrockDateTimeEdit2->setDate(QDate::currentDate());
  // Cleared before the close-up below; otherwise showing the window again with the same company
  // would count as unchanged and keep the old branches.
  empresa = 0;
  const double inicial = selecao::EmpresaInicial(database, tipo_);
  if (inicial != 0) {
    escolheEmpresa(inicial);
    // Called by hand, as setting the index in code neither opens a list nor emits activated.
    DBLookupComboBox1CloseUp(DBLookupComboBox1);
  }
}

void SelecaoEmpresaFilial::DBLookupComboBox1CloseUp(QObject*) {
  const double atual = empresaAtual();
  // An unchanged company returns here, which keeps branches the user typed or added. It also makes
  // repeated calls harmless, such as the list closing and then the focus leaving.
  if (atual == empresa) return;
  bool coligada = false;
  const QStringList linhas = selecao::FiliaisPadrao(baseDeDados(), atual, &coligada);
  MemoFilial->setPlainText(linhas.join(u'\n'));
  // When coligada comes back true the branches are fixed: memo and button are disabled and the
  // memo turns grey. Otherwise the background is taken from the window, since the memo's own
  // palette may still hold the grey.
  MemoFilial->setEnabled(!coligada);
  b_filial->setEnabled(!coligada);
  QPalette cores = MemoFilial->palette();
  cores.setColor(QPalette::Base, coligada
                                     ? QColor(212, 208, 200)
                                     : janela_->palette().color(QPalette::Active, QPalette::Base));
  MemoFilial->setPalette(cores);
  // Set last, so that if loading the branches throws, the next call tries again.
  empresa = atual;
}

void SelecaoEmpresaFilial::DBLookupComboBox1Exit(QObject* sender) {
  DBLookupComboBox1CloseUp(sender);
}

// Adds the branch picked in the lookup as a new line of the memo, the same one-per-line form the
// close-up writes. A null answer leaves the memo unchanged.
void SelecaoEmpresaFilial::b_filialClick(QObject*) {
  MemoFilial->setFocus();
  if (!F_PesquisaGlobal5) throw std::logic_error("the lookup dialog is not created");
  const QVariant valor = F_PesquisaGlobal5->Open(
      QString::fromStdString(selecao::SqlPesquisaFilial(tipo_, empresaAtual())), 1, 2,
      tipo_ == selecao::Janela::Diario ? 2 : 3, pgWordSearch);
  if (valor.isNull()) return;
  // A code that arrives as a double is written without decimals or exponent: 12.0 becomes "12".
  const QString numero = valor.typeId() == QMetaType::Double
                             ? QString::number(valor.toDouble(), 'f', 0)
                             : valor.toString();
  MemoFilial->appendPlainText(numero);
}

void SelecaoEmpresaFilial::MemoFilialKeyDown(QObject* sender, int key, Qt::KeyboardModifiers) {
  if (key == Qt::Key_F3) b_filialClick(sender);
}

// Takes the numbers for the current company and the end date of the period as they stand now;
// changing either later does not refresh them.
void SelecaoEmpresaFilial::Pesquisa_Numero_Livro() {
  const selecao::NumeracaoLivro livro = selecao::Pesquisa_Numero_Livro(
      baseDeDados(), tipo_, empresaAtual(), AdrockDateTimeEdit2->date());
  numero_livro = livro.numero_livro;
  pagina_livro = livro.pagina_livro;
  pagina_maxima = livro.pagina_maxima;
}

// Shows or hides the numbering controls and reads the numbers again on each click, also when the
// box is being cleared.
void SelecaoEmpresaFilial::CheckBox5Click(QObject*) {
  if (!CheckBox5) return;
  const bool ver = CheckBox5->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(Label8), static_cast<QWidget*>(Label9),
                     static_cast<QWidget*>(Label10), static_cast<QWidget*>(Label11),
                     static_cast<QWidget*>(CheckBox6)})
    w->setVisible(ver);
  if (PnlNumero) PnlNumero->setVisible(ver);
  Pesquisa_Numero_Livro();
  Label8->setText(QString::number(numero_livro, 'f', 0));
  // The first page shown is one past pagina_livro: 40 gives 41.
  Label11->setText(QString::number(pagina_livro + 1, 'f', 0));
  // Sized now that they show, in the font of the panel they ended up in.
  for (QLabel* label : {Label8, Label9, Label10, Label11}) label->adjustSize();
  // Runs last, when visibility and label sizes are final and the window can measure them.
  if (aposCheckBox5) aposCheckBox5();
}

// With the memo loaded for company 3 and the combo now on 5, the branches of 5 are loaded before
// anything is read, replacing the memo's text.
selecao::PeriodoFiliais SelecaoEmpresaFilial::periodo() {
  // Until a company was loaded (the journal opens so) the memo is the user's.
  if (empresa != 0 && empresaAtual() != empresa) {
    if (tipo_ == selecao::Janela::Razao)
      DBLookupComboBox1Exit(DBLookupComboBox1);
    else
      DBLookupComboBox1CloseUp(DBLookupComboBox1);
  }
  return {empresaAtual(), AdrockDateTimeEdit1->date(), AdrockDateTimeEdit2->date(),
          MemoFilial->toPlainText()};
}

QString SelecaoEmpresaFilial::ValidaPeriodoFiliais() {
  try {
    // periodo() may reload the memo before the checks see it. Only ReportCheckFailed is handled
    // here, and no value follows mostraFalha because it ends the request; other exceptions go on
    // to the caller.
    return selecao::ValidaPeriodoFiliais(baseDeDados(), tipo_, periodo());
  } catch (const ReportCheckFailed& falha) {
    mostraFalha(janela_, falha);
  }
}

bool SelecaoEmpresaFilial::eventFilter(QObject* watched, QEvent* event) {
  if (watched == MemoFilial && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F3) {
      ui::run(MemoFilial, [&] { MemoFilialKeyDown(MemoFilial, key->key(), key->modifiers()); });
      // F3 is consumed here; the memo gets the other keys as usual.
      return true;
    }
  }
  // Catches a company changed without opening the list, for which no close-up runs. Switching to
  // another window or opening a popup, the combo's own list included, does not count as leaving.
  // The event still reaches the combo afterwards.
  if (watched == DBLookupComboBox1 && event->type() == QEvent::FocusOut) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // A window being hidden or destroyed takes the focus away too; that is no
    // exit of the user's.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
        !janela_->isHidden())
      ui::run(DBLookupComboBox1, [this] {
        if (tipo_ == selecao::Janela::Razao)
          DBLookupComboBox1Exit(DBLookupComboBox1);
        else
          DBLookupComboBox1CloseUp(DBLookupComboBox1);
      });
  }
  return QObject::eventFilter(watched, event);
}
