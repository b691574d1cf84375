// A handful of entries of company 7 in March 2025 worked out by hand, with
// the connection "Data_Base" adopting the test database.
//
//  id  date        seq  origin doc      created (user)         changed (user)        items
//  1   2025-03-03  1    1      "NF 10"  03-03 09:15 ANA         -                     D 1001 100.00
//  head office
//                                       source doc: 03-02 08:00 JOAO sub-origin 7     C 1002 100.00
//                                       branch 1
//  2   2025-03-03  2    5      "AB 1"   03-04 18:30 BIA         03-05 10:00 CAIO      D 1001 250.50
//  branch 1
//                                                                                      C 1003
//                                                                                      250.50
//                                                                                      branch 1
//  3   2025-03-04  1    1      "NF 10"  03-04 07:00 ANA         -                     D 1002 10.00,
//  C 1001 10.00 4   2025-03-04  2    1      null     03-04 08:00 ANA         - D 1001 5.00, C
//  1002 5.00 5   2025-03-04  3    2      "O'Neil; --" 03-04 08:00 BIA     -                     D
//  1003 7.25, C 1001 7.25 6   2025-03-03  1    1      "NF 10"  company 8, never listed for 7 7
//  2025-04-01  1    1      "NF 99"  outside March
#pragma once

#include "../host/fixture.h"
#include "db/database.h"

namespace testing_erp {

// A small ledger for the tests. The constructor loads the rows and then hands the test database to
// the connection, so the tests create this object before they run a query. Entries 1 to 5 belong
// to company 7 in March; entry 6 has another company and entry 7 another month, so both must stay
// out of that listing. In every entry the debit equals the credit, so the totals of both sides
// agree unless a filter splits an entry.
class LivroLancamentos {
 public:
  LivroLancamentos() {
    // Items point at an account by its key, not by the number the report prints: key 11 is account
    // 1001, 12 is 1002 and 13 is 1003. A null ID_FILIAL is the head office. Only entry 1 has an
    // integration id, 100, which leads to the source document's date, user and sub-origin, and
    // only item 1 has a cost object, an analytic code and a complement. The doubled quote in entry
    // 5 stores a single one.
    erp.exec(R"sql(
INSERT INTO ZEFRA_FIS__CONTA_CONTABIL (CODIGO_CONTA_CONTABIL, CODIGO_EMPRESA, CONTA, CLASSIFICACAO, DESCRICAO)
  VALUES (11, 7, 1001, '1.1.01', 'Caixa'), (12, 7, 1002, '1.1.02', 'Bancos'),
         (13, 7, 1003, '2.1.01', 'Fornecedores');
INSERT INTO ZEFRA_FIS__HISTORICO (ID_HISTORICO, CODIGO_HISTORICO, DESCRICAO)
  VALUES (1, 101, ' Venda a vista '), (2, 102, 'Pagamento');
INSERT INTO ZEFRA_FIS__ORIGEM (ID_ORIGEM, DESCRICAO)
  VALUES (1, 'Entradas'), (2, 'Pagar'), (5, 'Bancário');
INSERT INTO ZEFRA_FIS__LANCAMENTO_CONTABIL (ID_LANCAMENTO_CONTABIL, CODIGO_EMPRESA, DATA,
  SEQUENCIAL_DIA, ORIGEM, ID_HISTORICO, DOCUMENTO, COMPLEMENTO, ID_INTEGRACAO_CONTABIL,
  DATA_CRIACAO, USUARIO_CRIACAO, DATA_ALTERACAO, USUARIO_ALTERACAO) VALUES
  (1, 7, '2025-03-03', 1, 1, 1, 'NF 10', NULL, 100, '2025-03-03 09:15:00', 'ANA', NULL, NULL),
  (2, 7, '2025-03-03', 2, 5, 2, 'AB 1', 'parc 2', NULL, '2025-03-04 18:30:00', 'BIA',
   '2025-03-05 10:00:00', 'CAIO'),
  (3, 7, '2025-03-04', 1, 1, 1, 'NF 10', NULL, NULL, '2025-03-04 07:00:00', 'ANA', NULL, NULL),
  (4, 7, '2025-03-04', 2, 1, 1, NULL, NULL, NULL, '2025-03-04 08:00:00', 'ANA', NULL, NULL),
  (5, 7, '2025-03-04', 3, 2, 2, 'O''Neil; --', NULL, NULL, '2025-03-04 08:00:00', 'BIA', NULL, NULL),
  (6, 8, '2025-03-03', 1, 1, 1, 'NF 10', NULL, NULL, '2025-03-03 10:00:00', 'ANA', NULL, NULL),
  (7, 7, '2025-04-01', 1, 1, 1, 'NF 99', NULL, NULL, '2025-04-01 10:00:00', 'ANA', NULL, NULL);
INSERT INTO ZEFRA_FIS__HIST_INTEGRACAO_CONTABIL (ID_INTEGRACAO_CONTABIL, ID_LANCAMENTO_CONTABIL,
  DATA, USUARIO, SUB_ORIGEM) VALUES (100, 1, '2025-03-02 08:00:00', 'JOAO', 7);
INSERT INTO ZEFRA_FIS__ITEM_LANCAMENTO_CONTABIL (ID_ITEM_LANCAMENTO, ID_LANCAMENTO_CONTABIL,
  CODIGO_CONTA_CONTABIL, ID_FILIAL, TIPO, VALOR, CODIGO_OBJETO_CUSTO, ORIGEM_ANALITICA,
  CODIGO_ANALITICO, COMPLEMENTO) VALUES
  (1, 1, 11, NULL, 'D', 100.00, 3, 'CC', 12, 'item um'),
  (2, 1, 12, 1, 'C', 100.00, NULL, NULL, NULL, NULL),
  (3, 2, 11, 1, 'D', 250.50, NULL, NULL, NULL, NULL),
  (4, 2, 13, 1, 'C', 250.50, NULL, NULL, NULL, NULL),
  (5, 3, 12, NULL, 'D', 10.00, NULL, NULL, NULL, NULL),
  (6, 3, 11, NULL, 'C', 10.00, NULL, NULL, NULL, NULL),
  (7, 4, 11, NULL, 'D', 5.00, NULL, NULL, NULL, NULL),
  (8, 4, 12, NULL, 'C', 5.00, NULL, NULL, NULL, NULL),
  (9, 5, 13, NULL, 'D', 7.25, NULL, NULL, NULL, NULL),
  (10, 5, 11, NULL, 'C', 7.25, NULL, NULL, NULL, NULL),
  (11, 6, 11, NULL, 'D', 1.00, NULL, NULL, NULL, NULL),
  (12, 6, 12, NULL, 'C', 1.00, NULL, NULL, NULL, NULL),
  (13, 7, 11, NULL, 'D', 2.00, NULL, NULL, NULL, NULL),
  (14, 7, 12, NULL, 'C', 2.00, NULL, NULL, NULL, NULL);
)sql");
    erp.adopt(database);
  }
  // The body runs before the members are destroyed, so erp and database both still exist when the
  // adoption is undone.
  ~LivroLancamentos() { erp.release(database); }

  // IN-list key 1: the branch ids the report takes (0 the head office).
  void filiais(std::initializer_list<int> ids) {
    // Clearing the key first makes a call replace the list instead of adding to it. An empty list
    // leaves no row, and the report then lists nothing.
    erp.exec("DELETE FROM ZEFRA__CLAUSULA_IN WHERE CHAVE = 1");
    for (int id : ids)
      erp.exec("INSERT INTO ZEFRA__CLAUSULA_IN (CHAVE, NUMERO) VALUES (1, " + std::to_string(id) +
               ")");
  }

  // Declared before database, hence built first and destroyed last.
  ErpDatabase erp;
  db::Database database{"Data_Base"};
};

}  // namespace testing_erp
