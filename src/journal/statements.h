#pragma once
// The journal's statements, in the ERP's Oracle dialect.
namespace journal {

// The journal: every item of the company's entries in the period, by date
// and sequence, restricted to the branches under IN-list key 1.
inline constexpr const char* kRelatorio = R"sql(SELECT /*PRG # 8357*/
       L.ID_LANCAMENTO_CONTABIL,
       L.DATA,
       L.SEQUENCIAL_DIA,
       F.CODIGO_FILIAL,
       C.CONTA,
       L.DOCUMENTO,
       TRIM(H.DESCRICAO) historico1,
       TRIM(L.DOCUMENTO) historico2,
       TRIM(L.COMPLEMENTO) historico3,
       TRIM(I.COMPLEMENTO) HISTORICO4,
       I.VALOR,
       I.TIPO,
       DECODE(I.TIPO,'C',I.VALOR) CREDITO,
       DECODE(I.TIPO,'D',I.VALOR) DEBITO,
       DECODE(I.ORIGEM_ANALITICA,'.',NULL,I.ORIGEM_ANALITICA || ' - ' || I.CODIGO_ANALITICO) ANALITICO,
       I.CODIGO_OBJETO_CUSTO,
       :DATA_INICIAL P_DATA_INICIAL,
       :DATA_FINAL P_DATA_FINAL,
       TRIM(USER) Usuario,
       SUBSTR(TRIM(H.DESCRICAO) || ' ' || TRIM(L.DOCUMENTO) || ' ' || TRIM(L.COMPLEMENTO) || ' ' || TRIM(I.COMPLEMENTO), 1, 350) HISTORICO_FINAL,
       L.DATA_CRIACAO,
       L.USUARIO_CRIACAO
  FROM ZEFRA_FIS.ITEM_LANCAMENTO_CONTABIL I
  JOIN ZEFRA_FIS.LANCAMENTO_CONTABIL L ON I.ID_LANCAMENTO_CONTABIL   = L.ID_LANCAMENTO_CONTABIL
  JOIN ZEFRA_FIS.HISTORICO H           ON H.ID_HISTORICO             = L.ID_HISTORICO
  LEFT JOIN ZEFRA_FIS.FILIAL F         ON F.ID_FILIAL                = I.ID_FILIAL
  JOIN ZEFRA_FIS.CONTA_CONTABIL C      ON C.CODIGO_CONTA_CONTABIL    = I.CODIGO_CONTA_CONTABIL
 WHERE L.DATA BETWEEN :DATA_INICIAL  AND :DATA_FINAL
   AND L.CODIGO_EMPRESA = :CODIGO_EMPRESA
   AND NVL(I.ID_FILIAL,0) IN (SELECT NUMERO FROM ZEFRA.CLAUSULA_IN WHERE CHAVE = 1)
 ORDER BY L.DATA, L.SEQUENCIAL_DIA)sql";

// Released closing days since the start date that still wait for
// reprocessing; null when none.
inline constexpr const char* kLiberacao =
    "SELECT /*PRG # 8357*/ trim(zefra_fis.pkg_contabilizacao.verifica_liberacao(:codigo_empresa, "
    ":data_inicial)) datas FROM dual";

// The numbering write-back.
inline constexpr const char* kGravaNumeracao =
    "UPDATE /*PRG # 8357*/ ZEFRA_FIS.Configuracao_Exercicio\n"
    "SET ultima_pagina = :pagina,\n"
    "numero_livro = :livro\n"
    "WHERE Codigo_Empresa = :empresa\n"
    "AND :Data_Final BETWEEN Data_Inicio AND Data_Final";

// The export's columns ("campo" as the query names it, "descricao" the heading).
inline constexpr const char* kColunas =
    R"json([{"campo":"SEQUENCIAL_DIA","descricao":"Seq"},{"campo":"CODIGO_OBJETO_CUSTO","descricao":"Obj"},{"campo":"CODIGO_FILIAL","descricao":"Filial"},{"campo":"CONTA","descricao":"Conta"},{"campo":"DOCUMENTO","descricao":"Documento"},{"campo":"HISTORICO_FINAL","descricao":"Histórico"},{"campo":"ANALITICO","descricao":"Analítico"},{"campo":"DEBITO","descricao":"Débito"},{"campo":"CREDITO","descricao":"Crédito"},{"campo":"USUARIO_CRIACAO","descricao":"Usuário"},{"campo":"DATA_CRIACAO","descricao":"Data Criação"}])json";

}  // namespace journal
