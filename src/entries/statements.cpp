/*
 * Holds the listing's SQL texts and turns a request into a ready report query. The optional
 * filters are switched by null parameters rather than by editing the SQL, so the text has just two
 * forms, one for each order. prepararRelatorio() puts the clause of clausulaOrdem() at the marker,
 * closes the query and then binds the parameters; running it is left to the caller. The two
 * caption functions give the texts that name the same choices.
 */
#include "entries/statements.h"

#include "db/query.h"

namespace entries {

const char* const kQ_Usuario =
    "SELECT /*PRG # 8375*/ DISTINCT USUARIO_CRIACAO FROM ZEFRA_FIS.LANCAMENTO_CONTABIL";

// In Oracle, TO_CHAR with '00' keeps a leading place for the sign, so origin 5 becomes " 05" and
// the caption "( 05) ...".
const char* const kQ_Origem = R"sql(SELECT /*PRG # 8375*/ ID_ORIGEM ORIGEM,
       '(' || TO_CHAR(ID_ORIGEM,'00') ||')' || ' ' || DESCRICAO DESCRICAO
  FROM ZEFRA_FIS.ORIGEM
 ORDER BY ID_ORIGEM)sql";

// Selecting from dual gives one row, so "no days" shows as a null in that row and not as an empty
// result. Oracle holds an empty text as null, so TRIM also turns an answer of blanks into null.
const char* const kQ_Liberacao =
    "SELECT /*PRG # 8375*/ "
    "trim(zefra_fis.pkg_contabilizacao.verifica_liberacao(:codigo_empresa, :data_inicial)) datas "
    "FROM dual";

// The creation columns follow :EXIBIR; the optional filters compare a column
// with itself when their parameter is null.
const char* const kQ_Relatorio = R"sql(SELECT /*PRG # 8375*/ L.ID_LANCAMENTO_CONTABIL,
       F.CODIGO_FILIAL,
       L.DATA,
       L.ORIGEM,
       L.SEQUENCIAL_DIA,
       C.CONTA  CONTA_CONTABIL,
       I.CODIGO_OBJETO_CUSTO,
       H.CODIGO_HISTORICO,
       TRIM(SUBSTR(TRIM(TRIM(H.DESCRICAO) || ' ' || TRIM(L.DOCUMENTO) || TRIM(L.COMPLEMENTO) || ' - ' ||TRIM(I.COMPLEMENTO)),1,355)) HISTORICO,
       H.DESCRICAO,
       L.DOCUMENTO,
       L.COMPLEMENTO,
       I.VALOR,
       I.TIPO,
       I.COMPLEMENTO COMPLEMENTO_ITEM,
       DECODE(I.TIPO,'C',I.VALOR) CREDITO,
       DECODE(I.TIPO,'D',I.VALOR) DEBITO,
       TRIM(USER) USUARIO,
       DECODE(NVL(I.ORIGEM_ANALITICA, '.'), '.', NULL, I.ORIGEM_ANALITICA || ' - ' || I.CODIGO_ANALITICO) ANALITICO,
       DECODE(:EXIBIR, 0, NVL(PPL.DATA, L.DATA_CRIACAO ), 1, L.DATA_CRIACAO, 2, L.DATA_ALTERACAO) DATA_CRIACAO,
       DECODE(:EXIBIR, 0, NVL(PPL.USUARIO, L.USUARIO_CRIACAO), 1, L.USUARIO_CRIACAO, 2, L.USUARIO_ALTERACAO) USUARIO_CRIACAO,
       PPL.SUB_ORIGEM,
       TRIM(SUBSTR(TRIM(H.DESCRICAO) || ' ' || TRIM(L.DOCUMENTO) || ' ' || TRIM(L.COMPLEMENTO) || ' ' || TRIM(I.COMPLEMENTO),1,350)) HISTORICO_FINAL
  FROM ZEFRA_FIS.ITEM_LANCAMENTO_CONTABIL I
  JOIN ZEFRA_FIS.LANCAMENTO_CONTABIL L ON I.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL
  JOIN ZEFRA_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = I.CODIGO_CONTA_CONTABIL
  JOIN ZEFRA_FIS.HISTORICO H ON H.ID_HISTORICO = L.ID_HISTORICO
  LEFT JOIN ZEFRA_FIS.FILIAL F ON I.ID_FILIAL = F.ID_FILIAL
  LEFT JOIN TABLE(ZEFRA_FIS.PKG_INTEGRACAO_CONTABIL.PPL_HIST_LANCAMENTO_CONTABIL(L.ID_INTEGRACAO_CONTABIL)) PPL
    ON PPL.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL
 WHERE L.DATA BETWEEN :DATA_INICIAL AND :DATA_FINAL
   AND L.CODIGO_EMPRESA = :EMPRESA
   AND NVL(I.ID_FILIAL,0) IN (SELECT NUMERO FROM ZEFRA.CLAUSULA_IN WHERE CHAVE = 1)
   AND L.DATA_CRIACAO BETWEEN DECODE(:DATA_INICRIACAO,NULL,L.DATA_CRIACAO,:DATA_INICRIACAO) AND DECODE(:DATA_FIMCRIACAO,NULL,L.DATA_CRIACAO,:DATA_FIMCRIACAO)
   AND L.USUARIO_CRIACAO = DECODE(:USUARIO,NULL,L.USUARIO_CRIACAO,:USUARIO)
   AND L.ORIGEM = DECODE(:ORIGEM,NULL,L.ORIGEM,:ORIGEM)
   AND L.DOCUMENTO = DECODE(:DOCUMENTO,NULL,L.DOCUMENTO,:DOCUMENTO)
   AND I.VALOR >= DECODE(:VALOR_INICIAL,NULL,I.VALOR,:VALOR_INICIAL)
   AND I.VALOR <= DECODE(:VALOR_FINAL,NULL,I.VALOR,:VALOR_FINAL)
/*ORDER BY*/)sql";

// Must stand letter for letter in kQ_Relatorio: prepararRelatorio() replaces it without testing
// the search, and a missing marker would make replace() throw std::out_of_range. Being an SQL
// comment, it does no harm where it stays in the text.
const char* const kMarcaOrdem = "/*ORDER BY*/";

std::string clausulaOrdem(Ordem ordem) {
  // The entry and item ids only break ties: the items of an entry stay
  // together and every run lists equal keys in the same order.
  return ordem == Ordem::DataSequencia
             ? " ORDER BY L.DATA, L.SEQUENCIAL_DIA, L.DOCUMENTO, L.ID_LANCAMENTO_CONTABIL, "
               "I.ID_ITEM_LANCAMENTO"
             : " ORDER BY L.DATA, L.DOCUMENTO, L.ID_LANCAMENTO_CONTABIL, I.ID_ITEM_LANCAMENTO";
}

namespace {

// An invalid date gives an empty DateTime; the callers here test isValid() first, so that value is
// not bound.
db::DateTime data(const QDate& d) {
  return d.isValid() ? db::DateTime::date(d.year(), d.month(), d.day()) : db::DateTime{};
}

// What a null means depends on the parameter: a creation limit disappears, because the column is
// then compared with itself, while a null DATA_INICIAL or DATA_FINAL makes the BETWEEN match no
// row.
void bindData(db::Query& q, std::string_view nome, const QDate& d) {
  if (d.isValid())
    q.bindDate(nome, data(d));
  else
    q.bindNull(nome);
}

}  // namespace

// The query may come back from an earlier request, with its text kept when the order is the same.
// A filter that is off is therefore bound to null explicitly, as a skipped parameter could still
// hold the earlier value.
void prepararRelatorio(db::Query& q, const Request& p) {
  std::string texto = kQ_Relatorio;
  // Starts from a fresh copy of the constant, so clauses never pile up. The marker stays in front
  // of the clause.
  texto.replace(texto.find(kMarcaOrdem), std::string_view(kMarcaOrdem).size(),
                std::string(kMarcaOrdem) + clausulaOrdem(p.ordem));
  if (q.sql().text() != texto) q.setSql(texto);
  q.close();
  q.bindFloat("EMPRESA", p.periodo.empresa);
  bindData(q, "DATA_INICIAL", p.periodo.dataInicial);
  bindData(q, "DATA_FINAL", p.periodo.dataFinal);

  if (p.filtraCriacao) {
    bindData(q, "DATA_INICRIACAO", p.criacaoInicial);
    // Creation dates carry the time of day: the last day counts to its end.
    if (p.criacaoFinal.isValid()) {
      db::DateTime fim = data(p.criacaoFinal);
      // A last day of 31 March is bound as 31 March 23:59:59; midnight would leave out what was
      // created during that day.
      fim.hour = 23, fim.minute = 59, fim.second = 59;
      q.bindDateTime("DATA_FIMCRIACAO", fim);
    } else {
      q.bindNull("DATA_FIMCRIACAO");
    }
  } else {
    q.bindNull("DATA_INICRIACAO");
    q.bindNull("DATA_FIMCRIACAO");
  }
  if (p.filtraUsuario)
    q.bindText("USUARIO", p.usuario.toStdString());
  else
    q.bindNull("USUARIO");
  // The filter switched on without a chosen origin counts as off.
  if (p.filtraOrigem && p.origem)
    q.bindFloat("ORIGEM", *p.origem);
  else
    q.bindNull("ORIGEM");
  if (p.filtraDocumento)
    q.bindText("DOCUMENTO", p.documento.toStdString());
  else
    q.bindNull("DOCUMENTO");
  // Both limits are inclusive and bound as they are, so 0 is a real limit: 0 to 0 lists only items
  // whose value is zero.
  if (p.filtraValor) {
    q.bindFloat("VALOR_INICIAL", p.valorInicial);
    q.bindFloat("VALOR_FINAL", p.valorFinal);
  } else {
    q.bindNull("VALOR_INICIAL");
    q.bindNull("VALOR_FINAL");
  }
  // The DECODEs test this number: 0 takes the PPL columns and falls back to the entry's creation,
  // 1 takes the creation, 2 the alteration. Renumbering the enum would change the columns shown.
  q.bindInteger("EXIBIR", static_cast<int>(p.exibir));
}

QString legendaExibir(Exibir exibir) {
  switch (exibir) {
    case Exibir::CriacaoLancamento:
      return QStringLiteral("Criação Lançamento Contábil");
    case Exibir::AlteracaoLancamento:
      return QStringLiteral("Alteração Lançamento Contábil");
    case Exibir::CriacaoOrigem:
      break;
  }
  // Standing after the switch, this also answers a value outside the enum.
  return QStringLiteral("Criação Origem Lançamento");
}

QString legendaOrdem(Ordem ordem) {
  return ordem == Ordem::DataSequencia ? QStringLiteral("Data e Seqüência")
                                       : QStringLiteral("Data e Documento");
}

}  // namespace entries
