// Stand-in for the company block's window-free half, built only while the
// block's own implementation is not in the tree (see CMakeLists.txt).
#include <QVariant>

#include "db/query.h"
#include "host/routines.h"
#include "lookup/SelecaoEmpresaFilial.h"

namespace selecao {

// Checks the dates, then turns the branch memo, one code per line, into the ids of clause list 1
// and returns the caption that names the chosen branches. A failed check throws ReportCheckFailed;
// the branch checks also name the memo field.
QString ValidaPeriodoFiliais(db::Database& database, Janela janela, const PeriodoFiliais& p) {
  if (!p.dataInicial.isValid() || !p.dataFinal.isValid())
    throw ReportCheckFailed(QStringLiteral("Data Inicial ou Data Final Inválida!"));
  if (p.dataFinal < p.dataInicial)
    throw ReportCheckFailed(QStringLiteral("Data Inicial não pode ser maior que a Data Final!"));
  db::Query q(database);
  // The + 1 makes room for code 0, the head office: with three active branches, four accepted
  // lines mean all of them.
  q.setSql(std::string_view(
      "SELECT COUNT(*) + 1 QTDE FROM ZEFRA_FIS.FILIAL WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA AND "
      "ATIVO = 1"));
  q.bindFloat("CODIGO_EMPRESA", p.empresa);
  q.open();
  const int64_t qtde = q.isEmpty() ? 0 : q.field(0).asInteger();
  const int matriz = EmpresaMatriz(p.empresa);
  if (p.memoFilial.isEmpty())
    throw ReportCheckFailed(QStringLiteral("É necessário informar a filial!"),
                            QStringLiteral("MemoFilial"));
  // Emptied before the loop adds to it, so ids from an earlier call do not widen this selection.
  ExcluiClausulaIn(1);
  QString caption, single;
  int count = 0;
  db::Query id(database);
  // Code 0 gets its row from dual, with id 0, so the head office needs no branch record. TO_NUMBER
  // compares by value: 01 and 1 find the same branch.
  id.setSql(std::string_view(
      "select f.id_filial, f.codigo_filial || '-' || e.razao_social razao_filial from "
      "zefra_fis.filial f join zefra_fis.empresa e on f.codigo_empresa_filial = e.codigo_empresa "
      "where f.codigo_empresa = :codigo_empresa and f.codigo_filial = TO_NUMBER(:codigo_filial) and f.ativo "
      "= 1 union all select 0, '< Matriz >' from dual where TO_NUMBER(:codigo_filial) = 0"));
  for (const QString& line : p.memoFilial.split(QLatin1Char('\n'))) {
    QString l = line;
    // Splitting at the line feed leaves the carriage return of a CRLF memo on the code.
    if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    if (l.trimmed().isEmpty()) continue;
    id.close();
    id.bindText("codigo_filial", l.toStdString());
    id.bindFloat("codigo_empresa", matriz);
    id.open();
    if (id.isEmpty())
      throw ReportCheckFailed(QStringLiteral("Filial (") + l +
                                  QStringLiteral(") não cadastrada para empresa informada!"),
                              QStringLiteral("MemoFilial"));
    InsereClausulaIn(1, QVariant(id.field(0).asFloat()));
    if (!caption.isEmpty()) caption += QStringLiteral(" / ");
    caption += l.trimmed();
    single = QString::fromStdString(id.field(1).asString());
    ++count;
  }
  if (count == qtde)
    caption = janela == Janela::Razao ? QStringLiteral("< Todas >") : QStringLiteral("<Todas>");
  // Has to follow the test for all: with no active branches qtde is 1, so a memo holding just 0 is
  // first captioned as all and then gets its single name here.
  if (count == 1) caption = single;
  return caption;
}

// Reads the numbering of the fiscal year whose dates, both ends included, hold dataFinal. The
// result is filled by position, so both statements must keep the same column order. A null column
// counts as 0, and no matching year gives a default NumeracaoLivro.
NumeracaoLivro Pesquisa_Numero_Livro(db::Database& database, Janela janela, double empresa,
                                     const QDate& dataFinal) {
  db::Query q(database);
  q.setSql(std::string_view(
      janela == Janela::Razao
          ? "SELECT nvl(numero_livro_razao,0) numero_livro, nvl(ultima_pagina_razao,0) "
            "ultima_pagina, nvl(pagina_razao,0) pagina_razao FROM "
            "ZEFRA_FIS.Configuracao_Exercicio C WHERE C.Codigo_Empresa = :empresa AND "
            ":Data_Final BETWEEN C.Data_inicio AND C.Data_final"
          : "SELECT nvl(numero_livro,0) numero_livro, nvl(ultima_pagina,0) ultima_pagina, "
            "nvl(pagina_diario,0) pagina_razao FROM ZEFRA_FIS.Configuracao_Exercicio C WHERE "
            "C.Codigo_Empresa = :empresa AND :Data_Final BETWEEN Data_Inicio AND Data_Final"));
  q.bindFloat("empresa", empresa);
  q.bindDate("Data_Final", db::DateTime{dataFinal.year(), dataFinal.month(), dataFinal.day()});
  q.open();
  if (q.isEmpty()) return {};
  return {q.field(0).asFloat(), q.field(1).asFloat(), q.field(2).asFloat()};
}

double EmpresaInicial(db::Database&, Janela janela) {
  const int atual = EmpresaAtual();
  return janela == Janela::Diario ? atual : EmpresaMatriz(atual);
}

// Lists the default active branch codes in ascending order; coligada may be null when the caller
// does not need the flag.
QStringList FiliaisPadrao(db::Database& database, double empresa, bool* coligada) {
  db::Query q(database);
  q.setSql(std::string_view(
      "SELECT CODIGO_FILIAL FROM (SELECT F.CODIGO_FILIAL, F.COLIGADA FROM ZEFRA_FIS.FILIAL F WHERE "
      "F.CODIGO_EMPRESA_FILIAL = :CODIGO_EMPRESA AND F.PADRAO = 1 AND F.ATIVO = 1 AND F.COLIGADA = "
      "1 UNION SELECT F.CODIGO_FILIAL, 0 FROM ZEFRA_FIS.FILIAL F WHERE F.CODIGO_EMPRESA = "
      ":CODIGO_EMPRESA AND F.PADRAO = 1 AND F.ATIVO = 1 AND F.COLIGADA = 0 UNION SELECT 0, 0 FROM "
      "DUAL) ORDER BY CODIGO_FILIAL"));
  q.bindFloat("CODIGO_EMPRESA", empresa);
  q.open();
  db::Query c(database);
  c.setSql(std::string_view(
      "select 1 from zefra_fis.filial where codigo_empresa_filial = :codigo_empresa and coligada = "
      "1"));
  c.bindFloat("codigo_empresa", empresa);
  c.open();
  const bool afiliada = !c.isEmpty();
  if (coligada) *coligada = afiliada;
  QStringList out;
  // The dual row puts code 0 in the result, and an affiliate drops it: rows 0, 2 and 5 give 2 and
  // 5 for an affiliate, all three otherwise.
  for (q.first(); !q.eof(); q.next()) {
    const int64_t n = q.field(0).asInteger();
    if (!afiliada || n > 0) out << QString::number(n);
  }
  return out;
}

}  // namespace selecao
