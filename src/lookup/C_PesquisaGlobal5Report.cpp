/*
 * Runs a modal lookup over the caller's statement and hands back the chosen row or rows as texts.
 * Open() drives it: it reads parametrosPesquisa, sets up the panels, opens Query, runs the dialog
 * and collects the result. Ticks live in field 0 of Query, written by Grade::setData or marca()
 * and read back by Open(), so the grid and the result share one state. Whether pnlAtivo is hidden
 * is the shared switch for the flag filter: the red rows, the extra condition and the check before
 * a search all depend on it.
 */
#include "lookup/C_PesquisaGlobal5Report.h"

#include <QColor>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QVBoxLayout>

#include "ui/application.h"
#include "ui/language.h"
#include "ui/messages.h"

TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report = nullptr;

namespace {

// The caller's statement goes between cabeca and pe and so becomes the derived table T, whose
// columns the outer statement can filter whatever joins or conditions the inner one has. The order
// of the operators matters: Open() selects one by position, so DefaultOperator 3 means index 2,
// "Contendo".
VariantePesquisa varianteReport() {
  VariantePesquisa v;
  v.operadores = {
      QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
      QStringLiteral("="),        QStringLiteral("<"),          QStringLiteral("<="),
      QStringLiteral(">"),        QStringLiteral(">="),         QStringLiteral("<>")};
  v.escondeRowid = false;
  v.cliente = {526, 380};
  v.cabeca = "SELECT T.*  FROM (";
  v.pe = ") T ";
  return v;
}

// The grid's view of the rows: the tick column as a check box (its edits stay
// in the query's memory) and inactive rows in red while the flag filter is on.
class Grade : public QIdentityProxyModel {
 public:
  Grade(TF_PesquisaGlobal5Report* dialog) : QIdentityProxyModel(dialog), d_(dialog) {}

  bool multi() const { return d_->parametrosPesquisa.utilizaMultiplasSelecao; }

  QVariant data(const QModelIndex& index, int role) const override {
    if (multi() && index.column() == 0) {
      const bool ticked =
          QIdentityProxyModel::data(index, Qt::DisplayRole).toString() == QStringLiteral("1");
      if (role == Qt::CheckStateRole) return ticked ? Qt::Checked : Qt::Unchecked;
      // Without this the raw 1 or 0 would be drawn beside the check box.
      if (role == Qt::DisplayRole) return {};
    }
    // isHidden() tells only whether the panel itself was switched off; isVisible() would also be
    // false while the dialog is not on screen.
    if (role == Qt::ForegroundRole && !d_->pnlAtivo->isHidden()) {
      const int coluna = d_->Query.findField(d_->parametrosPesquisa.nomeCampoAtivo.toStdString());
      // A result without the flag column gives -1 and no colour. A value that does not convert to
      // a number counts as 0, so its row turns red like an inactive one.
      if (coluna >= 0 &&
          QIdentityProxyModel::data(this->index(index.row(), coluna), Qt::DisplayRole).toDouble() !=
              1)
        return QColor(Qt::red);
    }
    return QIdentityProxyModel::data(index, role);
  }

  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (multi() && section == 0 && o == Qt::Horizontal && role == Qt::DisplayRole) return QString();
    return QIdentityProxyModel::headerData(section, o, role);
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = QIdentityProxyModel::flags(index);
    if (multi() && index.column() == 0) f |= Qt::ItemIsUserCheckable;
    return f;
  }

  // Accepts only a tick in column 0. The write goes past the source model straight to Query, so
  // the proxy has to emit dataChanged itself for the view to repaint. Query is left standing on
  // the edited row.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (!(multi() && index.column() == 0 && role == Qt::CheckStateRole)) return false;
    d_->Query.first();
    // Grid rows count from 0 in the order of Query: row 3 is three steps past the first record.
    d_->Query.moveBy(index.row());
    d_->Query.field(0).setValue(db::Value(value.toInt() == Qt::Checked ? "1" : "0"));
    emit dataChanged(index, index);
    return true;
  }

 private:
  TF_PesquisaGlobal5Report* d_;
};

}  // namespace

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget* parent)
    : TF_PesquisaGlobal5(varianteReport(), parent) {
  setObjectName(QStringLiteral("F_PesquisaGlobal5Report"));
  grade_ = new Grade(this);
  grade_->setSourceModel(model_);
  DBGrid1->setModel(grade_);

  pnlAtivo = new QWidget(this);
  pnlAtivo->setObjectName(QStringLiteral("pnlAtivo"));
  pnlAtivo->setFixedHeight(22);
  chkAtivos = new QCheckBox(QStringLiteral("Ativos"), pnlAtivo);
  chkAtivos->setObjectName(QStringLiteral("chkAtivos"));
  chkAtivos->setGeometry(8, 2, 70, 17);
  chkAtivos->setChecked(true);
  chkInativos = new QCheckBox(QStringLiteral("Inativos"), pnlAtivo);
  chkInativos->setObjectName(QStringLiteral("chkInativos"));
  chkInativos->setGeometry(80, 2, 80, 17);
  // clicked comes only from the user, not from setChecked(), so FormShow can reset both boxes
  // without starting a search for each.
  for (QCheckBox* box : {chkAtivos, chkInativos})
    connect(box, &QCheckBox::clicked, this, ui::guarded(box, [this] { B_LocalizaClick(this); }));

  pnlMultiplasSelecao = new QWidget(this);
  pnlMultiplasSelecao->setObjectName(QStringLiteral("pnlMultiplasSelecao"));
  pnlMultiplasSelecao->setFixedHeight(26);
  // The number bound to each button is the mode passed to marcaTodos().
  auto botao = [this](const char* nome, const QString& dica, int x, int como) {
    auto* b = new TSpeedButton(pnlMultiplasSelecao);
    b->setObjectName(QString::fromLatin1(nome));
    b->setToolTip(dica);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setGeometry(x, 2, 24, 22);
    b->OnClick = [this, como](QObject*) { marcaTodos(como); };
    return b;
  };
  b_SelecionarTodos = botao("b_SelecionarTodos", QStringLiteral("Selecionar Todos"), 4, 1);
  b_SelecionarTodos->setText(QStringLiteral("+"));
  b_DesmarcarTodos = botao("b_DesmarcarTodos", QStringLiteral("Desmarcar Todos"), 30, 0);
  b_DesmarcarTodos->setText(QStringLiteral("-"));
  b_InverterSelecao = botao("b_InverterSelecao", QStringLiteral("Inverter Seleção"), 56, -1);
  b_InverterSelecao->setText(QStringLiteral("±"));

  // The selected row in white on dark blue, also while the focus is on the
  // search fields.
  QPalette cores = DBGrid1->palette();
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    cores.setColor(g, QPalette::Highlight, QColor(10, 36, 106));
    cores.setColor(g, QPalette::HighlightedText, Qt::white);
  }
  DBGrid1->setPalette(cores);

  auto* top = qobject_cast<QVBoxLayout*>(layout());
  // Puts the flag panel directly above the grid and the tick buttons at the bottom. This needs the
  // base dialog's layout to be a QVBoxLayout that holds DBGrid1 itself.
  top->insertWidget(top->indexOf(DBGrid1), pnlAtivo);
  top->addWidget(pnlMultiplasSelecao);
}

// Earlier ticks stay, so with several rows the result holds them together with the double-clicked
// one.
void TF_PesquisaGlobal5Report::DBGrid1DblClick(QObject* sender) {
  // A double click ticks the row before choosing it.
  if (parametrosPesquisa.utilizaMultiplasSelecao && grade_->rowCount() > 0)
    marca(DBGrid1->currentIndex().row(), 1);
  B_OKClick(sender);
}

// The base widths come first, since the ones set here must win in multi-select mode. The second
// column only grows: 30 becomes 50, while 80 stays.
void TF_PesquisaGlobal5Report::ajustaColunas() {
  TF_PesquisaGlobal5::ajustaColunas();
  if (!parametrosPesquisa.utilizaMultiplasSelecao) return;
  QHeaderView* titulos = DBGrid1->horizontalHeader();
  if (titulos->count() > 0) titulos->resizeSection(0, 41);  // the tick column
  if (titulos->count() > 1 && titulos->sectionSize(1) < 50) titulos->resizeSection(1, 50);
}

// Compares without regard to case. Open() also uses it to keep the flag column out of the
// searchable fields.
bool TF_PesquisaGlobal5Report::escondeColuna(const QString& nome) const {
  return !parametrosPesquisa.nomeCampoAtivo.isEmpty() &&
         nome.toUpper() == parametrosPesquisa.nomeCampoAtivo.toUpper();
}

// The last two lines are bare SQL comments holding the places of the condition and the order, so
// the statement opens unfiltered and in the caller's own order.
void TF_PesquisaGlobal5Report::MontaConsulta() {
  const VariantePesquisa& v = variante();
  Query.close();
  Query.setSql(std::vector<std::string>{v.cabeca, parametrosPesquisa.Sql.toStdString(), v.pe,
                                        "/* Clausula WHERE */", "/* Clausula ORDER BY */"});
  abreQuery();
}

// With both boxes clear condicaoExtra() would add no condition, and the search would bring every
// row instead of none; it is refused here instead.
bool TF_PesquisaGlobal5Report::podePesquisar() {
  if (!pnlAtivo->isHidden() && !chkAtivos->isChecked() && !chkInativos->isChecked()) {
    ui::information(
        ui::tr(QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !")));
    return false;
  }
  return true;
}

void TF_PesquisaGlobal5Report::reiniciaConsulta() {
  MontaConsulta();
}

// Equal boxes mean no filter. With only "Ativos" ticked and the column ATIVO the result is " AND
// ATIVO = 1 ", so it must follow an existing condition. Rows whose flag is NULL match neither 1
// nor 0 and appear only without the filter.
std::string TF_PesquisaGlobal5Report::condicaoExtra() const {
  if (pnlAtivo->isHidden() || chkAtivos->isChecked() == chkInativos->isChecked()) return {};
  // The flag's column is the caller's name, never the user's.
  return " AND " + parametrosPesquisa.nomeCampoAtivo.toStdString() +
         (chkAtivos->isChecked() ? " = 1 " : " = 0 ");
}

// Moves Query to the row before taking its field. Mode -1 turns "1" into "0" and anything else
// into "1"; 1 always ticks, and other modes untick.
void TF_PesquisaGlobal5Report::marca(int linha, int como) {
  Query.first();
  Query.moveBy(linha);
  db::Field sel = Query.field(0);
  const bool marcado = sel.asString() == "1";
  const bool novo = como == 1 || (como == -1 && !marcado);
  sel.setValue(db::Value(novo ? "1" : "0"));
}

void TF_PesquisaGlobal5Report::marcaTodos(int como) {
  const int linhas = grade_->rowCount();
  if (linhas == 0) return;
  for (int r = 0; r < linhas; ++r) marca(r, como);
  // One signal for the whole tick column, after the loop, as marca() reports nothing to the view.
  emit grade_->dataChanged(grade_->index(0, 0), grade_->index(linhas - 1, 0));
}

// Each showing starts again from active rows only, whatever the previous caller left ticked. The
// boxes are set before the search because condicaoExtra() reads them.
void TF_PesquisaGlobal5Report::FormShow(QObject*) {
  Word_Search->setFocus();
  Word_Search->selectAll();
  chkInativos->setChecked(false);
  chkAtivos->setChecked(true);
  B_LocalizaClick(this);
}

std::unique_ptr<QStringList> TF_PesquisaGlobal5Report::Open() {
  // Declared outside the try block so that its destructor runs on every way out: OK, cancel or an
  // exception. The list is filled before Query closes.
  struct Limpa {
    TF_PesquisaGlobal5Report* d;
    ~Limpa() {
      d->Query.close();
      d->LimpaParametros();
    }
  } limpa{this};
  try {
    TParametrosPesquisa& p = parametrosPesquisa;
    const bool multi = p.utilizaMultiplasSelecao;
    pnlMultiplasSelecao->setVisible(multi);
    // A caller that names no flag column still gets the filter when its SQL mentions ATIVO in any
    // case.
    if (p.nomeCampoAtivo.isEmpty() && p.Sql.toUpper().contains(QStringLiteral("ATIVO")))
      p.nomeCampoAtivo = QStringLiteral("ATIVO");
    pnlAtivo->setVisible(!p.nomeCampoAtivo.isEmpty());
    // Hiding the boxes does not switch the filter off: the panel stays visible, and FormShow ticks
    // "Ativos", so such a caller sees active rows only.
    chkAtivos->setVisible(!p.EscondeCheckAtivoInativo);
    chkInativos->setVisible(!p.EscondeCheckAtivoInativo);
    // Has to come before the field list below, which reads the names from the opened Query.
    MontaConsulta();
    Panel1->show();
    B_Localiza->show();
    Pesquisar1->setEnabled(true);

    ComboBox1->clear();
    for (const std::string& nome : Query.fieldNames()) {
      const QString coluna = QString::fromStdString(nome);
      if (!escondeColuna(coluna) && !(multi && coluna.toUpper() == QStringLiteral("SEL")))
        ComboBox1->addItem(coluna, coluna);
    }
    ajustaColunas();
    // DefaultField counts from 1 over the names listed in the combo, not over the columns of
    // Query. With SEL in front and left out, 2 selects index 1, which is the third column when no
    // other is hidden before it.
    ComboBox1->setCurrentIndex(p.DefaultField - 1);
    ComboBox2->setCurrentIndex(p.DefaultOperator - 1);

    if (exec() != QDialog::Accepted) return nullptr;
    auto lista = std::make_unique<QStringList>();
    const int linhas = grade_->rowCount();
    // Several rows with none ticked give an empty list, not null. A single row needs no tick: it
    // goes to the branch below and returns all its columns, SEL included. No rows also give an
    // empty list.
    if (multi && linhas > 1) {
      for (Query.first(); !Query.eof(); Query.next())
        if (Query.field(0).asString() == "1")
          lista->append(QString::fromStdString(Query.field(p.ResultField).asString()));
    } else if (linhas > 0) {
      for (int i = 0; i < Query.fieldCount(); ++i)
        lista->append(QString::fromStdString(valorAtual(i).toString()));
    }
    return lista;
  } catch (const ui::SilentAbort&) {
    // The search's own quiet end: nothing chosen. Anything else (a rejected
    // statement) reaches the error window; the guard above resets the
    // parameters either way.
    return nullptr;
  }
}
