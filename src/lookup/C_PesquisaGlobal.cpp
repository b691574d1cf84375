/*
 * Runs a modal pick dialog over a statement the caller has already put in Query, and copies the
 * whole chosen row into Results. Open shows the window, and the showing calls FormShow, which
 * binds the search text and opens the query. A search only rebinds WordSearch and reopens the same
 * statement, while a click on a column title goes through OrdenaPorTitulo, which rewrites the
 * ORDER BY.
 */
#include "lookup/C_PesquisaGlobal.h"

#include <QLabel>

#include <vector>

#include "ui/application.h"
#include "ui/messages.h"

TF_PesquisaGlobal* F_PesquisaGlobal = nullptr;

namespace {

VariantePesquisa varianteParametro() {
  VariantePesquisa v;
  v.botaoNoPainel = true;
  v.escondeRowid = false;
  v.escolheLinhaUnica = false;
  v.cliente = {426, 336};
  return v;
}

}  // namespace

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget* parent)
    : TF_PesquisaGlobal5(varianteParametro(), parent) {
  setObjectName(QStringLiteral("F_PesquisaGlobal"));
  // The column, operator and case controls belong to the other dialogs.
  for (QWidget* w : {static_cast<QWidget*>(ComboBox1), static_cast<QWidget*>(ComboBox2),
                     static_cast<QWidget*>(RadioMaiuscula), static_cast<QWidget*>(RadioMinuscula),
                     static_cast<QWidget*>(RadioIdentico)})
    w->hide();
  // Has to run before the next label is created, or that one would be hidden along with the base
  // dialog's three.
  for (QLabel* label : Panel1->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) label->hide();
  auto* modo = new QLabel(QStringLiteral("Modo de Pesquisa:"), Panel1);
  modo->move(8, 4);
  RadioConteudo = new QRadioButton(QStringLiteral("Conteúdo"), Panel1);
  RadioConteudo->setObjectName(QStringLiteral("RadioConteudo"));
  RadioConteudo->setToolTip(
      QStringLiteral("Considera o conteúdo do campo para executar a pesquisa"));
  RadioConteudo->setGeometry(100, 2, 80, 16);
  // Checking it also clears RadioMaiuscula, since radio buttons with the same parent exclude one
  // another. This dialog's search does not read the case buttons.
  RadioConteudo->setChecked(true);
  RadioIniciado = new QRadioButton(QStringLiteral("Iniciado por"), Panel1);
  RadioIniciado->setObjectName(QStringLiteral("RadioIniciado"));
  RadioIniciado->setToolTip(QStringLiteral("Considera o início do campo para executar a pesquisa"));
  RadioIniciado->setGeometry(180, 2, 90, 16);
  RadioFinalizado = new QRadioButton(QStringLiteral("Finalizado por"), Panel1);
  RadioFinalizado->setObjectName(QStringLiteral("RadioFinalizado"));
  RadioFinalizado->setToolTip(
      QStringLiteral("Considera o final do campo para executar a pesquisa"));
  RadioFinalizado->setGeometry(270, 2, 100, 16);
  Word_Search->setGeometry(8, 24, 320, 21);
  B_Localiza->setGeometry(335, 14, 80, 36);
}

QVariant TF_PesquisaGlobal::Open() {
  Results.clear();
  struct Fecha {
    db::Query& q;
    ~Fecha() { q.close(); }
  } fecha{Query};
  if (exec() != QDialog::Accepted || Query.isEmpty()) return {};
  for (int i = 0; i < Query.fieldCount(); ++i) Results.append(db::toVariant(valorAtual(i)));
  // value() gives an invalid QVariant when ResultField lies outside the columns of the row.
  return Results.value(ResultField - 1);
}

QVariant TF_PesquisaGlobal::GetResults(int numero) const {
  return Results.value(numero - 1);
}

// The typed text goes in upper case with its outer blanks trimmed: " abc " binds ABC%, %ABC or
// %ABC%. An empty text binds wildcards alone, which LIKE matches to any text.
void TF_PesquisaGlobal::defineParametro() {
  const QString texto = caixaAscii(Word_Search->text(), true).trimmed();
  const QString valor = RadioIniciado->isChecked()     ? texto + u'%'
                        : RadioFinalizado->isChecked() ? u'%' + texto
                                                       : u'%' + texto + u'%';
  Query.bindText("WordSearch", valor.toStdString());
}

void TF_PesquisaGlobal::FormShow(QObject*) {
  Pesquisar1->setEnabled(WordSearch);
  Word_Search->clear();
  Panel1->setVisible(WordSearch);
  // Only a statement with the parameter gets a value, as binding an unknown name is an error. The
  // field was cleared above, so the list starts unfiltered.
  if (WordSearch) {
    Word_Search->setFocus();
    defineParametro();
  } else {
    DBGrid1->setFocus();
  }
  Query.close();
  abreQuery();
}

void TF_PesquisaGlobal::B_LocalizaClick(QObject*) {
  Ampulheta busy;
  defineParametro();
  Query.close();
  abreQuery();
}

void TF_PesquisaGlobal::DBGrid1TitleClick(int column) {
  Ampulheta busy;
  // OrdenaPorTitulo has already opened the query, so only the after-open work on the grid is left.
  OrdenaPorTitulo(Query, column);
  QueryAfterOpen();
}

void OrdenaPorTitulo(db::Query& query, int coluna) {
  const std::string nome =
      TF_PesquisaGlobal5::nomeColuna(QString::fromStdString(query.field(coluna).name()));
  const QString texto = QString::fromStdString(query.sql().text());
  const QString minusculo = texto.toLower();
  const qsizetype onde = minusculo.indexOf(QStringLiteral("where"));
  const qsizetype ordem = minusculo.indexOf(QStringLiteral("order by"));
  qsizetype fim = texto.size();
  if (onde >= 0) fim = onde;
  if (ordem >= 0 && ordem < fim) fim = ordem;
  QString condicao;
  // Skips WHERE and one blank, hence 6; ORDER BY and a blank make 9 below. In "SELECT A FROM T
  // WHERE A > 1 ORDER BY A" onde is 16 and ordem 28, so 6 characters from 22 give "A > 1 " before
  // trimming.
  if (onde >= 0) condicao = texto.mid(onde + 6, ordem > onde ? ordem - onde - 6 : -1).trimmed();
  const QString ordemAntiga = ordem >= 0 ? texto.mid(ordem + 9).trimmed() : QString();

  std::string novo = texto.left(fim).toStdString();
  if (!condicao.isEmpty()) novo += " where " + condicao.toStdString();
  const QString quoted = QString::fromStdString(nome);
  if (ordemAntiga != quoted) {
    // The comment written after ASC marks the order for the next click: when it is found for this
    // column the order turns to DESC, otherwise to ASC.
    const bool ascendente = texto.contains(quoted + QStringLiteral(" ASC /* ORDER ASC */"));
    novo += " order by " + nome + (ascendente ? " DESC /* ORDER DESC */" : " ASC /* ORDER ASC */");
  }

  // Bound values stay with the names the new text still has.
  const std::vector<std::string> anterior = query.sql().lines();
  query.setSql(std::string_view(novo));
  try {
    query.open();
  } catch (const std::exception&) {
    ui::error(QStringLiteral("Erro no filtro!"));
    query.setSql(anterior);
    query.open();
    ui::abortSilently();
  }
}
