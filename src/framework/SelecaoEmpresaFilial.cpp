/*
 * Builds and runs the statements behind the choice of company, period, branches and book number,
 * with a Janela value picking the tag, captions and columns that differ between windows. The main
 * path is ValidaPeriodoFiliais: it checks the dates, looks up the memo's lines one by one, and
 * passes the ids found to GravaListaIn. The chosen branches therefore travel in two forms, as rows
 * of ZEFRA.CLAUSULA_IN under key 1 and as the caption returned. A statement that uses those rows
 * has to run afterwards on the same connection, before the key is written again.
 */
#include "framework/SelecaoEmpresaFilial.h"

#include <algorithm>

#include <string>
#include <vector>

#include "db/database.h"
#include "db/query.h"
#include "session/routines.h"

namespace selecao {

namespace {

// The text goes right after SELECT as an SQL comment, so it changes the statement's text but not
// its result. Callers put their own space after it.
std::string tag(Janela janela) {
  switch (janela) {
    case Janela::Diario:
      return "/*PRG # 8357*/";
    case Janela::Lancamento:
      return "/*PRG # 8375*/";
    case Janela::Razao:
      return "/*8363*/";
  }
  // Reached only by a value outside the three enumerators; the statement then simply has no tag.
  return {};
}

// The journal's branch statements carry a tag of their own.
std::string tagFilial(Janela janela) {
  return janela == Janela::Diario ? "/*4838*/" : tag(janela);
}

db::DateTime dataDb(const QDate& date) {
  return db::DateTime::date(date.year(), date.month(), date.day());
}

// A branch number or company code as the memo and the captions write it.
QString numeroTexto(double value) {
  // Format 'f' with no decimals keeps a large code out of exponent notation: 12345678 gives
  // "12345678", where the default format would give "1.23457e+07".
  return QString::number(value, 'f', 0);
}

}  // namespace

namespace {

// The company columns of a window's statements; the windows print the code
// and name joined differently, and the ledger formats every CNPJ.
std::vector<std::string> colunasEmpresa(Janela janela) {
  // Puts the punctuation into a CNPJ of 14 digits: 12345678000195 becomes 12.345.678/0001-95.
  const std::string formatado =
      "SUBSTR(CGC,1,2)||'.'||SUBSTR(CGC,3,3)||'.'||SUBSTR(CGC,6,3)||'/'||SUBSTR(CGC,9,4)||'-'||"
      "SUBSTR(CGC,13,2)";
  // The list stops after FROM so that callers can append their own WHERE clause. The ledger
  // applies the mask whatever the length, while the other windows print a CGC that is not 14
  // characters long as it is stored.
  return {"SELECT " + tag(janela) + " CODIGO_EMPRESA, RAZAO_SOCIAL,",
          janela == Janela::Diario ? "CODIGO_EMPRESA || ' - ' || RAZAO_SOCIAL EMPRESA,"
                                   : "CODIGO_EMPRESA || '-' || RAZAO_SOCIAL EMPRESA,",
          janela == Janela::Razao ? formatado + " CGC,"
                                  : "DECODE(LENGTH(CGC),14," + formatado + ",CGC) CGC,",
          "INSCRICAO_ESTADUAL", "FROM ZEFRA_FIS.EMPRESA"};
}

}  // namespace

std::vector<std::string> SqlEmpresa(Janela janela) {
  std::vector<std::string> sql = colunasEmpresa(janela);
  // Drops a company registered as a plain branch (COLIGADA = 0) of a different company. If 12 is
  // such a branch of 10, then 12 is not offered; a row in which a company is its own branch
  // excludes nothing. EMPRESAS_PERMITIDAS then narrows the list further.
  sql.insert(sql.end(),
             {"WHERE CODIGO_EMPRESA NOT IN (SELECT CODIGO_EMPRESA_FILIAL FROM ZEFRA_FIS.FILIAL",
              "                             WHERE CODIGO_EMPRESA <> CODIGO_EMPRESA_FILIAL",
              "                               AND COLIGADA = 0)",
              "AND CODIGO_EMPRESA IN (SELECT CODIGO_EMPRESA FROM ZEFRA.EMPRESAS_PERMITIDAS)",
              "ORDER BY RAZAO_SOCIAL"});
  return sql;
}

// Looks the company up by code alone, without the branch and permission filters of SqlEmpresa, so
// finding a row here does not mean the window offers that company. EmpresaOferecida answers that
// question.
EmpresaCabecalho LeEmpresa(db::Database& database, Janela janela, double empresa) {
  db::Query q(database);
  std::vector<std::string> sql = colunasEmpresa(janela);
  sql.push_back("WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA");
  q.setSql(sql);
  q.bindFloat("CODIGO_EMPRESA", empresa);
  q.open();
  EmpresaCabecalho e;
  if (q.isEmpty()) return e;
  const auto texto = [&](const char* campo) {
    return QString::fromStdString(q.fieldByName(campo).asString());
  };
  e.empresa = texto("EMPRESA");
  e.cgc = texto("CGC");
  e.inscricaoEstadual = texto("INSCRICAO_ESTADUAL");
  return e;
}

bool EmpresaOferecida(db::Database& database, Janela janela, double empresa) {
  db::Query q(database);
  q.setSql(SqlEmpresa(janela));
  q.open();
  // Walks the very statement that fills the combo instead of repeating its conditions, so the two
  // answers stay equal when SqlEmpresa changes.
  for (; !q.eof(); q.next())
    if (q.fieldByName("CODIGO_EMPRESA").asFloat() == empresa) return true;
  return false;
}

// The company code is written into the text as digits instead of being bound, so the statement
// returned is complete and the caller has no parameter to fill. The UNION adds the head office as
// row 0 even when the company has no branches.
std::string SqlPesquisaFilial(Janela janela, double empresa) {
  const std::string codigo = numeroTexto(empresa).toStdString();
  return "SELECT " + tag(janela) +
         " * FROM( SELECT F.CODIGO_FILIAL \"Código\", E.RAZAO_SOCIAL \"Razão Social\""
         " FROM ZEFRA_FIS.FILIAL F, ZEFRA_FIS.EMPRESA E"
         " WHERE F.CODIGO_EMPRESA_FILIAL = E.CODIGO_EMPRESA"
         " AND F.CODIGO_EMPRESA = " +
         codigo +
         " AND F.ATIVO = 1 AND F.COLIGADA = 0"
         " UNION SELECT 0, '<Matriz>' FROM DUAL ) ORDER BY \"Código\"";
}

QStringList FiliaisPadrao(db::Database& database, double empresa, bool* coligada) {
  db::Query filial(database);
  // The first SELECT finds the company on the branch side of an affiliation (COLIGADA = 1), the
  // second finds its own plain branches, and the third adds the head office as 0. Sorting by
  // CODIGO_FILIAL puts the lower numbers first.
  filial.setSql(std::vector<std::string>{
      "SELECT F.ID_FILIAL + 1 ID_FILIAL, F.CODIGO_EMPRESA,",
      "       F.CODIGO_EMPRESA_FILIAL, F.CODIGO_FILIAL,",
      "       '('||TO_CHAR(F.CODIGO_FILIAL,'09')||') '||E.RAZAO_SOCIAL RAZAO_SOCIAL",
      "  FROM ZEFRA_FIS.FILIAL F, ZEFRA_FIS.EMPRESA E",
      " WHERE F.CODIGO_EMPRESA_FILIAL = E.CODIGO_EMPRESA",
      "   AND F.CODIGO_EMPRESA_FILIAL = :CODIGO_EMPRESA",
      "   AND F.PADRAO = 1 AND F.ATIVO = 1 AND F.COLIGADA = 1", "UNION",
      "SELECT F.ID_FILIAL + 1 ID_FILIAL, F.CODIGO_EMPRESA,",
      "       F.CODIGO_EMPRESA_FILIAL, F.CODIGO_FILIAL,",
      "       '('||TO_CHAR(F.CODIGO_FILIAL,'09')||') '||E.RAZAO_SOCIAL RAZAO_SOCIAL",
      "  FROM ZEFRA_FIS.FILIAL F, ZEFRA_FIS.EMPRESA E",
      " WHERE F.CODIGO_EMPRESA_FILIAL = E.CODIGO_EMPRESA",
      "   AND F.CODIGO_EMPRESA = :CODIGO_EMPRESA",
      "   AND F.PADRAO = 1 AND F.ATIVO = 1 AND F.COLIGADA = 0", "UNION",
      "SELECT (1),(1),(1),(0), '<Matriz>' FROM DUAL", "ORDER BY CODIGO_FILIAL"});
  filial.bindFloat("CODIGO_EMPRESA", empresa);
  filial.open();

  // Asks about affiliation separately because this test ignores PADRAO and ATIVO: an affiliation
  // that the list above filters out still counts here.
  db::Query afiliacao(database);
  afiliacao.setSql(std::vector<std::string>{"SELECT 1 FROM ZEFRA_FIS.FILIAL",
                                            "WHERE CODIGO_EMPRESA_FILIAL = :CODIGO_EMPRESA",
                                            "AND COLIGADA = 1"});
  afiliacao.bindFloat("CODIGO_EMPRESA", empresa);
  afiliacao.open();
  const bool afiliada = !afiliacao.isEmpty();
  if (coligada) *coligada = afiliada;

  QStringList linhas;
  const db::Field codigo = filial.fieldByName("CODIGO_FILIAL");
  for (filial.first(); !filial.eof(); filial.next())
    if (!afiliada || codigo.asFloat() > 0) linhas.append(numeroTexto(codigo.asFloat()));
  return linhas;
}

double EmpresaInicial(db::Database& database, Janela janela) {
  db::Query atual(database);
  atual.setSql(std::string_view("select ZEFRA.PKG_ZEFRA.Get_Empresa EMPRESA from dual"));
  atual.open();
  const int64_t empresaAtual = atual.field(0).asInteger();
  // The journal presets the current company itself, so the search for a head company below is left
  // to the other two windows.
  if (janela == Janela::Diario) return static_cast<double>(empresaAtual);

  db::Query matriz(database);
  // The first half gives the head company when the current one is a plain branch, the second gives
  // the current company itself if it is registered. ROWNUM = 1 reduces the union to one row, and
  // no row at all gives 0.
  matriz.setSql(std::vector<std::string>{
      "SELECT " + tag(janela) + " CODIGO_EMPRESA FROM (", "SELECT CODIGO_EMPRESA",
      "  FROM ZEFRA_FIS.FILIAL", " WHERE CODIGO_EMPRESA_FILIAL = :CODIGO_EMPRESA",
      "   AND COLIGADA = 0", "UNION ALL", "SELECT CODIGO_EMPRESA", "  FROM ZEFRA_FIS.EMPRESA",
      " WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA", ") WHERE ROWNUM = 1"});
  matriz.bindInteger("CODIGO_EMPRESA", empresaAtual);
  matriz.open();
  return matriz.isEmpty() ? 0 : matriz.field(0).asFloat();
}

QString ValidaPeriodoFiliais(db::Database& database, Janela janela, const PeriodoFiliais& periodo) {
  // Only the journal's blank-date text can equal a date field's text under the
  // module's four-digit-year format; the other windows let a blank date through
  // to the order test, where it counts as the earliest date.
  if (janela == Janela::Diario && (periodo.dataInicial.isNull() || periodo.dataFinal.isNull()))
    throw ReportCheckFailed(QStringLiteral("Data Inicial ou Data Final Inválida!"));
  if (periodo.dataFinal < periodo.dataInicial)
    throw ReportCheckFailed(QStringLiteral("Data Inicial não pode ser maior que a Data Final!"));

  db::Query quantidade(database);
  // The extra 1 stands for the head office, which the memo may list as 0 without a row in FILIAL.
  // Two active branches give 3, the number of lines that earns the caption for all branches.
  quantidade.setSql(std::vector<std::string>{
      "SELECT " + tag(janela) + " COUNT(*) + 1 QTDE", "FROM ZEFRA_FIS.FILIAL",
      "WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA", "AND ATIVO = 1"});
  quantidade.bindFloat("CODIGO_EMPRESA", periodo.empresa);
  quantidade.open();
  const int64_t qtde = quantidade.isEmpty() ? 0 : quantidade.field(0).asInteger();

  const int matriz = EmpresaMatriz(database, periodo.empresa);

  const QString memo = QStringLiteral("MemoFilial");
  if (periodo.memoFilial.isEmpty())
    throw ReportCheckFailed(QStringLiteral("É necessário informar a filial!"), memo);

  // The ids go in as one list once the lines are read; a line that fails
  // leaves the ids before it in the list.
  std::vector<double> ids;

  db::Query id(database);
  // Prepared once and rerun for each line. The second half supplies id 0 for the head office, so a
  // line with 0 is accepted although FILIAL may have no such branch.
  id.setSql(std::vector<std::string>{
      "select " + tagFilial(janela) +
          " f.id_filial, f.codigo_filial || '-' || e.razao_social razao_filial",
      "from zefra_fis.filial f, zefra_fis.empresa e",
      "where f.codigo_empresa_filial = e.codigo_empresa", "and f.codigo_empresa = :codigo_empresa",
      "and f.codigo_filial = :codigo_filial", "and f.ativo = 1", "union all",
      "select 0, '< Matriz >'", "from dual", "where :codigo_filial = 0"});

  QString legenda;
  QString unica;
  int contador = 0;
  QString texto = periodo.memoFilial;
  // Needed because the untrimmed line is what gets bound below: a carriage return left at its end
  // would reach the database as part of the branch number.
  texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const auto gravaAteAqui = [&] { GravaListaIn(database, 1, ids); };
  for (const QString& linha : texto.split(u'\n')) {
    const QString numero = linha.trimmed();
    if (numero.isEmpty()) continue;
    id.close();
    // The line goes to the database as typed: the database decides what is a
    // branch number.
    id.bindText("codigo_filial", linha.toStdString());
    id.bindInteger("codigo_empresa", matriz);
    try {
      id.open();
    } catch (...) {
      // Keeps the promise made above for a statement that fails outright, then passes the
      // database's own error on unchanged.
      gravaAteAqui();
      throw;
    }
    if (id.isEmpty()) {
      gravaAteAqui();
      throw ReportCheckFailed(QStringLiteral("Filial (") + linha +
                                  QStringLiteral(") não cadastrada para empresa informada!"),
                              memo);
    }
    ids.push_back(id.field(0).asFloat());
    if (!legenda.isEmpty()) legenda += QStringLiteral(" / ");
    legenda += numero;
    unica = QString::fromStdString(id.field(1).asString());
    ++contador;
  }
  gravaAteAqui();
  if (contador == qtde)
    legenda = janela == Janela::Razao ? QStringLiteral("< Todas >") : QStringLiteral("<Todas>");
  if (contador == 1) legenda = unica;
  return legenda;
}

// An empty vector is valid: the old rows under the key are deleted, nothing is inserted, and the
// commit leaves the key without numbers.
void GravaListaIn(db::Database& database, int chave, const std::vector<double>& numeros) {
  db::Transaction lista(database, db::Transaction::Kind::Read);
  db::Query exclui(database);
  exclui.setSql(std::string_view("DELETE ZEFRA.CLAUSULA_IN WHERE CHAVE = :Chave"));
  exclui.bindInteger("Chave", chave);
  exclui.execSql();
  // A row per SELECT of one statement (valid on the ERP's server too), up to
  // the batch the connection parameters give the server.
  constexpr std::size_t kLote = 200;
  db::Query insere(database);
  for (std::size_t inicio = 0; inicio < numeros.size(); inicio += kLote) {
    const std::size_t n = std::min(kLote, numeros.size() - inicio);
    // The text depends only on the batch size, so it is rebuilt for the first batch and for a
    // shorter last one. With 450 numbers the batches are 200, 200 and 50: the second reuses the
    // first one's statement and binds new values, the third gets its own.
    if (inicio == 0 || n != kLote) {
      std::string sql = "INSERT INTO ZEFRA.CLAUSULA_IN ( CHAVE , NUMERO )";
      for (std::size_t i = 0; i < n; ++i)
        sql += (i ? "\nUNION ALL SELECT :CHAVE, :D" : "\nSELECT :CHAVE, :D") + std::to_string(i) +
               " FROM DUAL";
      insere.setSql(sql);
      insere.bindInteger("CHAVE", chave);
    }
    for (std::size_t i = 0; i < n; ++i)
      insere.bindFloat("D" + std::to_string(i), numeros[inicio + i]);
    insere.execSql();
  }
  lista.commit();
}

NumeracaoLivro Pesquisa_Numero_Livro(db::Database& database, Janela janela, double empresa,
                                     const QDate& dataFinal) {
  NumeracaoLivro livro;
  // The entries window has no book numbering, so it gets the zeros of a fresh NumeracaoLivro
  // without a query.
  if (janela == Janela::Lancamento) return livro;
  db::Query q(database);
  // Both statements return book number, last page and page limit in that order, because the
  // results are read by position below. The limit carries the alias pagina_razao in both, so the
  // alias does not tell which book it belongs to.
  if (janela == Janela::Diario)
    q.setSql(std::vector<std::string>{
        "SELECT " + tag(janela) +
            " nvl(numero_livro,0) numero_livro, nvl(ultima_pagina,0) ultima_pagina, "
            "nvl(pagina_diario,0) pagina_razao",
        "FROM ZEFRA_FIS.Configuracao_Exercicio C WHERE C.Codigo_Empresa = :Codigo_Empresa",
        "AND :Data_Final BETWEEN Data_Inicio AND Data_Final"});
  else
    q.setSql(std::vector<std::string>{
        "SELECT " + tag(janela) +
            " nvl(numero_livro_razao,0) numero_livro, nvl(ultima_pagina_razao,0) ultima_pagina, "
            "nvl(pagina_razao,0) pagina_razao",
        "FROM ZEFRA_FIS.Configuracao_Exercicio C WHERE C.Codigo_Empresa = :Codigo_Empresa",
        "AND :data BETWEEN C.Data_inicio AND C.Data_final"});
  q.bindFloat("Codigo_Empresa", empresa);
  // Must match the parameter name used in the statement chosen above.
  const char* data = janela == Janela::Diario ? "Data_Final" : "data";
  if (dataFinal.isValid())
    q.bindDate(data, dataDb(dataFinal));
  else
    q.bindNull(data);
  q.open();
  if (q.isEmpty()) return livro;
  livro.numero_livro = q.field(0).asFloat();
  livro.pagina_livro = q.field(1).asFloat();
  livro.pagina_maxima = q.field(2).asFloat();
  return livro;
}

}  // namespace selecao
