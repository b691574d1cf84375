// The ledger statements on the hand ledger: rows compared with rows worked
// out by hand from the fixture's entries (ledger_fixture.h).
#include <gtest/gtest.h>

#include <QDate>
#include <functional>
#include <string>
#include <vector>

#include "db/cursor.h"
#include "ledger/statements.h"
#include "ledger_fixture.h"

namespace ledger_test {
namespace {

using ledger::Request;
using Rows = std::vector<std::string>;

// The named columns of every row, joined by '|'.
Rows rows(db::Query& q, const std::vector<std::string>& columns) {
  Rows out;
  // Starting with first() lets a query that was already read to its end be listed again;
  // afterwards the query stands at its end, so callers reposition it before reading fields.
  for (q.first(); !q.eof(); q.next()) {
    std::string line;
    for (const auto& c : columns) {
      // The bar depends on the text so far, so an empty first column leaves no bar, while a later
      // empty column shows as two bars in a row, as in 11|2025-03-10|13||10.1.
      if (!line.empty()) line += '|';
      db::Field f = q.fieldByName(c);
      // Dates go through iso() so that they compare as 2025-03-03, not in the form asString()
      // would give.
      line += f.type() == db::FieldType::DateTime ? f.asDateTime().iso() : f.asString();
    }
    out.push_back(line);
  }
  return out;
}

// The base request of these tests: company 1, March 2025, accounts 0 to 99. It covers entries 3,
// 5, 6 and 4 with their ten items; the January and February entries count just towards opening
// balances.
Request marco() {
  Request r;
  r.periodo.empresa = 1;
  r.periodo.dataInicial = QDate(2025, 3, 1);
  r.periodo.dataFinal = QDate(2025, 3, 31);
  r.conta = {0, 99};
  return r;
}

class Statements : public ::testing::Test {
 protected:
  db::Query& relatorio(const Request& r, bool desconsidera = false) {
    q.incluirFilhos = r.incluirFilhos();
    LedgerQueries_bind(q.Q_Relatorio, ledger::parametrosRelatorio(r, desconsidera));
    q.abreRelatorio();
    return q.Q_Relatorio;
  }
  db::Query& relatorio2(const Request& r, bool desconsidera = false) {
    q.incluirFilhos = r.incluirFilhos();
    LedgerQueries_bind(q.Q_Relatorio2, ledger::parametrosRelatorio2(r, desconsidera));
    q.abreRelatorio2();
    return q.Q_Relatorio2;
  }
  db::Query& resumo(const Request& r) {
    q.incluirFilhos = r.incluirFilhos();
    LedgerQueries_bind(q.Q_Resumo, ledger::parametrosResumo(r));
    q.abreResumo();
    return q.Q_Resumo;
  }
  // Returns the value itself and not a number, so that a null balance stays distinct from a
  // balance of 0.
  db::Value saldoAnterior(const Request& r) {
    q.incluirFilhos = r.incluirFilhos();
    LedgerQueries_bind(q.Q_Saldo_Anterior, ledger::parametrosSaldoAnterior(r));
    q.abreSaldoAnterior();
    return q.Q_Saldo_Anterior.fieldByName("SALDO_ANTERIOR").value();
  }
  static void LedgerQueries_bind(db::Query& query, const ledger::Parametros& p) {
    ledger::LedgerQueries::bind(query, p);
  }

  LedgerDb fx;
  ledger::LedgerQueries q{fx.database};
};

// Every account of the period: lines in date and daily sequence order (ties
// by entry and item), running sums per group, counterparts, the head office
// with no branch number, and the entry without a history line.
TEST_F(Statements, RelatorioByAccount) {
  // The running sums start from zero in each account and leave out the opening balance: account 11
  // goes -50, then -50 + 10.1 = -39.9, then -1038.9, though it brings -105 forward. Item 10 faces
  // accounts 21 and 31 and so shows DIVERSOS, while item 7 faces two lines of the same account and
  // shows 31.
  auto& r = relatorio(marco());
  EXPECT_EQ(
      rows(r, {"CONTA", "DATA", "ID_ITEM_LANCAMENTO", "CODIGO_FILIAL", "MOVIMENTO", "SALDO",
               "SALDO_QUEBRA", "CONTRA_PARTIDA", "DEBITO", "CREDITO"}),
      (Rows{"11|2025-03-03|7|2|-50|-50|-50|31||50", "11|2025-03-10|13||10.1|-39.9|-39.9|12|10.1|",
            "11|2025-03-20|9||-999|-1038.9|-1038.9|31||999",
            "12|2025-03-10|10|1|70|70|70|DIVERSOS|70|",
            "12|2025-03-10|14||-10.1|59.9|59.9|11||10.1", "21|2025-03-10|11|1|-40|-40|-40|12||40",
            "31|2025-03-03|5|2|30|30|30|11|30|", "31|2025-03-03|6|2|20|50|50|11|20|",
            "31|2025-03-10|12|1|-30|20|20|12||30", "31|2025-03-20|8||999|1019|1019|11|999|"}));
  r.first();
  EXPECT_EQ(r.fieldByName("DESCRICAO_QUEBRA").asString(), "11 - Caixa");
  EXPECT_EQ(r.fieldByName("atributo").asString(), " ");
  // Entry 3's complement holds a line break between parcela and 1, which is expected to disappear
  // with nothing put in its place.
  EXPECT_EQ(r.fieldByName("HISTORICO").asString(), "Pagamento NF3 parcela1 -");
  r.last();
  EXPECT_EQ(r.fieldByName("HISTORICO").asString(), "D4  -");
}

// The selections of the item statement, each against the items picked by hand.
TEST_F(Statements, RelatorioSelections) {
  struct Case {
    const char* name;
    // The setter gets the ledger as well as the request because the branch list is kept in the
    // database and is not part of the request.
    std::function<void(Request&, LedgerDb&)> set;
    Rows items;  // ID_ITEM_LANCAMENTO in print order
  };
  const std::vector<Case> cases = {
      {"account range",
       [](Request& r, LedgerDb&) {
         r.conta = {12, 21};
       },
       {"10", "14", "11"}},
      {"head office only",
       [](Request& r, LedgerDb& f) {
         r.conta = {11, 11};
         f.filiais({0});
       },
       {"13", "9"}},
      {"no branch listed", [](Request&, LedgerDb& f) { f.filiais({}); }, {}},
      {"cost object alone",
       [](Request& r, LedgerDb&) {
         r.especie = ledger::Especie::ObjetoCusto;
         r.objeto = {1, 1};
       },
       {"8"}},
      {"cost object with descendants",
       [](Request& r, LedgerDb&) {
         // Item 5 sits on object 111, a grandchild of object 1 through 11. It comes after item 8
         // despite its earlier date because rows are grouped by cost object first.
         r.especie = ledger::Especie::ObjetoCusto;
         r.objeto = {1, 1};
         r.incluirFilhosEspecie = true;
       },
       {"8", "5"}},
      {"cost object range from 0 takes items without one",
       [](Request& r, LedgerDb&) {
         // The seven items without a cost object form the first group, in date order, and item 8
         // on object 1 follows.
         r.especie = ledger::Especie::ObjetoCusto;
         r.objeto = {0, 1};
       },
       {"6", "7", "10", "11", "13", "14", "9", "8"}},
      {"cost-object filter on an account ledger",
       [](Request& r, LedgerDb&) {
         // The filter is a plain number range and does not follow the object tree: 2 to 111 takes
         // objects 2, 11 and 111, and object 11 has no item in March.
         r.filtraObjeto = true;
         r.filtroObjeto = {2, 111};
       },
       {"5", "12"}},
      {"attribute one, any value",
       [](Request& r, LedgerDb&) {
         // The value 0 in atributo is an index that picks attribute one. Item 5 drops out because
         // object 111 has no attribute, and items without an object drop out too.
         r.painelAtributo = true;
         r.atributo = 0;
       },
       {"12", "8"}},
      {"attribute one, value 20 (none in March)",
       [](Request& r, LedgerDb&) {
         r.painelAtributo = true;
         r.atributo = 0;
         r.codigoAtributo[0] = 20;
       },
       {}},
      {"attribute chosen but panel hidden",
       [](Request& r, LedgerDb&) { r.atributo = 0; },
       {"7", "13", "9", "10", "14", "11", "5", "6", "12", "8"}},
      {"analytic code of the bank",
       [](Request& r, LedgerDb&) {
         r.especie = ledger::Especie::CodigoAnalitico;
         r.origem = 0;
         r.analitico = {7, 7};
       },
       {"10"}},
      {"analytic code of another origin",
       [](Request& r, LedgerDb&) {
         // The range 0 to 7 would also take item 10 with code 7, but its origin is DAB; only the
         // DAF item 11 remains.
         r.especie = ledger::Especie::CodigoAnalitico;
         r.origem = 2;
         r.analitico = {0, 7};
       },
       {"11"}},
      {"analytic filter on a cost-object ledger",
       [](Request& r, LedgerDb&) {
         r.especie = ledger::Especie::ObjetoCusto;
         // Item 10 has no cost object, so the range has to start at 0 for it to be found.
         r.objeto = {0, 999};
         r.filtraAnalitico = true;
         r.filtroOrigem = 0;
         r.filtroAnalitico = {1, 9};
       },
       {"10"}},
      {"account filter ignored on an account ledger",
       [](Request& r, LedgerDb&) {
         r.conta = {21, 21};
         r.filtraConta = true;
         r.filtroConta = {11, 11};
       },
       {"11"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Request r = marco();
    // The branch list outlives a case, so it is written again on each pass; otherwise the case
    // that empties it would leave the following ones without rows.
    fx.filiais({0, 1, 2});
    c.set(r, fx);
    EXPECT_EQ(rows(relatorio(r), {"ID_ITEM_LANCAMENTO"}), c.items);
  }
}

// Attribute groups: the running sum per attribute value restarts, the group
// running sum runs on across them in print order.
TEST_F(Statements, RelatorioAttributeGroups) {
  // Moving object 2 to the attribute with code 20 gives account 31 two attribute groups in March:
  // item 8 under code 10 and item 12 under code 20. The attribute sorts before the date, so item 8
  // comes first, and SALDO runs on from 999 to 969.
  fx.run(
      "UPDATE ZEFRA_GER__OBJETO_CUSTO SET ID_ATRIBUTO_UM_OBJETO_CUSTO = 502 "
      "WHERE CODIGO_OBJETO_CUSTO = 2");
  Request r = marco();
  r.conta = {31, 31};
  r.painelAtributo = true;
  r.atributo = 0;
  EXPECT_EQ(rows(relatorio(r), {"ID_ITEM_LANCAMENTO", "atributo", "SALDO_QUEBRA", "SALDO"}),
            (Rows{"8|10 - Operacional|999|999", "12|20 - Administrativo|-30|969"}));
}

// An account ledger read one account at a time, and a classification ledger
// one classification at a time (the run's way), give the whole statement's
// rows, every column, in the same order, and so do their summaries; also with
// attribute groups and with a second account of the same number and
// classification (another company's).
TEST_F(Statements, RelatorioOneGroupAtATimeEqualsTheWhole) {
  fx.run(
      "UPDATE ZEFRA_GER__OBJETO_CUSTO SET ID_ATRIBUTO_UM_OBJETO_CUSTO = 502 "
      "WHERE CODIGO_OBJETO_CUSTO = 2");
  fx.run(
      "INSERT INTO ZEFRA_FIS__CONTA_CONTABIL (CODIGO_CONTA_CONTABIL, CODIGO_EMPRESA, CONTA, "
      "CLASSIFICACAO, DESCRICAO) SELECT 9031, 2, CONTA, CLASSIFICACAO, 'Outra' "
      "FROM ZEFRA_FIS__CONTA_CONTABIL WHERE CONTA = 31");
  // Item 9 moves to the new account so that this account has a line too. The group for number 31
  // must then gather rows of both accounts, 103 and 9031.
  fx.run(
      "UPDATE ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL SET CODIGO_CONTA_CONTABIL = 9031 "
      "WHERE ID_ITEM_LANCAMENTO = 9");
  using Table = std::vector<std::vector<db::Value>>;
  // The parameter is generic but needs value(c), which is how cursors are read here; the db::Query
  // below is read through field(c).value() in a loop of its own.
  auto tabela = [](auto& q) {
    Table t;
    for (q.first(); !q.eof(); q.next()) {
      t.emplace_back();
      for (int c = 0; c < q.fieldCount(); ++c) t.back().push_back(q.value(c));
    }
    return t;
  };
  for (bool resumo : {false, true})
    for (bool classificacao : {false, true})
      for (bool atributos : {false, true}) {
        SCOPED_TRACE(resumo ? "summary" : "item ledger");
        SCOPED_TRACE(classificacao ? "by classification" : "by account");
        SCOPED_TRACE(atributos ? "attribute groups" : "no attributes");
        Request r = marco();
        r.painelAtributo = atributos;
        r.atributo = 0;
        r.agruparTodos = resumo;
        if (classificacao) {
          r.especie = ledger::Especie::Classificacao;
          r.ordem = ledger::Ordem::Classificacao;
          r.classificacaoDe = "1";
          r.classificacaoAte = "9";
        }
        // These must be the same parameters the helper below binds, or the two readings would
        // answer different requests.
        const ledger::Parametros p = resumo          ? ledger::parametrosResumo(r)
                                     : classificacao ? ledger::parametrosRelatorio2(r, false)
                                                     : ledger::parametrosRelatorio(r, false);
        db::Query& inteiro = resumo          ? this->resumo(r)
                             : classificacao ? relatorio2(r)
                                             : relatorio(r);
        Table esperado;
        for (inteiro.first(); !inteiro.eof(); inteiro.next()) {
          esperado.emplace_back();
          for (int c = 0; c < inteiro.fieldCount(); ++c)
            esperado.back().push_back(inteiro.field(c).value());
        }
        // Keeps the comparison from passing on empty tables. With attribute groups the item ledger
        // has just two rows, items 8 and 12, hence the lower bound.
        ASSERT_GT(esperado.size(), atributos ? 1u : 5u);

        db::Query grupos(fx.database);
        grupos.setSql(classificacao ? ledger::textoClassificacoesRelatorio2()
                                    : ledger::textoContasRelatorio());
        // Binds only those parameters that the group list names, out of the larger set in p. A
        // name that p lacks would stay unbound here without any message.
        for (const auto& n : grupos.paramNames())
          for (const auto& [nome, valor] : p)
            if (nome == n) grupos.bind(nome, valor);
        db::Cursor g(grupos);
        g.open();
        std::vector<db::Value> lista;
        // The first column is the account number or classification. The list's order matters,
        // since the rows read group by group are compared in sequence with the whole statement.
        for (const auto& linha : tabela(g)) lista.push_back(linha.front());

        const char* segmento = classificacao ? "CLASSIFICACAO_QUEBRA" : "CONTA_QUEBRA";
        db::Query porGrupo(fx.database);
        porGrupo.setSql(resumo          ? ledger::textoResumo(classificacao
                                                                  ? "C.CLASSIFICACAO = :CLASSIFICACAO_QUEBRA"
                                                                  : "C.CONTA = :CONTA_QUEBRA")
                        : classificacao ? ledger::textoRelatorio2(true)
                                        : ledger::textoRelatorio(true));
        LedgerQueries_bind(porGrupo, p);
        // None of these requests asks for descendants, so the flag is a fixed 0; the helpers pass
        // it through q.incluirFilhos instead.
        porGrupo.bind("INCLUIR_FILHOS", db::Value(0.0));
        // The null is a placeholder. The values this parameter takes, one group after another,
        // come from setSegments on the cursor.
        porGrupo.bind(segmento, db::Value());
        db::Cursor c(porGrupo);
        c.setSegments(segmento, lista);
        c.open();
        EXPECT_EQ(tabela(c), esperado);
        if (resumo) continue;
        // The groups after the first rows read at once, from any group on.
        for (std::size_t depois : {std::size_t{0}, std::size_t{3}, esperado.size() / 2}) {
          SCOPED_TRACE("the rest at once after " + std::to_string(depois) + " rows");
          // With item 9 moved, accounts 11 and 12 have two rows each, so in the ledger without
          // attributes the threshold 3 falls inside the group of account 12. With attribute groups
          // there are two rows in all, and 3 lies beyond the end. The rows must come out the same
          // in both cases.
          db::Cursor resto(porGrupo);
          resto.setSegments(segmento, lista);
          resto.setRest(
              classificacao ? ledger::textoRelatorio2Restante() : ledger::textoRelatorioRestante(),
              depois);
          resto.open();
          EXPECT_EQ(tabela(resto), esperado);
        }
      }
}

// With accounts to disregard, the items whose counterpart is left blank drop out.
TEST_F(Statements, RelatorioDisregardsCounterparts) {
  // Items 13, 11 and 12 have account 12 as their sole counterpart and drop out; item 10 stays
  // because it shows DIVERSOS. The running sums skip the dropped items, so account 11 goes from
  // -50 straight to -1049.
  fx.contraPartida({12});
  EXPECT_EQ(rows(relatorio(marco(), true), {"ID_ITEM_LANCAMENTO", "CONTRA_PARTIDA", "SALDO"}),
            (Rows{"7|31|-50", "9|31|-1049", "10|DIVERSOS|70", "14|11|59.9", "5|11|30", "6|11|50",
                  "8|11|1049"}));
  // The list still holds account 12, but without the flag it has no effect and all ten items
  // return.
  EXPECT_EQ(rows(relatorio(marco(), false), {"ID_ITEM_LANCAMENTO"}).size(), 10u);
}

TEST_F(Statements, RelatorioByClassification) {
  Request r = marco();
  r.especie = ledger::Especie::Classificacao;
  r.ordem = ledger::Ordem::Classificacao;
  r.classificacaoDe = "1.01";
  r.classificacaoAte = "1.02";
  // A reference to the query inside q, so the second relatorio2 call further down replaces the
  // rows seen through it.
  auto& q2 = relatorio2(r);
  EXPECT_EQ(rows(q2, {"ORDEM", "ID_ITEM_LANCAMENTO", "SALDO_QUEBRA", "DESCRICAO_QUEBRA"}),
            (Rows{"1.01.01.01.01|7|-50|1.01.01.01.01 - 11 - Caixa",
                  "1.01.01.01.01|13|-39.9|1.01.01.01.01 - 11 - Caixa",
                  "1.01.01.01.01|9|-1038.9|1.01.01.01.01 - 11 - Caixa",
                  "1.01.01.02.01|10|70|1.01.01.02.01 - 12 - Banco",
                  "1.01.01.02.01|14|59.9|1.01.01.02.01 - 12 - Banco"}));
  q2.last();
  // No item complement in this ledger's history line; the entry without a
  // history line is listed.
  EXPECT_EQ(q2.fieldByName("HISTORICO").asString(), "Pagamento");

  r.ordem = ledger::Ordem::Alfabetica;  // alphabetical: accounts of level 5 sort by name under
                                        // their parent
  r.classificacaoDe = "1";
  r.classificacaoAte = "3.9";
  EXPECT_EQ(rows(relatorio2(r), {"ORDEM"}),
            (Rows{"1.01.01.01Caixa", "1.01.01.01Caixa", "1.01.01.01Caixa", "1.01.01.02Banco",
                  "1.01.01.02Banco", "2.01.01.03Fornecedores", "3.01.01.07", "3.01.01.07",
                  "3.01.01.07", "3.01.01.07"}));
}

// One line per group (and attribute value) with its totals; an account with
// a balance brought forward and no item still gets a group.
TEST_F(Statements, ResumoGroups) {
  Request r = marco();
  r.agruparTodos = true;
  auto& s = resumo(r);
  // Totals cover the period's movement alone: account 13 shows zeros although it brings 5.00
  // forward from January. Account 11 has 10.1 in debits and 50 + 999 = 1049 in credits, which
  // gives -1038.9. Without attributes a group has one line, so the group totals equal the line's.
  EXPECT_EQ(
      rows(s, {"DESCRICAO_QUEBRA", "LANCAMENTOS", "DEBITO", "CREDITO", "SALDO_ATUAL",
               "LANCAMENTOS_QUEBRA", "SALDO_ATUAL_QUEBRA", "LINHA"}),
      (Rows{"11 - Caixa|3|10.1|1049|-1038.9|3|-1038.9|1", "12 - Banco|2|70|10.1|59.9|2|59.9|1",
            "13 - Aplicação|0|0|0|0|0|0|1", "21 - Fornecedores|1|0|40|-40|1|-40|1",
            "31 - Despesas|4|1049|30|1019|4|1019|1"}));

  r.especie = ledger::Especie::Classificacao;
  r.ordem = ledger::Ordem::Classificacao;
  r.classificacaoDe = "2";
  r.classificacaoAte = "3.9";
  EXPECT_EQ(rows(resumo(r), {"DESCRICAO_QUEBRA", "ORDEM", "SALDO_ATUAL_QUEBRA"}),
            (Rows{"2.01.01.03.01     - 21 - Fornecedores|2.01.01.03.01|-40",
                  "3.01.01.07     - 31 - Despesas|3.01.01.07|1019"}));
}

TEST_F(Statements, ResumoByAttribute) {
  Request r = marco();
  r.agruparTodos = true;
  r.conta = {31, 31};
  r.painelAtributo = true;
  r.atributo = 0;
  fx.run(
      "UPDATE ZEFRA_GER__OBJETO_CUSTO SET ID_ATRIBUTO_UM_OBJETO_CUSTO = 502 "
      "WHERE CODIGO_OBJETO_CUSTO = 2");
  // SALDO_ATUAL belongs to the attribute value, while the debit and credit of the group repeat on
  // both lines, and LINHA numbers the lines within the group. The group's debit is 999 and not
  // 1049 because items 5 and 6 carry no attribute.
  EXPECT_EQ(rows(resumo(r), {"atributo", "CODIGO_ATRIBUTO_OBJETO", "SALDO_ATUAL", "DEBITO_QUEBRA",
                             "CREDITO_QUEBRA", "LINHA"}),
            (Rows{"10 - Operacional|10|999|999|30|1", "20 - Administrativo|20|-30|999|30|2"}));
}

TEST_F(Statements, SaldoAnterior) {
  struct Case {
    const char* name;
    std::function<void(Request&, LedgerDb&)> set;
    const char* saldo;  // "" for null
  };
  const std::vector<Case> cases = {
      {"one account",
       [](Request& r, LedgerDb&) {
         // Before March account 11 has item 2 with -100 and item 16 with -5.
         r.conta = {11, 11};
       },
       "-105"},
      {"expense account",
       [](Request& r, LedgerDb&) {
         r.conta = {31, 31};
       },
       "150"},
      {"head office only",
       [](Request& r, LedgerDb& f) {
         // The one earlier item of account 12 belongs to branch 1, so the head office alone has a
         // balance of 0. With no branch listed at all the result is null.
         r.conta = {12, 12};
         f.filiais({0});
       },
       "0"},
      {"branch one only",
       [](Request& r, LedgerDb& f) {
         r.conta = {12, 12};
         f.filiais({1});
       },
       "-50"},
      {"no branch listed", [](Request&, LedgerDb& f) { f.filiais({}); }, ""},
      {"cost object with descendants",
       [](Request& r, LedgerDb&) {
         r.especie = ledger::Especie::ObjetoCusto;
         // Item 1 on object 1 gives 100 and item 3 on its child 11 gives 50.
         r.objeto = {1, 1};
         r.incluirFilhosEspecie = true;
       },
       "150"},
      {"classification range",
       [](Request& r, LedgerDb&) {
         r.especie = ledger::Especie::Classificacao;
         // The range takes accounts 11, 12 and 13: -105 - 50 + 5 = -150.
         r.classificacaoDe = "1";
         r.classificacaoAte = "1.9";
       },
       "-150"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Request r = marco();
    fx.filiais({0, 1, 2});
    c.set(r, fx);
    db::Value v = saldoAnterior(r);
    EXPECT_EQ(v.isNull() ? "" : v.toString(), c.saldo);
  }
}

TEST_F(Statements, DetalheAndLiberacao) {
  // Entry 5 is listed without item 10, the line whose counterparts are wanted. An item with no
  // analytic code shows its origin followed by an empty code.
  q.abreDetalhe(5, 10);
  EXPECT_EQ(rows(q.Q_detalhe, {"CONTA", "VALOR", "TIPO", "CODIGO_FILIAL", "ANALITICO"}),
            (Rows{"21|40|C|1|DAF - 3", "31|30|C|1|. - "}));
  // The accounts left out apply here as soon as they are listed; this call takes no flag for them,
  // unlike the item statement.
  fx.contraPartida({21});
  q.abreDetalhe(5, 10);
  EXPECT_EQ(rows(q.Q_detalhe, {"CONTA"}), (Rows{"31"}));

  // Without a stored date the result is an empty text. Once 15 February and 15 March are stored,
  // asking for 1 March gives the March date, written day first.
  EXPECT_EQ(q.liberacao(1, QDate(2025, 3, 1)), "");
  fx.run(
      "INSERT INTO ZEFRA_FIS__LIBERACAO_FECHAMENTO (CODIGO_EMPRESA, DATA) VALUES "
      "(1, '2025-03-15'), (1, '2025-02-15')");
  EXPECT_EQ(q.liberacao(1, QDate(2025, 3, 1)), "15/03/2025");
}

}  // namespace
}  // namespace ledger_test
