// The module's statements, in the ERP's own dialect, run through the
// database layer against a generated sample: every table, column and stored
// function they name must exist and answer as the windows expect.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/cursor.h"
#include "db/database.h"
#include "db/error.h"
#include "db/query.h"
#include "erpdb/server.h"
#include "fixture.h"

namespace erpdb::test {
namespace {

using Params = std::vector<std::pair<std::string, db::Value>>;

db::Value date(int y, int m, int d) {
  return db::Value(db::DateTime::date(y, m, d));
}

// gtest makes a new object for each test, so database_ and query_ start afresh, while the sample
// and its backend are shared by the whole suite. Tests that need an in-list therefore clear its
// key first and do not rely on what an earlier test left.
class Statements : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sample_ = new Connection(generatedDatabase(8000, 5));
    // The backend works on the sample's connection, so the sample has to exist first and, on the
    // way down, has to go last.
    backend_ = new testing_backend::Backend(sample_->get());
  }
  static void TearDownTestSuite() {
    delete backend_;
    backend_ = nullptr;
    delete sample_;
    sample_ = nullptr;
  }
  void SetUp() override { backend_->attach(database_); }
  // Runs before the members of the test object are destroyed, so database_ is still there to be
  // detached from the shared backend.
  void TearDown() override { backend_->detach(database_); }

  // Opens the statement and returns the query for reading.
  db::Query& open(const std::string& sql, const Params& params = {}) {
    // Assigning the new query destroys the one before it, so a reference returned by an earlier
    // open is dead after the next one. Tests copy out what they still need before they open again.
    query_ = std::make_unique<db::Query>(database_);
    query_->setSql(sql);
    // A name is bound once, without its colon, however often the statement uses it.
    for (const auto& [name, value] : params) query_->bind(name, value);
    query_->open();
    return *query_;
  }
  // For blocks and changes that return no rows. It has its own query, so a reference returned by
  // open stays valid across it.
  void execute(const std::string& sql, const Params& params = {}) {
    db::Query q(database_);
    q.setSql(sql);
    for (const auto& [name, value] : params) q.bind(name, value);
    q.execSql();
  }

  static Connection* sample_;
  static testing_backend::Backend* backend_;
  // Declared before query_, and so destroyed after it: the query refers to this database.
  db::Database database_;
  std::unique_ptr<db::Query> query_;
};

Connection* Statements::sample_ = nullptr;
testing_backend::Backend* Statements::backend_ = nullptr;

TEST_F(Statements, SessionRoutines) {
  execute("BEGIN ZEFRA.SET_NLS_PARAMETERS; END;");
  execute("BEGIN ZEFRA.PKG_ZEFRA.SET_EMPRESA(:empresa); END;", {{"empresa", db::Value(10.0)}});
  // The function is called without parentheses, as Oracle allows, and its name is written in mixed
  // case.
  EXPECT_EQ(open("select ZEFRA.PKG_ZEFRA.Get_Empresa EMPRESA from dual")
                .fieldByName("EMPRESA")
                .asInteger(),
            10);
  // Company 10 is still set from the block above, so the same function can choose the row in the
  // condition.
  auto& logo = open(
      "SELECT LOGOTIPO FROM ZEFRA_FIS.EMPRESA\n WHERE CODIGO_EMPRESA = "
      "ZEFRA.PKG_ZEFRA.GET_EMPRESA");
  ASSERT_FALSE(logo.isEmpty());
  // BM are the first two bytes of a Windows bitmap, so this shows that the blob arrives as raw
  // bytes from its very start.
  EXPECT_EQ(logo.field(0).asBlob().bytes.substr(0, 2), "BM");
  // This name has an accented letter, so the comparison also checks that text keeps its encoding
  // on the way through the layer.
  EXPECT_EQ(open("select RAZAO_SOCIAL NOME from ZEFRA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa",
                 {{"empresa", db::Value(20.0)}})
                .fieldByName("NOME")
                .asString(),
            "Agropecuária Vale do Sol Ltda");
  // The session value takes the place of the clock, which gives SYSDATE a fixed answer to compare
  // with.
  backend_->setSession("SYSDATE", "2025-05-06 07:08:09");
  EXPECT_EQ(open("SELECT SYSDATE \"Data\" FROM DUAL").fieldByName("Data").asDateTime().iso(),
            "2025-05-06 07:08:09");
  // Takes the fixed time away again, since the backend is shared with the other tests.
  backend_->setSession("SYSDATE", std::nullopt);
}

// As in Oracle, a read that fails inside a transaction leaves it usable,
// so that the caller may handle the error and read on (the ledger reads
// another way when a classification is no number).
TEST_F(Statements, AFailedReadLeavesTheTransactionUsable) {
  // The transaction stays open across the failing read and everything after it. Some databases
  // refuse all further statements once one has failed, and that is what must not happen here.
  db::Transaction snapshot(database_, db::Transaction::Kind::Read);
  db::Query bad(database_);
  // A classification with several dots, such as 1.01.01, is no number, so the conversion fails on
  // the data and not while the statement is parsed.
  bad.setSql("SELECT TO_NUMBER(CLASSIFICACAO) N FROM ZEFRA_FIS.CONTA_CONTABIL ORDER BY 1");
  db::Cursor c(bad);
  // The error may come on opening or while fetching, depending on when the rows are converted, so
  // the whole loop stands inside the check.
  EXPECT_THROW(
      {
        for (c.open(); !c.eof(); c.next()) {
        }
      },
      db::Error);
  // The failed cursor is closed before the transaction is used again.
  c.close();
  EXPECT_GT(open("SELECT COUNT(*) N FROM ZEFRA_FIS.EMPRESA").field(0).asInteger(), 0);
  // The line above read through a plain query; this reads through a cursor, the same way as the
  // read that failed.
  db::Query good(database_);
  good.setSql("SELECT CODIGO_EMPRESA FROM ZEFRA_FIS.EMPRESA ORDER BY 1");
  db::Cursor g(good);
  g.open();
  EXPECT_FALSE(g.eof());
  g.close();
  // The commit has to succeed too, which it could not if the failed read had ended the
  // transaction.
  EXPECT_NO_THROW(snapshot.commit());
}

TEST_F(Statements, HeadCompanyOfABranchOfItselfOrNone) {
  // The first half finds the head of a company that is listed as a branch, the second the company
  // itself, and rownum = 1 keeps the first row found. A company in both halves therefore gets its
  // head as long as the halves are read in their order.
  const std::string sql =
      "select codigo_empresa from (\nselect codigo_empresa\nfrom zefra_fis.filial\n"
      "where codigo_empresa_filial = :codigo_empresa\nunion all\nselect codigo_empresa\n"
      "from zefra_fis.empresa\nwhere codigo_empresa = :codigo_empresa\n) where rownum = 1";
  // Companies 2 and 10 are listed under company 1 and give 1, while 20 is under no other company
  // and gives itself.
  for (auto [company, head] : {std::pair{2.0, 1}, {1.0, 1}, {10.0, 1}, {20.0, 20}}) {
    auto& q = open(sql, {{"codigo_empresa", db::Value(company)}});
    EXPECT_EQ(q.fieldByName("codigo_empresa").asInteger(), head) << company;
  }
  // Neither half knows company 99, so there is no row at all, not a row with a null.
  EXPECT_TRUE(open(sql, {{"codigo_empresa", db::Value(99.0)}}).isEmpty());
}

TEST_F(Statements, InListAndSessionParameterRows) {
  // The numbers arrive with the session's decimal comma, which the server
  // reads as Oracle does: only once the session says so.
  execute("BEGIN ZEFRA.SET_NLS_PARAMETERS; END;");
  // Oracle allows DELETE without FROM. Rows left under key 1 would disturb the order and the
  // values read below.
  execute("DELETE ZEFRA.CLAUSULA_IN WHERE CHAVE = :Chave", {{"Chave", db::Value(int64_t{1})}});
  // The common head of two inserts; each adds its own column, so one row has a number without a
  // date and the other a date without a number.
  const std::string insert = "INSERT INTO ZEFRA.CLAUSULA_IN ( CHAVE , \n";
  // The value is bound as text and has to arrive as the number 2.5.
  execute(insert + "NUMERO ) \nVALUES ( :CHAVE , :DADOS )",
          {{"CHAVE", db::Value(int64_t{1})}, {"DADOS", db::Value("2,5")}});
  execute(insert + "DATA )\nVALUES ( :CHAVE , :DADOS )",
          {{"CHAVE", db::Value(int64_t{1})}, {"DADOS", db::Value("05/03/2025")}});
  // As in Oracle, the row without a date sorts last.
  auto& q = open("SELECT NUMERO, DATA FROM ZEFRA.CLAUSULA_IN WHERE CHAVE = 1 ORDER BY DATA");
  // The date was bound as text too, yet the column is read back as a date-time field.
  EXPECT_EQ(q.fieldByName("DATA").type(), db::FieldType::DateTime);
  EXPECT_EQ(q.fieldByName("DATA").asDateTime().iso(), "2025-03-05");
  // Moves on to the row without a date, which is the one that holds the number.
  q.next();
  EXPECT_EQ(q.fieldByName("NUMERO").asFloat(), 2.5);

  // This row is inserted first but has the higher n_value, so the ordered read below must give the
  // LANGUAGE row first. In LIKE the asterisks stand for themselves and the percent sign alone is a
  // wildcard.
  execute(
      "INSERT INTO zefra.zefra_session (name, c_value, n_value) VALUES ('*BDE*DEFAULT COMPANY', "
      "'15', 2)");
  execute(
      "INSERT INTO zefra.zefra_session (name, c_value, n_value) VALUES ('*BDE*LANGUAGE', '2', 1)");
  auto& s = open("select * from zefra.zefra_session where name like '*BDE*%' order by n_value");
  EXPECT_EQ(s.recordCount(), 2);
  EXPECT_EQ(s.fieldByName("name").asString(), "*BDE*LANGUAGE");
  execute("delete zefra.zefra_session where name like '*BDE*%'");
  // Without a condition, this also shows that the table held no rows besides the two deleted.
  EXPECT_TRUE(open("select * from zefra.zefra_session").isEmpty());
}

TEST_F(Statements, CompanyBranchAndBookNumberBlock) {
  // The first subquery drops companies that are plain branches of another one. An affiliate such
  // as 10 has COLIGADA = 1 and stays, and a company entered as its own branch stays because of the
  // <> test. The second subquery limits the list to the companies the user may see.
  auto& companies = open(R"sql(SELECT /*8363*/ CODIGO_EMPRESA, RAZAO_SOCIAL,
 CODIGO_EMPRESA || '-' || RAZAO_SOCIAL EMPRESA,
 SUBSTR(CGC,1,2)||'.'||SUBSTR(CGC,3,3)||'.'||SUBSTR(CGC,6,3)||'/'||SUBSTR(CGC,9,4)||'-'||SUBSTR(CGC,13,2) CGC,
 INSCRICAO_ESTADUAL
FROM ZEFRA_FIS.EMPRESA
WHERE CODIGO_EMPRESA NOT IN (SELECT CODIGO_EMPRESA_FILIAL FROM ZEFRA_FIS.FILIAL
                              WHERE CODIGO_EMPRESA <> CODIGO_EMPRESA_FILIAL AND COLIGADA = 0)
  AND CODIGO_EMPRESA IN (SELECT CODIGO_EMPRESA FROM ZEFRA.EMPRESAS_PERMITIDAS)
ORDER BY RAZAO_SOCIAL)sql");
  std::vector<int64_t> codes;
  // The codes are copied out because the next open destroys this query.
  for (companies.first(); !companies.eof(); companies.next())
    codes.push_back(companies.fieldByName("CODIGO_EMPRESA").asInteger());
  // The order is that of the company names, so the codes are not ascending.
  EXPECT_EQ(codes, (std::vector<int64_t>{20, 1, 10}));

  // The first part gives an affiliate its own entry in the group, the second the plain branches of
  // a head company, the third a fixed row for the head office. Ids are shifted by one, which
  // leaves 1 for the head office: branch id 2 is listed as 3. ORDER BY 4 sorts by the branch
  // number, so the head office with 0 comes first.
  const std::string branches = R"sql(SELECT /*8363*/ F.ID_FILIAL + 1 ID_FILIAL, F.CODIGO_EMPRESA,
  F.CODIGO_EMPRESA_FILIAL, F.CODIGO_FILIAL,
  '('||TO_CHAR(F.CODIGO_FILIAL,'09')||') '||E.RAZAO_SOCIAL RAZAO_SOCIAL
 FROM ZEFRA_FIS.FILIAL F, ZEFRA_FIS.EMPRESA E
 WHERE F.CODIGO_EMPRESA_FILIAL = E.CODIGO_EMPRESA AND F.CODIGO_EMPRESA_FILIAL = :CODIGO_EMPRESA
   AND F.PADRAO = 1 AND F.ATIVO = 1 AND F.COLIGADA = 1
UNION
SELECT F.ID_FILIAL + 1, F.CODIGO_EMPRESA, F.CODIGO_EMPRESA_FILIAL, F.CODIGO_FILIAL,
  '('||TO_CHAR(F.CODIGO_FILIAL,'09')||') '||E.RAZAO_SOCIAL
 FROM ZEFRA_FIS.FILIAL F, ZEFRA_FIS.EMPRESA E
 WHERE F.CODIGO_EMPRESA_FILIAL = E.CODIGO_EMPRESA AND F.CODIGO_EMPRESA = :CODIGO_EMPRESA
   AND F.PADRAO = 1 AND F.ATIVO = 1 AND F.COLIGADA = 0
UNION
SELECT (1),(1),(1),(0), '<Matriz>' FROM DUAL
ORDER BY 4)sql";
  // Joins the branch numbers with a blank after each, so the expected texts end in a blank.
  auto list = [&](double company) {
    std::string s;
    auto& q = open(branches, {{"CODIGO_EMPRESA", db::Value(company)}});
    for (q.first(); !q.eof(); q.next()) s += q.fieldByName("CODIGO_FILIAL").asString() + " ";
    return s;
  };
  EXPECT_EQ(list(1), "0 1 2 3 ");  // the inactive branch 4 is left out
  EXPECT_EQ(list(10), "0 5 ");     // the affiliate's own number in the group
  // Company 20 has no branch rows that qualify, which leaves the fixed row alone.
  EXPECT_EQ(list(20), "0 ");

  // Here the id is not shifted. The head office has no row in FILIAL, so the second half supplies
  // one with id 0, and does so just when the number asked for is 0.
  const std::string id =
      R"sql(select /*8363*/ f.id_filial, f.codigo_filial || '-' || e.razao_social razao_filial
from zefra_fis.filial f, zefra_fis.empresa e
where f.codigo_empresa_filial = e.codigo_empresa
and f.codigo_empresa = :codigo_empresa
and f.codigo_filial = :codigo_filial and f.ativo = 1
union all
select 0, '< Matriz >' from dual where :codigo_filial = 0)sql";
  // The branch number is bound as text here and as a number in the next check; both have to match
  // the numeric column.
  EXPECT_EQ(open(id, {{"codigo_empresa", db::Value(1.0)}, {"codigo_filial", db::Value("2")}})
                .fieldByName("id_filial")
                .asInteger(),
            2);
  EXPECT_EQ(open(id, {{"codigo_empresa", db::Value(1.0)}, {"codigo_filial", db::Value(0.0)}})
                .fieldByName("razao_filial")
                .asString(),
            "< Matriz >");
  // Branch 4 exists but is inactive, so the condition on ativo leaves nothing.
  EXPECT_TRUE(
      open(id, {{"codigo_empresa", db::Value(1.0)}, {"codigo_filial", db::Value("4")}}).isEmpty());
  // Unlike the branch list, this count has no condition on COLIGADA, so the affiliate is included:
  // branches 1, 2, 3 and 5 make 4, and one more for the head office gives 5.
  EXPECT_EQ(open("SELECT /*8363*/ COUNT(*) + 1 QTDE FROM ZEFRA_FIS.FILIAL\nWHERE CODIGO_EMPRESA = "
                 ":CODIGO_EMPRESA\nAND ATIVO = 1",
                 {{"CODIGO_EMPRESA", db::Value(1.0)}})
                .fieldByName("QTDE")
                .asInteger(),
            5);

  // The parameter :Data_Final has the same name as a column, and the colon alone tells them apart.
  // The date picks the accounting year whose period contains it.
  auto& book = open(
      "SELECT nvl(numero_livro,0) numero_livro, nvl(ultima_pagina,0) ultima_pagina, "
      "nvl(pagina_diario,0) pagina_razao FROM ZEFRA_FIS.Configuracao_Exercicio C WHERE "
      "C.Codigo_Empresa = :empresa AND :Data_Final BETWEEN Data_Inicio AND Data_Final",
      {{"empresa", db::Value(1.0)}, {"Data_Final", date(2025, 6, 30)}});
  EXPECT_EQ(book.fieldByName("ultima_pagina").asInteger(), 120);
  // BETWEEN includes both ends, so the last day of the year still finds the row that 30 June
  // found.
  execute(
      "UPDATE ZEFRA_FIS.Configuracao_Exercicio\nSET ultima_pagina = :pagina,\nnumero_livro = "
      ":livro\nWHERE Codigo_Empresa = :empresa\nAND :Data_Final BETWEEN Data_Inicio AND Data_Final",
      {{"pagina", db::Value(130.0)},
       {"livro", db::Value(3.0)},
       {"empresa", db::Value(1.0)},
       {"Data_Final", date(2025, 12, 31)}});
  // The ledger has its own book and page columns in the same row. The update has just set
  // numero_livro to 3, so the 2 expected here shows that numero_livro_razao was read and was left
  // alone.
  auto& ledgerBook = open(
      "SELECT nvl(numero_livro_razao,0) numero_livro, nvl(ultima_pagina_razao,0) ultima_pagina, "
      "nvl(pagina_razao,0) pagina_razao FROM ZEFRA_FIS.Configuracao_Exercicio C WHERE "
      "C.Codigo_Empresa = :empresa AND :data BETWEEN C.Data_inicio AND C.Data_final",
      {{"empresa", db::Value(1.0)}, {"data", date(2025, 6, 30)}});
  EXPECT_EQ(ledgerBook.fieldByName("numero_livro").asInteger(), 2);
  // Reads the year's row by its first day, given as an ISO text, to see that the new page number
  // was stored.
  EXPECT_EQ(
      open("SELECT ULTIMA_PAGINA FROM ZEFRA_FIS.CONFIGURACAO_EXERCICIO WHERE CODIGO_EMPRESA = 1 "
           "AND DATA_INICIO = '2025-01-01'")
          .field(0)
          .asInteger(),
      130);
}

// The lookup statements of the ledger window: each must return rows.
TEST_F(Statements, LedgerLookups) {
  // Between them these use quoted aliases with accents, decode, TO_CHAR with a mask, a stored
  // function in a condition and unions with DUAL. Company 10 and cost object 213 are written into
  // the text, so the sample has to contain them. The account lookup also accepts accounts of the
  // company that has 10 as its branch.
  const char* const lookups[] = {
      "SELECT /*8363*/ exibir_atributos_objeto_custo, nome_atributo_um_obj_custo, "
      "nome_atributo_dois_obj_custo, nome_atributo_tres_obj_custo FROM zefra.config_zefra ",
      "SELECT CONTA \"Conta\", CLASSIFICACAO \"Classificação\", DESCRICAO \"Descrição\" FROM "
      "ZEFRA_FIS.CONTA_CONTABIL WHERE "
      "ZEFRA_FIS.PKG_CONTA_CONTABIL.POSSUI_FILHOS(CODIGO_CONTA_CONTABIL) = 0 "
      "AND (CODIGO_EMPRESA = 10 OR CODIGO_EMPRESA IN (select codigo_empresa from zefra_fis.filial "
      "where codigo_empresa_filial = 10)) ORDER BY CONTA",
      "SELECT descricao \"Descrição\", codigo_objeto_custo \"Código\" FROM ZEFRA_GER.Objeto_Custo "
      "WHERE Ativo = 1 ORDER BY codigo_objeto_custo",
      "SELECT descricao \"Descrição\", codigo_objeto_custo \"Código\", decode(Ativo,1,'Sim','Não') "
      "\"Ativo\" FROM ZEFRA_GER.Objeto_Custo ORDER BY codigo_objeto_custo",
      "SELECT NUMERO_CONTA \"Código\", NOME \"Descrição\" FROM ZEFRA_FIN.CONTA_CORRENTE ORDER BY "
      "NUMERO_CONTA",
      "SELECT CODIGO_CLIENTE \"Código\", RAZAO_SOCIAL \"Descrição\" FROM ZEFRA_FIN.CLIENTE ORDER "
      "BY CODIGO_CLIENTE",
      "SELECT CODIGO_FORNECEDOR \"Código\", RAZAO_SOCIAL \"Descrição\" FROM ZEFRA_MAT.FORNECEDOR "
      "ORDER BY CODIGO_FORNECEDOR",
      "SELECT codigo_atributo_um_objeto \"Código\", descricao \"Descrição\" FROM "
      "zefra_ger.atributo_um_objeto_custo UNION SELECT 0, '<Todos>' FROM DUAL ORDER BY 2",
      "SELECT codigo_atributo_dois_objeto, descricao FROM zefra_ger.atributo_dois_objeto_custo",
      "SELECT codigo_atributo_tres_objeto, descricao FROM zefra_ger.atributo_tres_objeto_custo",
      "SELECT /*8363*/ ativo from ZEFRA_ger.objeto_custo where codigo_objeto_custo = 213 ",
      "SELECT /*PRG # 8375*/ DISTINCT USUARIO_CRIACAO FROM ZEFRA_FIS.LANCAMENTO_CONTABIL",
      "SELECT '(' || TO_CHAR(ID_ORIGEM,'00') ||')' || ' ' || DESCRICAO DESCRICAO, ID_ORIGEM ORIGEM "
      "FROM ZEFRA_FIS.ORIGEM ORDER BY ID_ORIGEM",
  };
  // The statement is printed on failure, since the loop alone would not tell which lookup came
  // back empty.
  for (const char* sql : lookups) EXPECT_FALSE(open(sql).isEmpty()) << sql;
}

// The ledger's item statement (account espécie), its opening balance and
// counterpart statements, with every block of conditions.
TEST_F(Statements, LedgerQueries) {
  // Key 1 holds the branches to include, and the statements below read it through a subquery and
  // not as parameters.
  execute("DELETE ZEFRA.CLAUSULA_IN WHERE CHAVE = 1");
  // 0 stands for items without a branch, which NVL(I.ID_FILIAL,0) turns into 0; without it they
  // would match no entry in the list.
  for (const char* id : {"0", "1", "2", "3"})
    execute("INSERT INTO ZEFRA.CLAUSULA_IN ( CHAVE , NUMERO ) VALUES ( 1 , :DADOS )",
            {{"DADOS", db::Value(id)}});
  execute("BEGIN\nZEFRA_FIS.PKG_RAZAO_CONTABIL.SET_SALDO_ATUAL(0, 0);\nEND;");
  // The innermost select joins items to their entries, accounts and cost objects. The next one
  // picks the attribute to group by and, when DESCONSIDERA_CONTRA is set, drops items without a
  // counterpart. The outer one adds the balances: MOVIMENTO is positive for a debit and negative
  // for a credit, so a debit of 100 followed by a credit of 30 runs 100, 70. QUEBRA pads the
  // account with zeros, so that account 9 sorts before account 11 as text.
  const std::string items = R"sql(
SELECT x.*,
  SUM(x.movimento) over(partition by x.QUEBRA,x.atributo order by x.QUEBRA, x.atributo, x.DATA, x.SEQUENCIAL_DIA rows unbounded preceding) SALDO_QUEBRA,
  SUM(x.movimento) over(partition by x.QUEBRA order by x.QUEBRA rows unbounded preceding) SALDO
FROM (
SELECT  V.*, CASE WHEN :atributo1 = 1 THEN atributo1 WHEN :atributo2 = 1 THEN atributo2
                  WHEN :atributo3 = 1 THEN atributo3 ELSE ' ' END atributo, TRIM(USER) USUARIO
FROM (
SELECT /*8363*/ L.ID_LANCAMENTO_CONTABIL, F.CODIGO_FILIAL, L.DATA, L.ORIGEM, L.SEQUENCIAL_DIA,
  I.ID_ITEM_LANCAMENTO, C.CONTA,
  SUBSTR(ZEFRA_FIS.PKG_LANCAMENTO_CONTABIL.CONTRA_PARTIDA(I.Id_Lancamento_Contabil, I.Id_Item_Lancamento), 1, 100) CONTRA_PARTIDA,
  SUBSTR(ZEFRA_FIS.PKG_LANCAMENTO_CONTABIL.contra_partida_obj_custo(I.Id_Lancamento_Contabil, I.Id_Item_Lancamento), 1, 100) OBJ_CUSTO_CONTRA_PARTIDA,
  I.CODIGO_OBJETO_CUSTO, I.CODIGO_ANALITICO,
  SUBSTR(TRIM(TRIM( REPLACE( REPLACE(H.DESCRICAO,CHR(10),'') ,CHR(13),'') ) || ' ' ||
    TRIM( REPLACE( REPLACE(L.DOCUMENTO,CHR(10),'') ,CHR(13),'') ) || ' ' ||
    TRIM( REPLACE( REPLACE(L.COMPLEMENTO,CHR(10),'') ,CHR(13),'') ) || ' - ' ||
    TRIM( REPLACE( REPLACE(I.COMPLEMENTO,CHR(10),'') ,CHR(13),'') )), 1, 255) HISTORICO,
  L.DOCUMENTO, I.VALOR, I.TIPO, DECODE(I.TIPO,'C',I.VALOR) CREDITO, DECODE(I.TIPO,'D',I.VALOR) DEBITO,
  ( DECODE(I.TIPO,'D',I.VALOR,0) - DECODE(I.TIPO,'C',I.VALOR,0) ) MOVIMENTO,
  DECODE(I.ORIGEM_ANALITICA, '.', NULL, I.ORIGEM_ANALITICA || ' - ' || I.CODIGO_ANALITICO) ANALITICO,
  to_char(C.CONTA,'000000000') QUEBRA, C.CONTA||' - '||C.DESCRICAO DESCRICAO_QUEBRA,
  A1OC.CODIGO_ATRIBUTO_UM_OBJETO, A1OC.DESCRICAO DESCRICAO_ATRIBUTO1,
  A2OC.CODIGO_ATRIBUTO_DOIS_OBJETO, A2OC.DESCRICAO DESCRICAO_ATRIBUTO2,
  A3OC.CODIGO_ATRIBUTO_TRES_OBJETO, A3OC.DESCRICAO DESCRICAO_ATRIBUTO3,
  A1OC.CODIGO_ATRIBUTO_UM_OBJETO||' - '||A1OC.DESCRICAO ATRIBUTO1,
  A2OC.CODIGO_ATRIBUTO_DOIS_OBJETO||' - '||A2OC.DESCRICAO ATRIBUTO2,
  A3OC.CODIGO_ATRIBUTO_TRES_OBJETO||' - '||A3OC.DESCRICAO ATRIBUTO3,
  L.DATA_CRIACAO, L.USUARIO_CRIACAO
FROM ZEFRA_FIS.LANCAMENTO_CONTABIL L
  JOIN ZEFRA_FIS.HISTORICO H ON H.ID_HISTORICO = L.ID_HISTORICO
  JOIN ZEFRA_FIS.ITEM_LANCAMENTO_CONTABIL I ON I.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL
  JOIN ZEFRA_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = I.CODIGO_CONTA_CONTABIL
  LEFT JOIN ZEFRA_FIS.FILIAL F ON F.ID_FILIAL = I.ID_FILIAL
  LEFT JOIN ZEFRA_GER.OBJETO_CUSTO OC ON I.CODIGO_OBJETO_CUSTO = OC.CODIGO_OBJETO_CUSTO
  LEFT JOIN ZEFRA_GER.ATRIBUTO_UM_OBJETO_CUSTO A1OC ON OC.ID_ATRIBUTO_UM_OBJETO_CUSTO = A1OC.ID_ATRIBUTO_UM_OBJETO_CUSTO
  LEFT JOIN ZEFRA_GER.ATRIBUTO_DOIS_OBJETO_CUSTO A2OC ON OC.ID_ATRIBUTO_DOIS_OBJETO_CUSTO = A2OC.ID_ATRIBUTO_DOIS_OBJETO_CUSTO
  LEFT JOIN ZEFRA_GER.ATRIBUTO_TRES_OBJETO_CUSTO A3OC ON OC.ID_ATRIBUTO_TRES_OBJETO_CUSTO = A3OC.ID_ATRIBUTO_TRES_OBJETO_CUSTO
WHERE ((:ATRIBUTO1 = 1) AND (A1OC.CODIGO_ATRIBUTO_UM_OBJETO = decode(:CODIGO_ATRIBUTO_UM_OBJETO,0,A1OC.CODIGO_ATRIBUTO_UM_OBJETO,:CODIGO_ATRIBUTO_UM_OBJETO))
       OR  (:ATRIBUTO1 <> 1) )
  AND L.DATA BETWEEN :DATA_INICIAL AND :DATA_FINAL
  AND L.CODIGO_EMPRESA = :EMPRESA
  AND NVL(I.ID_FILIAL,0) IN (SELECT NUMERO FROM ZEFRA.CLAUSULA_IN WHERE CHAVE = 1)
  AND ((:FILTRA_CONTA <> 1) OR (C.CONTA BETWEEN :CONTA AND :CONTA2))
  AND ((:FILTRA_ANALITICO <> 1) OR (NVL(I.CODIGO_ANALITICO, 0) BETWEEN :CODIGO_ANALITICO AND :CODIGO_ANALITICO2
       AND NVL(I.ORIGEM_ANALITICA,0) = :ORIGEM_ANALITICA ) )
ORDER BY QUEBRA, DATA, SEQUENCIAL_DIA) V
WHERE (NVL(:DESCONSIDERA_CONTRA,0) = 0) OR  (TRIM(V.CONTRA_PARTIDA) IS NOT NULL)) x
ORDER BY x.QUEBRA, x.atributo, DATA, SEQUENCIAL_DIA )sql";
  // The statement writes both :atributo1 and :ATRIBUTO1, and the one entry here serves both, so
  // names are matched without regard to case. The null limits play no part while their FILTRA flag
  // is 0, because the test <> 1 already makes the whole condition true.
  Params params = {{"atributo1", db::Value(1.0)},
                   {"atributo2", db::Value(0.0)},
                   {"atributo3", db::Value(0.0)},
                   {"CODIGO_ATRIBUTO_UM_OBJETO", db::Value(0.0)},
                   {"DATA_INICIAL", date(2025, 3, 1)},
                   {"DATA_FINAL", date(2025, 3, 31)},
                   {"EMPRESA", db::Value(1.0)},
                   {"FILTRA_CONTA", db::Value(int64_t{0})},
                   {"CONTA", db::Value()},
                   {"CONTA2", db::Value()},
                   {"FILTRA_ANALITICO", db::Value(int64_t{0})},
                   {"CODIGO_ANALITICO", db::Value()},
                   {"CODIGO_ANALITICO2", db::Value()},
                   {"ORIGEM_ANALITICA", db::Value()},
                   {"DESCONSIDERA_CONTRA", db::Value(int64_t{0})}};
  auto& q = open(items, params);
  ASSERT_FALSE(q.isEmpty());
  // With attribute one on and code 0 only items whose cost object has it.
  for (q.first(); !q.eof(); q.next()) {
    // For code 0 the decode compares the column with itself. That holds for every code but fails
    // for null, so the condition drops the items for which the left join found no attribute.
    ASSERT_FALSE(q.fieldByName("CODIGO_ATRIBUTO_UM_OBJETO").isNull());
    // A single blank is what the CASE gives when no attribute is switched on.
    ASSERT_NE(q.fieldByName("atributo").asString(), " ");
  }

  // The opening balance of the first group, summed over the listed branches.
  q.first();
  // Copied out because the next open replaces the query that q refers to.
  const std::string account = q.fieldByName("CONTA").asString();
  // The function takes a branch id shifted by one, with 1 for the head office. Branches 1, 2 and 3
  // are therefore asked for as 2, 3 and 4 from FILIAL, and the second half adds the head office
  // when 0 is in the list.
  const std::string opening = R"sql(
SELECT /*8363*/ SUM(SALDO_ANTERIOR) SALDO_ANTERIOR FROM (
SELECT ZEFRA_FIS.PKG_RAZAO_CONTABIL.SALDO_ANTERIOR(:CONTA, :CONTA2, :DATA_INICIAL, ID_FILIAL + 1,
  :OBJETO, :OBJETO2, :ORIGEM_ANALITICA, :CODIGO_ANALITICO, :CODIGO_ANALITICO2, :INCLUIR_OBJETOS_FILHO,
  :CLASSIFICACAO_INICIAL, :CLASSIFICACAO_FINAL, :CODIGO_EMPRESA, :CODIGO_ATRIBUTO_UM_OBJETO,
  :CODIGO_ATRIBUTO_DOIS_OBJETO, :CODIGO_ATRIBUTO_TRES_OBJETO, :ATRIBUTO1, :ATRIBUTO2, :ATRIBUTO3) SALDO_ANTERIOR
  FROM ZEFRA_FIS.FILIAL WHERE ID_FILIAL IN (SELECT NUMERO FROM ZEFRA.CLAUSULA_IN WHERE CHAVE = 1)
UNION ALL
SELECT ZEFRA_FIS.PKG_RAZAO_CONTABIL.SALDO_ANTERIOR(:CONTA, :CONTA2, :DATA_INICIAL, 1,
  :OBJETO, :OBJETO2, :ORIGEM_ANALITICA, :CODIGO_ANALITICO, :CODIGO_ANALITICO2, :INCLUIR_OBJETOS_FILHO,
  :CLASSIFICACAO_INICIAL, :CLASSIFICACAO_FINAL, :CODIGO_EMPRESA, :CODIGO_ATRIBUTO_UM_OBJETO,
  :CODIGO_ATRIBUTO_DOIS_OBJETO, :CODIGO_ATRIBUTO_TRES_OBJETO, :ATRIBUTO1, :ATRIBUTO2, :ATRIBUTO3)
  FROM DUAL WHERE 0 IN (SELECT NUMERO FROM ZEFRA.CLAUSULA_IN WHERE CHAVE = 1)))sql";
  // Both account limits are the same, so the range is one account. The attribute flags are 0 here,
  // so the balance is not limited to items with attribute one as the rows above were.
  Params balance = {{"CONTA", db::Value(account)},
                    {"CONTA2", db::Value(account)},
                    {"DATA_INICIAL", date(2025, 3, 1)},
                    {"OBJETO", db::Value()},
                    {"OBJETO2", db::Value()},
                    {"ORIGEM_ANALITICA", db::Value()},
                    {"CODIGO_ANALITICO", db::Value()},
                    {"CODIGO_ANALITICO2", db::Value()},
                    {"INCLUIR_OBJETOS_FILHO", db::Value(0.0)},
                    {"CLASSIFICACAO_INICIAL", db::Value()},
                    {"CLASSIFICACAO_FINAL", db::Value()},
                    {"CODIGO_EMPRESA", db::Value(1.0)},
                    {"CODIGO_ATRIBUTO_UM_OBJETO", db::Value(0.0)},
                    {"CODIGO_ATRIBUTO_DOIS_OBJETO", db::Value(0.0)},
                    {"CODIGO_ATRIBUTO_TRES_OBJETO", db::Value(0.0)},
                    {"ATRIBUTO1", db::Value(0.0)},
                    {"ATRIBUTO2", db::Value(0.0)},
                    {"ATRIBUTO3", db::Value(0.0)}};
  // Summed from the SQLite sample, whose items every backend's copy holds.
  auto expected =
      number(sample_->get(),
             "SELECT ROUND(TOTAL(CASE I.TIPO WHEN 'D' THEN I.VALOR ELSE -I.VALOR END), 2) "
             "FROM ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL I JOIN ZEFRA_FIS__CONTA_CONTABIL C "
             "USING (CODIGO_CONTA_CONTABIL) WHERE C.CONTA = " +
                 account +
                 " AND I.EMPRESA_LANCAMENTO = 1 AND I.DATA_LANCAMENTO < '2025-03-01' "
                 "AND IFNULL(I.ID_FILIAL, 0) IN (0, 1, 2, 3)");
  // The expected sum counts debits as positive and stops before 1 March, as an opening balance
  // must. TOTAL gives 0 where SUM would give null, so an account without earlier items compares
  // with 0.
  EXPECT_NEAR(open(opening, balance).fieldByName("SALDO_ANTERIOR").asFloat(), expected.value_or(0),
              1e-6);
  execute("DELETE ZEFRA.CLAUSULA_IN WHERE CHAVE = 1");
  // With the list empty neither half yields a row. The outer SUM still returns one row, but its
  // value is null and not 0.
  EXPECT_TRUE(open(opening, balance).fieldByName("SALDO_ANTERIOR").isNull());

  // Shows the other side of an entry: every item but the one asked about, less the accounts listed
  // under key 99, the same key that the counterpart function respects. When nothing is listed
  // there, NOT IN lets all of them through.
  auto& detail =
      open(R"sql(SELECT /*8363*/ F.CODIGO_FILIAL, I.CODIGO_OBJETO_CUSTO, C.CONTA, C.DESCRICAO,
  I.VALOR, I.TIPO, I.ORIGEM_ANALITICA||' - ' || I.CODIGO_ANALITICO ANALITICO
FROM ZEFRA_FIS.ITEM_LANCAMENTO_CONTABIL I
  JOIN ZEFRA_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = I.CODIGO_CONTA_CONTABIL
  LEFT JOIN ZEFRA_FIS.FILIAL F ON F.ID_FILIAL = I.ID_FILIAL
WHERE I.ID_LANCAMENTO_CONTABIL = :ID_LANCAMENTO_CONTABIL
  AND I.ID_ITEM_LANCAMENTO <> :ID_ITEM_LANCAMENTO
  AND C.CONTA NOT IN (SELECT CI.NUMERO FROM ZEFRA.CLAUSULA_IN CI WHERE CI.CHAVE = 99)
ORDER BY C.CONTA)sql",
           {{"ID_LANCAMENTO_CONTABIL", db::Value(1.0)}, {"ID_ITEM_LANCAMENTO", db::Value(1.0)}});
  EXPECT_GE(detail.recordCount(), 1);

  // Accounts with a balance before the period, through the monthly balances.
  auto& balances = open(R"sql(SELECT DISTINCT to_char(C.CONTA, '000000000') QUEBRA,
  DECODE(S.ORIGEM_ANALITICA, '.', NULL, S.ORIGEM_ANALITICA || ' - ' || S.CODIGO_ANALITICO) ANALITICO
FROM ZEFRA_FIS.CONTA_CONTABIL C JOIN zefra_fis.saldo_conta S ON C.codigo_conta_contabil = S.codigo_conta_contabil
WHERE NVL(S.ID_FILIAL,0) IN (0, 1, 2, 3) AND S.DATA < :DATA_INICIAL AND C.codigo_empresa = :EMPRESA
  AND NVL(S.origem_analitica, 'X') = DECODE(:ORIGEM_ANALITICA, NULL, NVL(S.origem_analitica, 'X'), :ORIGEM_ANALITICA))sql",
                        {{"DATA_INICIAL", date(2025, 3, 1)},
                         {"EMPRESA", db::Value(1.0)},
                         {"ORIGEM_ANALITICA", db::Value("DAB")}});
  // In DECODE a null equals a null, so a null origin would compare the column with itself and
  // filter nothing; the 'X' lets rows without an origin pass that comparison. Here DAB limits the
  // result to that origin.
  EXPECT_FALSE(balances.isEmpty());
  // The function returns one text with all pending dates, and the sample has a single one for
  // company 1 from March on.
  EXPECT_EQ(open("SELECT /*PRG# 8363*/  "
                 "trim(zefra_fis.pkg_contabilizacao.verifica_liberacao(:codigo_empresa, "
                 ":data_inicial)) datas FROM dual",
                 {{"codigo_empresa", db::Value(1.0)}, {"data_inicial", date(2025, 3, 1)}})
                .fieldByName("datas")
                .asString(),
            "14/03/2025");
}

TEST_F(Statements, EntriesAndJournalQueries) {
  execute("DELETE ZEFRA.CLAUSULA_IN WHERE CHAVE = 1");
  // With 0 alone in the list, items that belong to a branch are left out.
  execute("INSERT INTO ZEFRA.CLAUSULA_IN ( CHAVE , NUMERO ) VALUES ( 1 , 0 )");
  // EXIBIR chooses whose date and user are shown: 0 takes those of the integration history and
  // falls back on the entry's creation where there is none, 1 takes the creation, and any other
  // value the last change. A null USUARIO or ORIGEM makes DECODE return the column itself, which
  // switches that filter off; here the origin is limited to 5 and the user is left open.
  auto& entries =
      open(R"sql(SELECT /*PRG # 8375*/ L.ID_LANCAMENTO_CONTABIL, F.CODIGO_FILIAL, L.DATA, L.ORIGEM,
  L.SEQUENCIAL_DIA, C.CONTA  CONTA_CONTABIL, I.CODIGO_OBJETO_CUSTO, H.CODIGO_HISTORICO,
  TRIM(SUBSTR(TRIM(TRIM(H.DESCRICAO) || ' ' || TRIM(L.DOCUMENTO) || TRIM(L.COMPLEMENTO) || ' - ' ||TRIM(I.COMPLEMENTO)),1,355)) HISTORICO,
  H.DESCRICAO, L.DOCUMENTO, L.COMPLEMENTO, I.VALOR, I.TIPO, I.COMPLEMENTO COMPLEMENTO_ITEM,
  DECODE(I.TIPO,'C',I.VALOR) CREDITO, DECODE(I.TIPO,'D',I.VALOR) DEBITO, TRIM(USER) USUARIO,
  I.ORIGEM_ANALITICA || ' - ' || I.CODIGO_ANALITICO ANALITICO,
  DECODE(:EXIBIR, 0, NVL(PPL.DATA, L.DATA_CRIACAO ), 1, L.DATA_CRIACAO, L.DATA_ALTERACAO) DATA_CRIACAO,
  DECODE(:EXIBIR, 0, NVL(PPL.USUARIO, L.USUARIO_CRIACAO), 1, L.USUARIO_CRIACAO, L.USUARIO_ALTERACAO) USUARIO_CRIACAO,
  PPL.SUB_ORIGEM
FROM ZEFRA_FIS.ITEM_LANCAMENTO_CONTABIL I
  JOIN ZEFRA_FIS.LANCAMENTO_CONTABIL L ON I.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL
  JOIN ZEFRA_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = I.CODIGO_CONTA_CONTABIL
  JOIN ZEFRA_FIS.HISTORICO H ON H.ID_HISTORICO = L.ID_HISTORICO
  LEFT JOIN ZEFRA_FIS.FILIAL F ON I.ID_FILIAL = F.ID_FILIAL
  LEFT JOIN TABLE(ZEFRA_FIS.PKG_INTEGRACAO_CONTABIL.PPL_HIST_LANCAMENTO_CONTABIL(L.ID_INTEGRACAO_CONTABIL)) PPL
    ON PPL.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL
WHERE L.DATA BETWEEN :DATA_INICIAL AND :DATA_FINAL AND L.CODIGO_EMPRESA = :EMPRESA
  AND NVL(I.ID_FILIAL,0) IN (SELECT NUMERO FROM ZEFRA.CLAUSULA_IN WHERE CHAVE = 1)
  AND L.USUARIO_CRIACAO = DECODE(:USUARIO,NULL,L.USUARIO_CRIACAO,:USUARIO)
  AND L.ORIGEM = DECODE(:ORIGEM,NULL,L.ORIGEM,:ORIGEM)
 ORDER BY L.DATA, L.SEQUENCIAL_DIA, L.DOCUMENTO)sql",
           {{"EXIBIR", db::Value(int64_t{0})},
            {"DATA_INICIAL", date(2025, 1, 1)},
            {"DATA_FINAL", date(2025, 1, 31)},
            {"EMPRESA", db::Value(1.0)},
            {"USUARIO", db::Value()},
            {"ORIGEM", db::Value(5.0)}});
  ASSERT_FALSE(entries.isEmpty());
  // Counts the rows for which the table function found a history. An outer join that matched
  // nothing would still return entries, so a result that is not empty would not prove the join.
  int withHistory = 0;
  for (entries.first(); !entries.eof(); entries.next()) {
    EXPECT_TRUE(entries.fieldByName("CODIGO_FILIAL").isNull());  // head office only
    withHistory += !entries.fieldByName("SUB_ORIGEM").isNull();
  }
  EXPECT_GT(withHistory, 0);
  // DATA_CRIACAO is computed by DECODE and NVL from several columns, and its date type has to
  // survive that.
  for (const char* name : {"DATA", "DATA_CRIACAO"})
    EXPECT_EQ(entries.fieldByName(name).type(), db::FieldType::DateTime) << name;

  // The journal keeps the parts of the history text in four columns. It also returns its two date
  // parameters as columns, so their type has to come from the bound values, not from a table.
  auto& journal =
      open(R"sql(SELECT /*PRG # 8357*/ L.ID_LANCAMENTO_CONTABIL, L.DATA, L.SEQUENCIAL_DIA,
  F.CODIGO_FILIAL, C.CONTA, L.DOCUMENTO, TRIM(H.DESCRICAO) historico1, TRIM(L.DOCUMENTO) historico2,
  TRIM(L.COMPLEMENTO) historico3, TRIM(I.COMPLEMENTO) HISTORICO4, I.VALOR, I.TIPO,
  DECODE(I.TIPO,'C',I.VALOR) CREDITO, DECODE(I.TIPO,'D',I.VALOR) DEBITO,
  DECODE(I.ORIGEM_ANALITICA,'.',NULL,I.ORIGEM_ANALITICA || ' - ' || I.CODIGO_ANALITICO) ANALITICO,
  I.CODIGO_OBJETO_CUSTO, :DATA_INICIAL P_DATA_INICIAL, :DATA_FINAL P_DATA_FINAL, TRIM(USER) Usuario,
  L.DATA_CRIACAO, L.USUARIO_CRIACAO
FROM ZEFRA_FIS.ITEM_LANCAMENTO_CONTABIL I
  JOIN ZEFRA_FIS.LANCAMENTO_CONTABIL L ON I.ID_LANCAMENTO_CONTABIL   = L.ID_LANCAMENTO_CONTABIL
  JOIN ZEFRA_FIS.HISTORICO H ON H.ID_HISTORICO             = L.ID_HISTORICO
  LEFT JOIN ZEFRA_FIS.FILIAL F ON F.ID_FILIAL             = I.ID_FILIAL
  JOIN ZEFRA_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL    = I.CODIGO_CONTA_CONTABIL
WHERE L.DATA BETWEEN :DATA_INICIAL  AND :DATA_FINAL AND L.CODIGO_EMPRESA = :CODIGO_EMPRESA
  AND NVL(I.ID_FILIAL,0) IN (SELECT NUMERO FROM ZEFRA.CLAUSULA_IN WHERE CHAVE = 1)
ORDER BY L.DATA, L.SEQUENCIAL_DIA)sql",
           {{"DATA_INICIAL", date(2025, 12, 1)},
            {"DATA_FINAL", date(2025, 12, 31)},
            {"CODIGO_EMPRESA", db::Value(20.0)}});
  EXPECT_FALSE(journal.isEmpty());
  // Every date column is a date-time field, whatever the rows hold.
  for (const char* name : {"DATA", "DATA_CRIACAO", "P_DATA_INICIAL", "P_DATA_FINAL"})
    EXPECT_EQ(journal.fieldByName(name).type(), db::FieldType::DateTime) << name;

  execute("BEGIN  ZEFRA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;");
  // No rows are expected or checked; the statement just has to run with its line breaks and its
  // mix of i.* and a computed column.
  open(
      "select i.*,\n       substr(i.descricao_erro, 1, 250) descricao\n  from "
      "zefra_fis.inconsistencia_contabilizacao i\norder by i.data,\n         i.especie\n ");
  // One block with two statements: the package forgets what it found, then the table itself is
  // emptied.
  execute(
      "BEGIN  ZEFRA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE "
      "ZEFRA_FIS.INCONSISTENCIA_CONTABILIZACAO;END;");
  // A numbered placeholder such as :1 is bound by its number as the name.
  EXPECT_EQ(open("select zefra.pkg_erro.mensagem_erro(:1) mensagem from dual",
                 {{"1", db::Value("ORA-00001: unique constraint violated")}})
                .fieldByName("mensagem")
                .asString(),
            "Registro já cadastrado.");
}

}  // namespace
}  // namespace erpdb::test
