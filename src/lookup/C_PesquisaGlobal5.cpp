/*
 * Shows a caller's SELECT in a modal grid, lets the user search and sort it, and returns one
 * column of the picked row. Open builds the statement as a list of lines with two marker comments;
 * B_LocalizaClick replaces what lies between the markers, and DBGrid1TitleClick rewrites the
 * order. Both then reopen through abreQuery, so that QueryAfterOpen can hide columns, select the
 * first row and size the grid. OK or Cancel ends exec(), and on OK Open reads the row through the
 * grid's current index before its guard closes the query.
 */
#include "lookup/C_PesquisaGlobal5.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "framework/C_Consult_Form5.h"
#include "lookup/C_PesquisaGlobal.h"
#include "lookup/C_PesquisaGlobal5Report.h"
#include "ui/application.h"
#include "ui/messages.h"

TF_PesquisaGlobal2* F_PesquisaGlobal2 = nullptr;
TF_PesquisaGlobal5* F_PesquisaGlobal5 = nullptr;

namespace {

// linhaDoMarcador looks for these as whole lines, so each must stay alone on its line, the WHERE
// marker ahead of the ORDER BY marker.
const char kWhere[] = "/* Clausula WHERE */";
const char kOrder[] = "/* Clausula ORDER BY */";
// The search value's parameter: no caller statement of a lookup has one.
const char kParametro[] = "pesquisa_valor";

}  // namespace

TF_PesquisaGlobal5::Ampulheta::Ampulheta() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
}
TF_PesquisaGlobal5::Ampulheta::~Ampulheta() {
  QApplication::restoreOverrideCursor();
}

QString TF_PesquisaGlobal5::caixaAscii(const QString& texto, bool alta) {
  QString out = texto;
  for (QChar& ch : out) {
    const char16_t c = ch.unicode();
    // The two cases of a letter lie 32 apart: 'a' is 97 and 'A' is 65. In upper case "ação"
    // becomes "AçãO".
    if (alta && c >= u'a' && c <= u'z') ch = QChar(c - 32);
    if (!alta && c >= u'A' && c <= u'Z') ch = QChar(c + 32);
  }
  return out;
}

namespace {

VariantePesquisa variante5() {
  VariantePesquisa v;
  // The order fixes the numbers callers pass as DefaultOperator: here 1 is "Iniciado" and 4 is
  // "=". The texts must be ones Predicado knows, or the search throws.
  v.operadores = {
      QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
      QStringLiteral("="),        QStringLiteral("<"),          QStringLiteral("<="),
      QStringLiteral(">"),        QStringLiteral(">="),         QStringLiteral("<>")};
  return v;
}

VariantePesquisa variante2() {
  VariantePesquisa v = variante5();
  // This shifts the callers' numbers too: 1 is now "Contendo", 2 "Iniciado" and 3 "Finalizado",
  // while the comparisons from 4 on keep theirs.
  v.operadores.move(2, 0);  // "Contendo" first
  v.botaoNoPainel = true;
  v.escondeRowid = false;
  v.escolheLinhaUnica = false;
  v.cliente = {705, 440};
  return v;
}

}  // namespace

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* parent) : TF_PesquisaGlobal5(variante5(), parent) {}

TF_PesquisaGlobal5::TF_PesquisaGlobal5(const VariantePesquisa& variante, QWidget* parent)
    : ToolBarForm(parent), variante_(variante) {
  setObjectName(variante.botaoNoPainel ? QStringLiteral("F_PesquisaGlobal2")
                                       : QStringLiteral("F_PesquisaGlobal5"));
  setWindowTitle(QStringLiteral("Pesquisa "));
  setBlackText();
  B_OK = toolbar_.addButton("B_OK", QStringLiteral("&OK"), QString(),
                            QApplication::style()->standardIcon(QStyle::SP_DialogOkButton));
  B_Cancela =
      toolbar_.addButton("B_Cancela", QStringLiteral("&Cancela"), QString(),
                         QApplication::style()->standardIcon(QStyle::SP_DialogCancelButton));
  B_OK->OnClick = [this](QObject* s) { B_OKClick(s); };
  B_Cancela->OnClick = [this](QObject* s) { B_CancelaClick(s); };

  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFixedHeight(52);
  if (variante.botaoNoPainel) {
    B_Localiza = new TSpeedButton(Panel1);
    B_Localiza->setObjectName(QStringLiteral("B_Pesquisa"));
    B_Localiza->setText(QStringLiteral("&Pesquisar"));
    B_Localiza->setIcon(glyph(Glyph::Find));
    B_Localiza->setGeometry(620, 8, 75, 36);
  } else {
    toolbar_.addDivider("ToolButton1");
    B_Localiza = toolbar_.addButton("B_Localiza", QStringLiteral("&Localizar"),
                                    QStringLiteral("Localiza um registro"), glyph(Glyph::Find));
    // Starts off and follows the search text through the textChanged connection below. F3 and
    // Enter do not look at this button.
    B_Localiza->setEnabled(false);
  }
  B_Localiza->OnClick = [this](QObject* s) { B_LocalizaClick(s); };

  auto rotulo = [this](const QString& texto, int x) {
    auto* label = new QLabel(texto, Panel1);
    label->move(x, 4);
    return label;
  };
  rotulo(QStringLiteral("Campo"), 8);
  rotulo(QStringLiteral("Operador"), 160);
  rotulo(QStringLiteral("Pesquisar"), 250);
  ComboBox1 = new QComboBox(Panel1);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setGeometry(8, 22, 145, 21);
  ComboBox2 = new QComboBox(Panel1);
  ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
  ComboBox2->setGeometry(160, 22, 83, 21);
  ComboBox2->addItems(variante.operadores);
  Word_Search = new QLineEdit(Panel1);
  Word_Search->setObjectName(QStringLiteral("Word_Search"));
  Word_Search->setGeometry(250, 22, 165, 21);
  RadioMaiuscula = new QRadioButton(QStringLiteral("&Maiúsculas"), Panel1);
  RadioMaiuscula->setObjectName(QStringLiteral("RadioMaiuscula"));
  RadioMaiuscula->setGeometry(425, 2, 100, 16);
  RadioMaiuscula->setChecked(true);
  RadioMinuscula = new QRadioButton(QStringLiteral("Mi&núsculas"), Panel1);
  RadioMinuscula->setObjectName(QStringLiteral("RadioMinuscula"));
  RadioMinuscula->setGeometry(425, 18, 100, 16);
  RadioIdentico = new QRadioButton(QStringLiteral("&Idêntico"), Panel1);
  RadioIdentico->setObjectName(QStringLiteral("RadioIdentico"));
  RadioIdentico->setGeometry(425, 34, 100, 16);
  if (!variante.botaoNoPainel)
    connect(Word_Search, &QLineEdit::textChanged, this,
            [this](const QString& text) { B_Localiza->setEnabled(!text.isEmpty()); });

  // The grid shows Query through this model, so a grid row number is also the record's position,
  // which valorAtual relies on.
  model_ = new db::QueryModel(Query, this);
  DBGrid1 = new QTableView(this);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setModel(model_);
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid1->setTabKeyNavigation(false);
  QFont bold = DBGrid1->horizontalHeader()->font();
  bold.setBold(true);
  DBGrid1->horizontalHeader()->setFont(bold);
  DBGrid1->horizontalHeader()->setSectionsClickable(true);
  DBGrid1->horizontalHeader()->setHighlightSections(true);
  DBGrid1->verticalHeader()->setDefaultSectionSize(18);
  connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { ui::run(DBGrid1, [&] { DBGrid1TitleClick(column); }); });
  connect(DBGrid1, &QAbstractItemView::doubleClicked, this,
          [this] { ui::run(DBGrid1, [&] { DBGrid1DblClick(DBGrid1); }); });

  // What the pop-up menu shows; the keys themselves are handled by the
  // event filter, so that Enter in the search edit can search instead.
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  Pesquisar1 = PopupMenu1->addAction(variante.botaoNoPainel ? QStringLiteral("&Pesquisar")
                                                            : QStringLiteral("&Localizar"));
  Pesquisar1->setShortcut(Qt::Key_F3);
  PopupMenu1->addSeparator();
  OK1 = PopupMenu1->addAction(QStringLiteral("OK"));
  OK1->setShortcut(Qt::Key_Return);
  Cancela1 = PopupMenu1->addAction(QStringLiteral("Cancela"));
  Cancela1->setShortcut(Qt::Key_Escape);
  connect(Pesquisar1, &QAction::triggered, this,
          ui::guarded(this, [this] { B_LocalizaClick(this); }));
  connect(OK1, &QAction::triggered, this, ui::guarded(this, [this] { B_OKClick(this); }));
  connect(Cancela1, &QAction::triggered, this, ui::guarded(this, [this] { B_CancelaClick(this); }));
  setContextMenuPolicy(Qt::CustomContextMenu);
  DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(DBGrid1)})
    connect(w, &QWidget::customContextMenuRequested, this,
            [this, w](const QPoint& pos) { PopupMenu1->popup(w->mapToGlobal(pos)); });

  // Relies on ToolBarForm having a QVBoxLayout with the stretch as its last item. takeAt hands
  // that item over to the caller, hence the delete.
  auto* top = qobject_cast<QVBoxLayout*>(layout());
  delete top->takeAt(top->count() - 1);  // the band's stretch: the grid fills instead
  top->addWidget(Panel1);
  top->addWidget(DBGrid1, 1);
  resize(variante.cliente);

  previewKeys(this, [this](QObject* watched, QKeyEvent* key) { return teclaPrevia(watched, key); });
}

TF_PesquisaGlobal5::~TF_PesquisaGlobal5() {
  // Query is a member and is destroyed before the child widgets are, so the grid is first cut off
  // from the model that reads it.
  DBGrid1->setModel(nullptr);
}

std::string TF_PesquisaGlobal5::nomeColuna(const QString& nome) {
  std::string quoted = "\"";
  for (char ch : nome.toStdString()) {
    if (ch == '"') quoted += '"';
    quoted += ch;
  }
  return quoted + '"';
}

// The value never enters the SQL text: "Iniciado" with " ab " gives "LIKE :pesquisa_valor" and the
// value ab%. The wildcards are added after trimming, so outer blanks do not become part of the
// pattern.
TF_PesquisaGlobal5::Comparacao TF_PesquisaGlobal5::Predicado(const QString& operador,
                                                             const QString& valor,
                                                             const std::string& parametro) {
  const QString v = valor.trimmed();
  const std::string p = ":" + parametro;
  if (operador == QStringLiteral("Contendo")) return {"LIKE " + p, ("%" + v + "%").toStdString()};
  if (operador == QStringLiteral("Iniciado")) return {"LIKE " + p, (v + "%").toStdString()};
  if (operador == QStringLiteral("Finalizado")) return {"LIKE " + p, ("%" + v).toStdString()};
  static const QStringList comparacoes = {"=", "<", "<=", ">", ">=", "<>"};
  // The operator goes into the SQL as it stands, so only the listed ones pass. An empty text,
  // which is what B_LocalizaClick hands over when no operator is selected, throws here.
  if (!comparacoes.contains(operador)) throw std::invalid_argument("unknown search operator");
  return {operador.toStdString() + " " + p, v.toStdString()};
}

QVariant TF_PesquisaGlobal5::Open(const QString& SQL, int ResultField, int DefaultField,
                                  int DefaultOperator, pgStyle Style, const QString& OrderField) {
  // Closes the query on each way out, by return or exception. The return value is computed first,
  // so valorAtual still reads an open query.
  struct Fecha {
    db::Query& q;
    ~Fecha() { q.close(); }
  } fecha{Query};
  Query.close();
  // Entries 0 to 4 are the wrapper's head, the caller's SQL, the wrapper's tail and the two
  // markers; an ORDER BY follows as entry 5. With the caller's statement as a subquery, its result
  // columns, aliases included, can be named in the outer WHERE.
  std::vector<std::string> linhas = {variante_.cabeca, SQL.toStdString(), variante_.pe, kWhere,
                                     kOrder};
  // A quoted name is case-sensitive in Oracle, so OrderField must be spelled as the result spells
  // it.
  if (!OrderField.isEmpty()) linhas.push_back("ORDER BY " + nomeColuna(OrderField.trimmed()));
  Query.setSql(std::move(linhas));
  // Opened before the panel is set up, because ComboBox1 is filled from the result's field names.
  abreQuery();

  const bool pesquisa = Style == pgWordSearch;
  Panel1->setVisible(pesquisa);
  B_Localiza->setVisible(pesquisa);
  Pesquisar1->setEnabled(pesquisa);
  if (pesquisa) {
    ComboBox1->clear();
    for (const std::string& nome : Query.fieldNames())
      ComboBox1->addItem(QString::fromStdString(nome), QString::fromStdString(nome));
    // Set before ROWID is removed, so DefaultField counts the statement's own columns: for ROWID,
    // CODIGO, NOME a 3 selects NOME, and the box keeps it selected when the ROWID item goes.
    ComboBox1->setCurrentIndex(DefaultField - 1);
    if (variante_.escondeRowid)
      for (int i = ComboBox1->count() - 1; i >= 0; --i)
        if (ComboBox1->itemData(i).toString().toUpper() == QStringLiteral("ROWID"))
          ComboBox1->removeItem(i);
    ComboBox2->setCurrentIndex(DefaultOperator - 1);
  }
  tag_ = pesquisa ? 1 : 0;

  if (exec() != QDialog::Accepted || Query.isEmpty()) return {};
  return db::toVariant(valorAtual(ResultField - 1));
}

db::Value TF_PesquisaGlobal5::valorAtual(int coluna) {
  if (Query.isEmpty()) return {};
  const QModelIndex atual = DBGrid1->currentIndex();
  // The query is moved from its first record by the grid's row number: row 4 is the fifth record.
  // With no current cell the first record counts.
  Query.first();
  Query.moveBy(atual.isValid() ? atual.row() : 0);
  return Query.field(coluna).value();
}

void TF_PesquisaGlobal5::abreQuery() {
  Query.open();
  QueryAfterOpen();
}

void TF_PesquisaGlobal5::QueryAfterOpen() {
  QAbstractItemModel* model = DBGrid1->model();
  for (int i = 0; i < model->columnCount(); ++i)
    DBGrid1->setColumnHidden(i, escondeColuna(QString::fromStdString(Query.field(i).name())));
  if (model->rowCount() > 0) {
    // The current cell goes to the first visible column of row 0, so OK pressed straight after an
    // opening takes the first row. The loop stops at the last column even if that one is hidden.
    int coluna = 0;
    while (coluna < model->columnCount() - 1 && DBGrid1->isColumnHidden(coluna)) ++coluna;
    DBGrid1->setCurrentIndex(model->index(0, coluna));
  }
  ajustaColunas();
}

void TF_PesquisaGlobal5::ajustaColunas() {
  // Each column as wide as its title and texts; when together they are wider
  // than the grid, the widest gives way (to no less than 60 pixels) so the
  // others keep theirs. The last one takes the room left.
  QHeaderView* titulos = DBGrid1->horizontalHeader();
  // The stretch is off while measuring, or the last column would count with its stretched width
  // instead of that of its contents.
  titulos->setStretchLastSection(false);
  DBGrid1->resizeColumnsToContents();
  // Before the first showing the grid has no size yet: the window's width
  // stands for it, and the showing sizes the columns again.
  const int grade = DBGrid1->isVisible() ? DBGrid1->viewport()->width()
                                         : width() - DBGrid1->verticalHeader()->width() - 30;
  int total = 0, larga = -1;
  for (int i = 0; i < titulos->count(); ++i) {
    if (titulos->isSectionHidden(i)) continue;
    total += titulos->sectionSize(i);
    if (larga < 0 || titulos->sectionSize(i) > titulos->sectionSize(larga)) larga = i;
  }
  // With a grid of 400 and columns of 100, 300 and 80 the total is 480, so the widest shrinks by
  // 80 to 220. Of equally wide columns the first gives way.
  if (larga >= 0 && total > grade)
    titulos->resizeSection(larga, std::max(60, titulos->sectionSize(larga) - (total - grade)));
  titulos->setStretchLastSection(true);
}

bool TF_PesquisaGlobal5::escondeColuna(const QString& nome) const {
  return variante_.escondeRowid && nome.toUpper() == QStringLiteral("ROWID");
}

int TF_PesquisaGlobal5::linhaDoMarcador(const char* marcador) const {
  for (std::size_t i = 0; i < Query.sql().count(); ++i)
    if (Query.sql()[i] == marcador) return static_cast<int>(i);
  throw std::logic_error("lookup statement without its marker");
}

void TF_PesquisaGlobal5::B_LocalizaClick(QObject*) {
  if (!podePesquisar()) return;
  reiniciaConsulta();
  Ampulheta busy;
  const int onde = linhaDoMarcador(kWhere);
  const int ordem = linhaDoMarcador(kOrder);
  std::vector<std::string> linhas = Query.sql().lines();
  // Takes out the WHERE marker and any earlier condition, up to the ORDER BY marker, so searches
  // replace one another instead of adding up. After a first search without an extra line the
  // markers stand at 3 and 5, and the next search removes entries 3 and 4. What follows the second
  // marker, the chosen sort, stays.
  linhas.erase(linhas.begin() + onde, linhas.begin() + ordem);

  // The items' data keep the names: the texts shown may be translated.
  const QString coluna = ComboBox1->currentData().toString();
  const QString texto = Word_Search->text();
  std::string expressao = nomeColuna(coluna);
  QString valor = texto;
  if (RadioMaiuscula->isChecked()) {
    expressao = "Upper(" + expressao + ")";
    valor = caixaAscii(texto, true);
  } else if (RadioMinuscula->isChecked()) {
    expressao = "Lower(" + expressao + ")";
    valor = caixaAscii(texto, false);
  }
  const Comparacao comparacao =
      Predicado(variante_.operadores.value(ComboBox2->currentIndex()), valor, kParametro);
  linhas.insert(linhas.begin() + onde, {kWhere, "WHERE " + expressao + " " + comparacao.sql});
  const std::string extra = condicaoExtra();
  // Goes right after the WHERE line and still before the ORDER BY marker, so the next search
  // removes it too.
  if (!extra.empty()) linhas.insert(linhas.begin() + onde + 2, extra);
  Query.setSql(std::move(linhas));
  Query.bindText(kParametro, comparacao.valor);
  abreQuery();

  const int64_t linhasAchadas = Query.recordCount();
  // A single hit is accepted at once where the variant allows it. With two or more the request
  // ends silently and the user picks from the grid.
  if (linhasAchadas == 1 && variante_.escolheLinhaUnica) {
    B_OKClick(this);
  } else if (linhasAchadas >= 2) {
    ui::abortSilently();
  }
}

void TF_PesquisaGlobal5::Localizar1Click(QObject* sender) {
  B_LocalizaClick(sender);
  // A single hit may already have accepted the dialog, which hides it; the focus is then left
  // alone.
  if (isVisible()) DBGrid1->setFocus();
}

void TF_PesquisaGlobal5::DBGrid1TitleClick(int column) {
  Ampulheta busy;
  std::vector<std::string> linhas = Query.sql().lines();
  // Works on a copy of the lines, and the field name is read while the old statement is still in
  // place. Both markers must survive the rewrite, as the next search looks for them.
  ordenaPorCampo(linhas, Query.field(column).name());
  Query.setSql(std::move(linhas));
  abreQuery();
}

void TF_PesquisaGlobal5::B_OKClick(QObject*) {
  accept();
}

void TF_PesquisaGlobal5::B_CancelaClick(QObject*) {
  reject();
}

void TF_PesquisaGlobal5::DBGrid1DblClick(QObject* sender) {
  B_OKClick(sender);
}

void TF_PesquisaGlobal5::FormShow(QObject*) {
  if (tag_ == 1) {
    Word_Search->setFocus();
    Word_Search->selectAll();
  } else {
    DBGrid1->setFocus();
  }
}

void TF_PesquisaGlobal5::showEvent(QShowEvent* event) {
  ToolBarForm::showEvent(event);
  ajustaColunas();
  // FormShow is virtual: in TF_PesquisaGlobal it is also what opens the query, so that dialog has
  // no rows until it is shown.
  ui::run(this, [this] { FormShow(this); });
}

bool TF_PesquisaGlobal5::teclaPrevia(QObject* watched, QKeyEvent* key) {
  // Keys held with Shift, Ctrl or Alt go on to the control. The keypad flag is ignored because the
  // keypad's Enter carries it.
  if (key->modifiers() & ~Qt::KeypadModifier) return false;
  switch (key->key()) {
    case Qt::Key_F3:
      if (Pesquisar1->isEnabled()) ui::run(this, [this] { B_LocalizaClick(this); });
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (watched == Word_Search)
        ui::run(Word_Search, [this] { Localizar1Click(Word_Search); });
      else
        ui::run(this, [this] { B_OKClick(this); });
      return true;
    case Qt::Key_Escape:
      ui::run(this, [this] { B_CancelaClick(this); });
      return true;
    default:
      return false;
  }
}

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget* parent) : TF_PesquisaGlobal5(variante2(), parent) {}

void criaPesquisas(ui::Application& application) {
  // The dialogs are made without a parent and are deleted in liberaPesquisas. A second call before
  // that would overwrite the pointers to live dialogs.
  F_PesquisaGlobal = new TF_PesquisaGlobal();
  application.adopt(F_PesquisaGlobal);
  F_PesquisaGlobal2 = new TF_PesquisaGlobal2();
  application.adopt(F_PesquisaGlobal2);
  F_PesquisaGlobal5 = new TF_PesquisaGlobal5();
  application.adopt(F_PesquisaGlobal5);
  F_PesquisaGlobal5Report = new TF_PesquisaGlobal5Report();
  application.adopt(F_PesquisaGlobal5Report);
}

void liberaPesquisas() {
  delete std::exchange(F_PesquisaGlobal, nullptr);
  delete std::exchange(F_PesquisaGlobal2, nullptr);
  delete std::exchange(F_PesquisaGlobal5, nullptr);
  delete std::exchange(F_PesquisaGlobal5Report, nullptr);
}
