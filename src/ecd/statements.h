#pragma once
inline constexpr const char* kTemPlano =
    "SELECT COUNT(*) FROM ZEFRA_FIS.CONTA_CONTABIL WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA";
inline constexpr const char* kEmpresaMatriz =
    "SELECT MIN(CODIGO_EMPRESA) FROM ZEFRA_FIS.FILIAL WHERE CODIGO_EMPRESA_FILIAL = "
    ":CODIGO_EMPRESA";

// The bookkeeping file's statements, in the ERP's Oracle dialect. The
// closing-entry test "%ENCERRAMENTO%" is put in by the export: either 0 or a
// CASE over the origins, each bound as a parameter.
namespace ecd {

// The company, when the user may see it: the companies the journal's company
// list offers.
inline constexpr const char* kEmpresa = R"sql(SELECT RAZAO_SOCIAL, CGC, INSCRICAO_ESTADUAL
  FROM ZEFRA_FIS.EMPRESA
 WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA
   AND CODIGO_EMPRESA NOT IN (SELECT CODIGO_EMPRESA_FILIAL FROM ZEFRA_FIS.FILIAL
                               WHERE CODIGO_EMPRESA <> CODIGO_EMPRESA_FILIAL
                                 AND COLIGADA = 0)
   AND CODIGO_EMPRESA IN (SELECT CODIGO_EMPRESA FROM ZEFRA.EMPRESAS_PERMITIDAS))sql";

// The company whose chart of accounts the company posts to: its own, or its
// head company's when it is an affiliate without one.
inline constexpr const char* kTemPlano =
    "SELECT COUNT(*) FROM ZEFRA_FIS.CONTA_CONTABIL WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA";
inline constexpr const char* kEmpresaMatriz =
    "SELECT MIN(CODIGO_EMPRESA) FROM ZEFRA_FIS.FILIAL WHERE CODIGO_EMPRESA_FILIAL = "
    ":CODIGO_EMPRESA";

// The book's order number: the fiscal year's journal book.
inline constexpr const char* kNumeroLivro = R"sql(SELECT NUMERO_LIVRO
  FROM ZEFRA_FIS.CONFIGURACAO_EXERCICIO
 WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA
   AND :DATA_FINAL BETWEEN DATA_INICIO AND DATA_FINAL)sql";

inline constexpr const char* kPlano = R"sql(SELECT CODIGO_CONTA_CONTABIL, CLASSIFICACAO, DESCRICAO,
       NIVEL, TIPO_CONTA, NATUREZA
  FROM ZEFRA_FIS.CONTA_CONTABIL
 WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA
 ORDER BY CLASSIFICACAO)sql";

// Debits and credits of every account before the period: before the
// previous year (-2) and in the previous year (-1), apart for the closing
// entries.
inline constexpr const char* kMovimentoAnterior = R"sql(SELECT CONTA, FASE, ENCERRAMENTO,
       SUM(DEBITO) DEBITO, SUM(CREDITO) CREDITO
  FROM (SELECT I.CODIGO_CONTA_CONTABIL CONTA,
               CASE WHEN L.DATA < :ANTERIOR_INICIAL THEN -2 ELSE -1 END FASE,
               %ENCERRAMENTO% ENCERRAMENTO,
               CASE WHEN I.TIPO = 'D' THEN I.VALOR ELSE 0 END DEBITO,
               CASE WHEN I.TIPO = 'C' THEN I.VALOR ELSE 0 END CREDITO
          FROM ZEFRA_FIS.ITEM_LANCAMENTO_CONTABIL I
          JOIN ZEFRA_FIS.LANCAMENTO_CONTABIL L ON L.ID_LANCAMENTO_CONTABIL = I.ID_LANCAMENTO_CONTABIL
         WHERE L.CODIGO_EMPRESA = :CODIGO_EMPRESA
           AND L.DATA < :DATA_INICIAL) M
 GROUP BY CONTA, FASE, ENCERRAMENTO)sql";

// The period's debits and credits of every account by day (the export adds
// the days up by month: formatting every item's date as its month costs more
// than the grouping), apart for the closing entries; with the items counted.
inline constexpr const char* kMovimento = R"sql(SELECT CONTA, DIA, ENCERRAMENTO,
       SUM(DEBITO) DEBITO, SUM(CREDITO) CREDITO, COUNT(*) ITENS
  FROM (SELECT I.CODIGO_CONTA_CONTABIL CONTA,
               L.DATA DIA,
               %ENCERRAMENTO% ENCERRAMENTO,
               CASE WHEN I.TIPO = 'D' THEN I.VALOR ELSE 0 END DEBITO,
               CASE WHEN I.TIPO = 'C' THEN I.VALOR ELSE 0 END CREDITO
          FROM ZEFRA_FIS.ITEM_LANCAMENTO_CONTABIL I
          JOIN ZEFRA_FIS.LANCAMENTO_CONTABIL L ON L.ID_LANCAMENTO_CONTABIL = I.ID_LANCAMENTO_CONTABIL
         WHERE L.CODIGO_EMPRESA = :CODIGO_EMPRESA
           AND L.DATA BETWEEN :DATA_INICIAL AND :DATA_FINAL) M
 GROUP BY CONTA, DIA, ENCERRAMENTO)sql";

// The period's entries that have items (those the file lists).
inline constexpr const char* kContagem = R"sql(SELECT COUNT(*) LANCAMENTOS
  FROM ZEFRA_FIS.LANCAMENTO_CONTABIL L
 WHERE L.CODIGO_EMPRESA = :CODIGO_EMPRESA
   AND L.DATA BETWEEN :DATA_INICIAL AND :DATA_FINAL
   AND EXISTS (SELECT 1 FROM ZEFRA_FIS.ITEM_LANCAMENTO_CONTABIL I
                WHERE I.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL))sql";

// Every item of the period in the printed journal's order (date, sequence of
// the day), an entry's items together. The narrative is the journal's.
inline constexpr const char* kItens = R"sql(SELECT L.ID_LANCAMENTO_CONTABIL,
       L.DATA,
       %ENCERRAMENTO% ENCERRAMENTO,
       C.CLASSIFICACAO,
       I.TIPO,
       I.VALOR,
       TRIM(L.DOCUMENTO) DOCUMENTO,
       SUBSTR(TRIM(H.DESCRICAO) || ' ' || TRIM(L.DOCUMENTO) || ' ' || TRIM(L.COMPLEMENTO) || ' ' || TRIM(I.COMPLEMENTO), 1, 350) HISTORICO_FINAL
  FROM ZEFRA_FIS.ITEM_LANCAMENTO_CONTABIL I
  JOIN ZEFRA_FIS.LANCAMENTO_CONTABIL L ON I.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL
  LEFT JOIN ZEFRA_FIS.HISTORICO H      ON H.ID_HISTORICO = L.ID_HISTORICO
  LEFT JOIN ZEFRA_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = I.CODIGO_CONTA_CONTABIL
 WHERE L.DATA BETWEEN :DATA_INICIAL AND :DATA_FINAL
   AND L.CODIGO_EMPRESA = :CODIGO_EMPRESA
 ORDER BY L.DATA, L.SEQUENCIAL_DIA, L.ID_LANCAMENTO_CONTABIL, I.ID_ITEM_LANCAMENTO)sql";

}  // namespace ecd
