/*
 * Composes the SQL of the ledger reports from shared text blocks, builds the matching lists of
 * named values from a Request, and runs the statements through LedgerQueries. The constructor
 * gives each query its text; a caller then passes a Parametros list to bind and calls an abre
 * method, which closes the query, binds the child-object switch from incluirFilhos and opens it.
 * Text and values are built apart and meet only by name, so a name added to a block must also be
 * added to the parametros function of each statement using that block. incluirFilhos has to be set
 * before a prepara or abre call, which reads it at that moment.
 */
#include "ledger/statements.h"

#include <QDate>

#include "db/database.h"

namespace ledger {

namespace {

// --- shared blocks of the three item statements ---

// Descendants of the objects in the range, for "Incluir Objetos Filhos".
// Written as a recursive WITH at the head of the statement; the depth bound
// ends a parent loop in the data instead of running forever.
const char* const kObjetosFilhos = R"sql(WITH OBJETOS_FILHOS (CODIGO_OBJETO_CUSTO, NIVEL) AS (
  SELECT /*8363*/ OB1.CODIGO_OBJETO_CUSTO, 1
    FROM ZEFRA_GER.OBJETO_CUSTO OB1
   WHERE OB1.CODIGO_OBJETO_CUSTO BETWEEN :OBJETO AND :OBJETO2
     AND :INCLUIR_FILHOS = 1
     AND :FILTRA_OBJETO   = 1
  UNION ALL
  SELECT OB.CODIGO_OBJETO_CUSTO, P.NIVEL + 1
    FROM OBJETOS_FILHOS P
    JOIN ZEFRA_GER.OBJETO_CUSTO OB ON OB.CODIGO_OBJETO_CUSTO_PAI = P.CODIGO_OBJETO_CUSTO
   WHERE P.NIVEL < 1000)
)sql";

// Oracle's ordered hint joins the tables in the order of the FROM clause, so this text is tied to
// kTabelasItens: the aliases L, I, H, C and F must match, and moving a join there changes the
// plan. A hint with an unknown alias raises no error; it is just ignored.
const char* const kDica =
    "/*+ ordered use_nl(L) index (L FIS0569_0027) use_nl(I) index (I FIS0567_0025) "
    "use_nl(H) index (H FIS0248_0005) use_nl(C) index (C FIS0246_0003) "
    "use_nl(F) index (F FIS0566_0001) */";

// Every entry is listed whether or not it has a history line: an entry left
// out would print a closing balance that disagrees with the next opening one.
const char* const kTabelasItens = R"sql(
  FROM ZEFRA_FIS.LANCAMENTO_CONTABIL L
  JOIN ZEFRA_FIS.ITEM_LANCAMENTO_CONTABIL I ON I.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL
  LEFT JOIN ZEFRA_FIS.HISTORICO H ON H.ID_HISTORICO = L.ID_HISTORICO
  JOIN ZEFRA_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = I.CODIGO_CONTA_CONTABIL
  LEFT JOIN ZEFRA_FIS.FILIAL F ON F.ID_FILIAL = I.ID_FILIAL
  LEFT JOIN ZEFRA_GER.OBJETO_CUSTO OC ON OC.CODIGO_OBJETO_CUSTO = I.CODIGO_OBJETO_CUSTO
  LEFT JOIN ZEFRA_GER.ATRIBUTO_UM_OBJETO_CUSTO A1OC ON A1OC.ID_ATRIBUTO_UM_OBJETO_CUSTO = OC.ID_ATRIBUTO_UM_OBJETO_CUSTO
  LEFT JOIN ZEFRA_GER.ATRIBUTO_DOIS_OBJETO_CUSTO A2OC ON A2OC.ID_ATRIBUTO_DOIS_OBJETO_CUSTO = OC.ID_ATRIBUTO_DOIS_OBJETO_CUSTO
  LEFT JOIN ZEFRA_GER.ATRIBUTO_TRES_OBJETO_CUSTO A3OC ON A3OC.ID_ATRIBUTO_TRES_OBJETO_CUSTO = OC.ID_ATRIBUTO_TRES_OBJETO_CUSTO
)sql";

// One condition per attribute, which passes everything while its switch is not 1. With the switch
// on, code 0 compares the column with itself and so accepts any attribute that is present, while
// an item without one drops out, since null = null is not true in SQL. The block starts with AND,
// so it must follow a WHERE that already has a condition.
const char* const kFiltroAtributos = R"sql(
   AND ((:ATRIBUTO1 = 1) AND (A1OC.CODIGO_ATRIBUTO_UM_OBJETO = decode(:CODIGO_ATRIBUTO_UM_OBJETO,0,A1OC.CODIGO_ATRIBUTO_UM_OBJETO,:CODIGO_ATRIBUTO_UM_OBJETO))
        OR  (:ATRIBUTO1 <> 1) )
   AND ((:ATRIBUTO2 = 1) AND (A2OC.CODIGO_ATRIBUTO_DOIS_OBJETO = decode(:CODIGO_ATRIBUTO_DOIS_OBJETO,0,A2OC.CODIGO_ATRIBUTO_DOIS_OBJETO,:CODIGO_ATRIBUTO_DOIS_OBJETO))
        OR  (:ATRIBUTO2 <> 1) )
   AND ((:ATRIBUTO3 = 1) AND (A3OC.CODIGO_ATRIBUTO_TRES_OBJETO = decode(:CODIGO_ATRIBUTO_TRES_OBJETO,0,A3OC.CODIGO_ATRIBUTO_TRES_OBJETO,:CODIGO_ATRIBUTO_TRES_OBJETO))
        OR  (:ATRIBUTO3 <> 1) ))sql";

// An item without a branch counts as branch 0, so it is listed only when 0 is among the numbers
// stored under key 1 of CLAUSULA_IN.
const char* const kPeriodoEmpresaFiliais = R"sql(
   AND L.DATA BETWEEN :DATA_INICIAL AND :DATA_FINAL
   AND L.CODIGO_EMPRESA = :EMPRESA
   AND NVL(I.ID_FILIAL,0) IN (SELECT NUMERO FROM ZEFRA.CLAUSULA_IN WHERE CHAVE = 1))sql";

// The account range is tested only while FILTRA_CONTA is 1, so CONTA and CONTA2 may stay null when
// it is 0. The switch itself must not be null: null <> 1 is not true, and the block would then
// reject every item.
const char* const kFiltroConta = R"sql(
   AND ((:FILTRA_CONTA <> 1) OR (C.CONTA BETWEEN :CONTA AND :CONTA2)))sql";

// The cost objects a filter accepts: object 0 (no object) when the range
// starts at 0, the range itself, or the range's trees.
std::string listaObjetos() {
  // The second and third branches exclude each other through INCLUIR_FILHOS: 0 takes the plain
  // range, 1 takes the rows of OBJETOS_FILHOS, which hold the range itself at level 1 and its
  // descendants below. Any statement using this list must therefore begin with kObjetosFilhos,
  // even when the children are not wanted.
  return R"sql((SELECT 0 FROM DUAL WHERE :OBJETO = 0 AND :FILTRA_OBJETO   = 1
         UNION
         SELECT OB.CODIGO_OBJETO_CUSTO FROM ZEFRA_GER.OBJETO_CUSTO OB
          WHERE OB.CODIGO_OBJETO_CUSTO BETWEEN :OBJETO AND :OBJETO2
            AND :INCLUIR_FILHOS = 0
            AND :FILTRA_OBJETO   = 1
         UNION
         SELECT OBJETOS_FILHOS.CODIGO_OBJETO_CUSTO FROM OBJETOS_FILHOS))sql";
}

// An item without a cost object is compared as 0. A range of 0 to 50 thus keeps such items through
// the first branch of the list, while 1 to 50 drops them.
std::string filtroObjeto() {
  return "\n   AND ((:FILTRA_OBJETO <> 1) OR NVL(I.CODIGO_OBJETO_CUSTO,0) IN\n        " +
         listaObjetos() + ")";
}

// The analytic range; `estrito` tests the origin as Q_Relatorio does (a null
// origin accepts none), otherwise a null origin accepts every origin.
std::string filtroAnalitico(bool estrito) {
  // This piece leaves two parentheses open on purpose; both endings below close them.
  std::string s = R"sql(
   AND ((:FILTRA_ANALITICO <> 1) OR
        (NVL(I.CODIGO_ANALITICO, 0) BETWEEN :CODIGO_ANALITICO AND :CODIGO_ANALITICO2)sql";
  // A null origin never satisfies the plain equality. DECODE, unlike =, treats two nulls as equal,
  // so in the second form a null parameter compares the item's origin with itself and passes.
  if (estrito)
    s += "\n         AND NVL(I.ORIGEM_ANALITICA,0) = :ORIGEM_ANALITICA ) )";
  else
    s += "\n         AND NVL(I.ORIGEM_ANALITICA,0) = "
         "DECODE(:ORIGEM_ANALITICA,NULL,NVL(I.ORIGEM_ANALITICA,0),:ORIGEM_ANALITICA) ) )";
  return s;
}

// The classification number of an account (relies on the decimal comma).
std::string numeroClassificacao(const std::string& c) {
  // The first character becomes the integer part and the rest, without its dots, the decimals:
  // '1.1.02' gives '1,102', that is 1.102. Since trailing zeros carry no weight, '1.1' and '1.10'
  // both give 1.1, so this number can select a range but cannot identify one classification.
  // TO_NUMBER needs a session whose decimal sign is the comma.
  return "NVL(TO_NUMBER(SUBSTR(" + c + ",1,1)||','||REPLACE(SUBSTR(" + c + ",2,LENGTH(" + c +
         ")-1),'.','')),0)";
}

// A null bound becomes 0 here rather than opening its end of the range. Statements that want all
// classifications must bind a wide range or test for null before using this condition.
std::string faixaClassificacao(const std::string& c) {
  return numeroClassificacao(c) +
         " BETWEEN (NVL(:CLASSIFICACAO_INICIAL,0)) AND (NVL(:CLASSIFICACAO_FINAL,0))";
}

// Line breaks are removed, not turned into spaces, so words parted only by a break run together.
// This keeps a multi-line text on one printed line.
std::string limpa(const std::string& campo) {
  return "TRIM( REPLACE( REPLACE(" + campo + ",CHR(10),'') ,CHR(13),'') )";
}

// Joins the history text, the document and the entry's complement, with the item's own complement
// when asked. Oracle concatenates null as nothing, so an entry whose left join finds no history
// still yields the other parts. The cut at 255 comes after the joining, so the last parts are the
// ones lost.
std::string historico(bool complementoItem) {
  std::string s = "SUBSTR(TRIM(" + limpa("H.DESCRICAO") + " || ' ' ||\n              " +
                  limpa("L.DOCUMENTO") + " || ' ' ||\n              " + limpa("L.COMPLEMENTO");
  if (complementoItem) s += " || ' - ' ||\n              " + limpa("I.COMPLEMENTO");
  return s + "), 1, 255) HISTORICO";
}

// CREDITO and DEBITO are null on the opposite side because their DECODE has no default, while
// MOVIMENTO uses 0 so that it can be summed. Debits count as positive: a debit of 100 followed by
// a credit of 30 gives movements 100 and -30 and a running balance of 70. The origin '.' means no
// analytic code and leaves ANALITICO null.
const char* const kColunasValor = R"sql(DECODE(I.TIPO,'C',I.VALOR) CREDITO,
       DECODE(I.TIPO,'D',I.VALOR) DEBITO,
       ( DECODE(I.TIPO,'D',I.VALOR,0) - DECODE(I.TIPO,'C',I.VALOR,0) ) MOVIMENTO,
       DECODE(I.ORIGEM_ANALITICA, '.', NULL, I.ORIGEM_ANALITICA || ' - ' || I.CODIGO_ANALITICO) ANALITICO)sql";

// Both the item and the balance selects use these columns, so each needs the joins aliased A1OC,
// A2OC and A3OC. The names ATRIBUTO1 to ATRIBUTO3 are what atributoEscolhido reads one level
// further out. A row without the attribute gives ' - ' there, not null, because the separator is
// always concatenated.
const char* const kColunasAtributo =
    R"sql(A1OC.CODIGO_ATRIBUTO_UM_OBJETO, A1OC.DESCRICAO DESCRICAO_ATRIBUTO1,
       A2OC.CODIGO_ATRIBUTO_DOIS_OBJETO, A2OC.DESCRICAO DESCRICAO_ATRIBUTO2,
       A3OC.CODIGO_ATRIBUTO_TRES_OBJETO, A3OC.DESCRICAO DESCRICAO_ATRIBUTO3,
       A1OC.CODIGO_ATRIBUTO_UM_OBJETO||' - '||A1OC.DESCRICAO ATRIBUTO1,
       A2OC.CODIGO_ATRIBUTO_DOIS_OBJETO||' - '||A2OC.DESCRICAO ATRIBUTO2,
       A3OC.CODIGO_ATRIBUTO_TRES_OBJETO||' - '||A3OC.DESCRICAO ATRIBUTO3)sql";

// Both functions run for each item, with the entry and item ids as key. The column alias
// CONTRA_PARTIDA cannot be used in the WHERE of the same select, which is why kExcluiContra
// filters one level out, on V.
const char* const kColunasContraPartida =
    R"sql(SUBSTR(ZEFRA_FIS.PKG_LANCAMENTO_CONTABIL.CONTRA_PARTIDA(I.Id_Lancamento_Contabil, I.Id_Item_Lancamento), 1, 100) CONTRA_PARTIDA,
       SUBSTR(ZEFRA_FIS.PKG_LANCAMENTO_CONTABIL.CONTRA_PARTIDA_OBJ_CUSTO(I.Id_Lancamento_Contabil, I.Id_Item_Lancamento), 1, 100) OBJ_CUSTO_CONTRA_PARTIDA)sql";

// `v` is the prefix with its dot, such as "V.". The first switch that is 1 wins, and atributos
// turns on one at most. With none on, the blank constant puts all rows of a group into a single
// attribute, so partitioning by atributo changes nothing.
std::string atributoEscolhido(const std::string& v) {
  return "CASE WHEN :atributo1 = 1 THEN " + v + "atributo1 WHEN :atributo2 = 1 THEN " + v +
         "atributo2 WHEN :atributo3 = 1 THEN " + v + "atributo3 ELSE ' ' END atributo";
}

// Applied inside the subquery x, before the running sums are taken, so a row left out here adds
// nothing to the balances of the rows that remain. A counterpart of blanks only is also dropped,
// as Oracle trims it to null.
const char* const kExcluiContra =
    "\n WHERE (NVL(:DESCONSIDERA_CONTRA,0) = 0) OR  (TRIM(V.CONTRA_PARTIDA) IS NOT NULL)";

// The group columns by kind. `o`, `a`, `c` name the cost object, analytic
// origin and code of the row (items or balances).
std::string descricaoAnalitica(const std::string& a, const std::string& c) {
  return "SUBSTR(ZEFRA_FIS.PKG_LANCAMENTO_CONTABIL.DESCRICAO_ANALITICA(" + a + ", " + c +
         "), 1, 100)";
}

// Zero padding makes text order equal to number order: object 45 becomes ' 000000045', with a
// leading blank for the sign, and sorts before 100. A null object shares the key of object 0. The
// mask holds nine digits; Oracle fills a longer number with '#'.
std::string quebraObjeto(const std::string& o) {
  return "to_char(NVL(" + o + ",0),'000000000')";
}

std::string descricaoQuebraObjeto(const std::string& o) {
  return o + "||' - '||SUBSTR(ZEFRA_MAT.DESCRICAO_OBJETO_CUSTO(" + o + "), 1, 40)";
}

std::string descricaoQuebraAnalitico(const std::string& a, const std::string& c) {
  return a + " || ' - ' || " + c + " ||' - '||" + descricaoAnalitica(a, c);
}

// The ordering key of the classification ledger.
std::string ordemClassificacao() {
  // With ORDEM 0 the rows follow the classification itself. Otherwise an account of level 5 or
  // deeper with a non-zero number is keyed by a leading part of its classification plus its
  // description, so accounts sharing that part sort by description. The others keep their
  // classification as key and fall between them by text comparison.
  return "DECODE(:ORDEM,0,C.CLASSIFICACAO,(case when ((C.CONTA <> 0) AND "
         "(ZEFRA_FIS.PKG_CONTA_CONTABIL.NIVEL(C.CLASSIFICACAO) >= 5)) THEN "
         "SUBSTR(C.CLASSIFICACAO,1,(ZEFRA_FIS.PKG_CONTA_CONTABIL.CLASSIFICACAO(C.CLASSIFICACAO)))"
         "||TRIM(C.DESCRICAO) else C.CLASSIFICACAO end))";
}

// Rows of a group in print order; the entry and item ids settle ties so that
// the running sums follow the printed lines exactly.
const char* const kOrdemItens =
    "x.DATA, x.SEQUENCIAL_DIA, x.ID_LANCAMENTO_CONTABIL, x.ID_ITEM_LANCAMENTO";

// Sets a value by name, replacing an earlier one, so each name appears once and the last call
// wins. selecao depends on this: OBJETO starts as null, takes the kind's range and is then
// overwritten by a ticked filter. Names are compared exactly, including case.
void adiciona(Parametros& p, const std::string& nome, db::Value valor) {
  for (auto& [n, v] : p)
    if (n == nome) {
      v = std::move(valor);
      return;
    }
  p.emplace_back(nome, std::move(valor));
}

// The SQL tests these switches with = 1 and <> 1. Null would satisfy neither, so a switch must
// always be bound as 1 or 0.
db::Value flag(bool on) {
  return db::Value(on ? 1.0 : 0.0);
}

// An empty text goes in as null, which is how a missing analytic origin reaches the DECODE that
// accepts every origin.
db::Value texto(const QString& s) {
  return s.isEmpty() ? db::Value() : db::Value(s.toStdString());
}

// The ticked filter boxes, binding over the kind's own range (the window
// never lets a kind's own filter be ticked).
void filtros(Parametros& p, const Request& r, bool conta) {
  // `conta` is false for the classification ledger, whose text has no account names to bind.
  if (conta && r.filtraContaAtivo()) {
    adiciona(p, "CONTA", db::Value(r.filtroConta.de));
    adiciona(p, "CONTA2", db::Value(r.filtroConta.ate));
  }
  if (r.filtraObjetoAtivo()) {
    adiciona(p, "OBJETO", db::Value(r.filtroObjeto.de));
    adiciona(p, "OBJETO2", db::Value(r.filtroObjeto.ate));
  }
  if (r.filtraAnaliticoAtivo()) {
    adiciona(p, "ORIGEM_ANALITICA", texto(origemCodigo(r.filtroOrigem)));
    adiciona(p, "CODIGO_ANALITICO", db::Value(r.filtroAnalitico.de));
    adiciona(p, "CODIGO_ANALITICO2", db::Value(r.filtroAnalitico.ate));
  }
}

// Period, company; nulls for every optional selection; the kind's range and
// the ticked filters (steps 8.1 to 8.3 and 9.1 to 9.3 of a run).
void selecao(Parametros& p, const Request& r, bool classificacao) {
  adiciona(p, "DATA_INICIAL", dataParametro(r.periodo.dataInicial));
  adiciona(p, "DATA_FINAL", dataParametro(r.periodo.dataFinal));
  adiciona(p, "EMPRESA", db::Value(r.periodo.empresa));
  // Each optional name gets a null first, so the statement has a value for all its names whatever
  // the kind. The nulls also carry meaning: the balance branch of textoResumo takes a null range
  // as no restriction.
  for (const char* n :
       {"OBJETO", "OBJETO2", "CODIGO_ANALITICO", "CODIGO_ANALITICO2", "ORIGEM_ANALITICA"})
    adiciona(p, n, db::Value());
  // The classification ledger is written without kFiltroConta, so the account names must stay out
  // of its list. parametrosSaldoAnterior also relies on their absence.
  if (!classificacao) {
    adiciona(p, "CONTA", db::Value());
    adiciona(p, "CONTA2", db::Value());
    adiciona(p, "FILTRA_CONTA", flag(r.filtraContaAtivo() || r.especie == Especie::ContaContabil));
  }
  // Either source turns the test on: a ticked filter or the kind's own range. Both use the same
  // pair of names, so a single condition in the SQL serves both.
  adiciona(p, "FILTRA_OBJETO", flag(r.filtraObjetoAtivo() || r.especie == Especie::ObjetoCusto));
  adiciona(p, "FILTRA_ANALITICO",
           flag(r.filtraAnaliticoAtivo() || r.especie == Especie::CodigoAnalitico));
  // The classification kind falls to the default, because its range travels in
  // CLASSIFICACAO_INICIAL and CLASSIFICACAO_FINAL, which the parametros functions bind themselves.
  switch (r.especie) {
    case Especie::ContaContabil:
      adiciona(p, "CONTA", db::Value(r.conta.de));
      adiciona(p, "CONTA2", db::Value(r.conta.ate));
      break;
    case Especie::ObjetoCusto:
      adiciona(p, "OBJETO", db::Value(r.objeto.de));
      adiciona(p, "OBJETO2", db::Value(r.objeto.ate));
      break;
    case Especie::CodigoAnalitico:
      adiciona(p, "ORIGEM_ANALITICA", texto(origemCodigo(r.origem)));
      adiciona(p, "CODIGO_ANALITICO", db::Value(r.analitico.de));
      adiciona(p, "CODIGO_ANALITICO2", db::Value(r.analitico.ate));
      break;
    default:
      break;
  }
  // Must stay last, since a ticked filter replaces what was set above.
  filtros(p, r, !classificacao);
}

// Rule A: the chosen attribute's switch and code, the others 0.
void atributos(Parametros& p, const Request& r) {
  static const char* const kSwitch[3] = {"ATRIBUTO1", "ATRIBUTO2", "ATRIBUTO3"};
  static const char* const kCodigo[3] = {"CODIGO_ATRIBUTO_UM_OBJETO", "CODIGO_ATRIBUTO_DOIS_OBJETO",
                                         "CODIGO_ATRIBUTO_TRES_OBJETO"};
  // With index 1 active, ATRIBUTO2 is 1 with its code from the request, and the other two switches
  // and codes are 0. An index outside 0 to 2 leaves all six at 0, which turns the attribute filter
  // off.
  const int ativo = r.atributoAtivo();
  for (int n = 0; n < 3; ++n) {
    adiciona(p, kSwitch[n], flag(n == ativo));
    adiciona(p, kCodigo[n], db::Value(n == ativo ? r.codigoAtributo[n] : 0.0));
  }
}

}  // namespace

db::Value dataParametro(const QDate& d) {
  // An invalid date is bound as null. BETWEEN with a null bound is never true, so an item
  // statement then returns no rows instead of failing here.
  if (!d.isValid()) return db::Value();
  return db::Value(db::DateTime::date(d.year(), d.month(), d.day()));
}

namespace {

// Builds the ledger of kinds 0 to 2 around one extra account condition, `contas`, which must be
// empty or start with AND. QUEBRA is the key that groups and sorts: the padded account, the padded
// object, or the analytic description followed by origin and code, so kind 2 prints by
// description.
std::string textoRelatorioContas(std::string_view contas) {
  std::string quebra = std::string("CASE :ESPECIE WHEN 0 THEN to_char(C.CONTA,'000000000')") +
                       "\n                      WHEN 1 THEN " +
                       quebraObjeto("I.CODIGO_OBJETO_CUSTO") +
                       "\n                      WHEN 2 THEN " +
                       descricaoAnalitica("I.ORIGEM_ANALITICA", "I.CODIGO_ANALITICO") +
                       " || ' - ' || I.ORIGEM_ANALITICA || ' - ' || I.CODIGO_ANALITICO END QUEBRA";
  std::string descricao = std::string("CASE :ESPECIE WHEN 0 THEN C.CONTA||' - '||C.DESCRICAO") +
                          "\n                      WHEN 1 THEN " +
                          descricaoQuebraObjeto("I.CODIGO_OBJETO_CUSTO") +
                          "\n                      WHEN 2 THEN " +
                          descricaoQuebraAnalitico("I.ORIGEM_ANALITICA", "I.CODIGO_ANALITICO") +
                          " END DESCRICAO_QUEBRA";
  // From the inside out: the items are selected and filtered, V drops rows without counterpart, x
  // adds the chosen attribute, and the outer select takes the running sums. SALDO_QUEBRA restarts
  // at each attribute, SALDO only at each group: movements 100 and -30 under attribute A and 50
  // under B give 100, 70, 50 and 100, 70, 120. The final ORDER BY must keep the order of the
  // window clauses, or the balances would not follow the printed lines.
  return std::string(kObjetosFilhos) + "SELECT x.*,\n" +
         "       SUM(x.movimento) over(partition by x.QUEBRA,x.atributo order by x.QUEBRA, "
         "x.atributo, " +
         kOrdemItens + " rows unbounded preceding) SALDO_QUEBRA,\n" +
         "       SUM(x.movimento) over(partition by x.QUEBRA order by x.QUEBRA, x.atributo, " +
         kOrdemItens + " rows unbounded preceding) SALDO\n" + "  FROM (SELECT  V.*,\n       " +
         atributoEscolhido("V.") + ",\n       TRIM(USER) USUARIO\n  FROM (\nSELECT " + kDica +
         "\n       L.ID_LANCAMENTO_CONTABIL, F.CODIGO_FILIAL, L.DATA, L.ORIGEM, "
         "L.SEQUENCIAL_DIA,\n" +
         "       I.ID_ITEM_LANCAMENTO, C.CONTA,\n       " + kColunasContraPartida +
         ",\n       I.CODIGO_OBJETO_CUSTO, I.CODIGO_ANALITICO,\n       " + historico(true) +
         ",\n       L.DOCUMENTO, I.VALOR, I.TIPO,\n       " + kColunasValor + ",\n       " +
         quebra + ",\n       " + descricao + ",\n       " + kColunasAtributo +
         ",\n       L.DATA_CRIACAO, L.USUARIO_CRIACAO" + kTabelasItens + " WHERE 1 = 1" +
         kFiltroAtributos + kPeriodoEmpresaFiliais + kFiltroConta + std::string(contas) +
         filtroObjeto() + filtroAnalitico(true) + "\n ORDER BY QUEBRA, DATA, SEQUENCIAL_DIA\n) V" +
         kExcluiContra + "\n) x\nORDER BY x.QUEBRA, x.atributo, " + kOrdemItens + " ";
}

}  // namespace

// The single-account form adds CONTA_QUEBRA, which parametrosRelatorio does not supply; the caller
// binds it for each account.
std::string textoRelatorio(bool umaConta) {
  return textoRelatorioContas(umaConta ? "\n   AND C.CONTA = :CONTA_QUEBRA" : "");
}

// The unary plus keeps SQLite from the accounts' index: the period's entries
// are read in their own order, as the statement's hint asks, and sorted once.
std::string textoRelatorioRestante() {
  // Takes the accounts from CONTA_QUEBRA onwards. For kind 0 the padded key sorts like the account
  // number, so for accounts of up to nine digits this is a tail of the full report in print order.
  return textoRelatorioContas("\n   AND +C.CONTA >= :CONTA_QUEBRA");
}

// Sorted by the padded text that the ledger uses as QUEBRA, so accounts come in the order their
// groups print. Only the account table is read, so accounts without entries in the period are
// listed too.
std::string textoContasRelatorio() {
  return "SELECT DISTINCT C.CONTA, to_char(C.CONTA,'000000000') QUEBRA\n"
         "  FROM ZEFRA_FIS.CONTA_CONTABIL C\n"
         " WHERE C.CONTA BETWEEN :CONTA AND :CONTA2\n"
         " ORDER BY 2, 1";
}

// Comes in order of the classification text, which equals the print order of textoRelatorio2 only
// while ORDEM is 0; with the other key, descriptions take part in the sorting.
std::string textoClassificacoesRelatorio2() {
  return "SELECT DISTINCT C.CLASSIFICACAO\n"
         "  FROM ZEFRA_FIS.CONTA_CONTABIL C\n"
         " WHERE " +
         faixaClassificacao("C.CLASSIFICACAO") + "\n ORDER BY 1";
}

namespace {

// The classification counterpart of textoRelatorioContas, grouped by ORDEM. Beware of the column
// names: here SALDO_QUEBRA runs over the whole group and SALDO_atributo restarts at each
// attribute, whereas in the other ledger SALDO_QUEBRA is the one that restarts. Movements 100 and
// -30 under attribute A and 50 under B give SALDO_QUEBRA 100, 70, 120 and SALDO_atributo 100, 70,
// 50.
std::string textoRelatorio2Classificacoes(std::string_view classificacoes) {
  return std::string(kObjetosFilhos) + "SELECT x.*,\n" +
         "       SUM(x.movimento) over(partition by x.ORDEM order by x.ORDEM, x.atributo, " +
         kOrdemItens + " rows unbounded preceding) SALDO_QUEBRA,\n" +
         "       SUM(x.movimento) over(partition by x.ORDEM, atributo order by x.ORDEM, "
         "x.atributo," +
         kOrdemItens + " rows unbounded preceding) SALDO_atributo\n" +
         "  FROM (SELECT   V.*,\n       TRIM(USER) USUARIO,\n       " + atributoEscolhido("V.") +
         "\n  FROM (\nSELECT " + kDica +
         "\n       L.ID_LANCAMENTO_CONTABIL, F.CODIGO_FILIAL, L.DATA, L.ORIGEM, "
         "L.SEQUENCIAL_DIA,\n" +
         "       I.ID_ITEM_LANCAMENTO, C.CONTA,\n       " + ordemClassificacao() +
         " ORDEM,\n       " + kColunasContraPartida +
         ",\n       I.CODIGO_OBJETO_CUSTO, I.CODIGO_ANALITICO,\n       " + historico(false) +
         ",\n       L.DOCUMENTO, I.VALOR, I.TIPO,\n       " + kColunasValor +
         ",\n       C.CLASSIFICACAO||' - '||C.CONTA||' - '||C.DESCRICAO DESCRICAO_QUEBRA,\n" +
         "       C.CLASSIFICACAO,\n       " + kColunasAtributo +
         ",\n       L.DATA_CRIACAO, L.USUARIO_CRIACAO" + kTabelasItens + " WHERE 1 = 1" +
         kFiltroAtributos + kPeriodoEmpresaFiliais + filtroObjeto() + filtroAnalitico(false) +
         "\n   AND " + faixaClassificacao("C.CLASSIFICACAO") + std::string(classificacoes) +
         "\n ORDER BY ORDEM, DATA, SEQUENCIAL_DIA\n) V" + kExcluiContra +
         "\n) x\nORDER BY x.ORDEM, x.atributo, " + kOrdemItens + " ";
}

}  // namespace

// As in textoRelatorio, the value of the narrowed form, CLASSIFICACAO_QUEBRA, is not in the list
// of parametrosRelatorio2 and has to be bound by the caller.
std::string textoRelatorio2(bool umaClassificacao) {
  return textoRelatorio2Classificacoes(
      umaClassificacao ? "\n   AND C.CLASSIFICACAO = :CLASSIFICACAO_QUEBRA" : "");
}

// As textoRelatorioRestante, by classification. The classification is text,
// which takes no unary plus on a server: appending nothing keeps the index
// away instead.
std::string textoRelatorio2Restante() {
  // The comparison is by classification text, so it cuts a tail of the print order when ORDEM is
  // 0.
  return textoRelatorio2Classificacoes("\n   AND C.CLASSIFICACAO || '' >= :CLASSIFICACAO_QUEBRA");
}

std::string textoResumo(const std::string& umGrupo) {
  const std::string grupo = umGrupo.empty() ? std::string() : "\n   AND " + umGrupo;
  // The group columns of both branches, by kind; `o`, `a`, `c` are the
  // row's cost object, origin and analytic code.
  auto quebra = [](const std::string& o, const std::string& a, const std::string& c) {
    // Kind 3 groups by account but takes its position from ORDEM. The other kinds get the constant
    // '0' there, which leaves the sorting to QUEBRA. Both branches of the union must produce equal
    // keys, or one account would print as two groups.
    return "CASE :ESPECIE WHEN 0 THEN to_char(C.CONTA,'000000000')\n" +
           std::string("                      WHEN 1 THEN ") + quebraObjeto(o) +
           "\n                      WHEN 2 THEN " + descricaoAnalitica(a, c) +
           "\n                      WHEN 3 THEN to_char(C.CONTA, '000000000') END QUEBRA,\n" +
           "       CASE :ESPECIE WHEN 0 THEN C.CONTA||' - '||C.DESCRICAO\n" +
           "                      WHEN 1 THEN " + descricaoQuebraObjeto(o) +
           "\n                      WHEN 2 THEN " + descricaoQuebraAnalitico(a, c) +
           "\n                      WHEN 3 THEN C.CLASSIFICACAO||'     - '||C.CONTA||' - '||"
           "C.DESCRICAO END DESCRICAO_QUEBRA,\n" +
           "       CASE WHEN :ESPECIE = 3 THEN " + ordemClassificacao() + " ELSE '0' END ORDEM";
  };
  const std::string faixa = faixaClassificacao("C.CLASSIFICACAO");
  // The period's items. The analytic code is filled for kind 2 only, because it is part of the
  // final GROUP BY and would split the groups of other kinds. The two ORDEM conditions apply the
  // same classification range for order 0 and order 1. The balance branch adds rows with a null
  // item id and zero amounts, so an account with a debit of 100, a credit of 30 and older balances
  // still counts 2 entries and a movement of 70.
  const std::string itens =
      "SELECT " + std::string(kDica) +
      "\n       TO_CHAR(I.ID_ITEM_LANCAMENTO) ID_ITEM_LANCAMENTO,\n" +
      "       DECODE(I.TIPO,'C',I.VALOR) CREDITO,\n       DECODE(I.TIPO,'D',I.VALOR) DEBITO,\n" +
      "       DECODE(I.ORIGEM_ANALITICA, '.', NULL, I.ORIGEM_ANALITICA || ' - ' || "
      "I.CODIGO_ANALITICO) ANALITICO,\n" +
      "       DECODE(:ESPECIE,2, I.CODIGO_ANALITICO, NULL) codigo_analitico,\n       " +
      quebra("I.CODIGO_OBJETO_CUSTO", "I.ORIGEM_ANALITICA", "I.CODIGO_ANALITICO") + ",\n       " +
      kColunasAtributo + kTabelasItens + " WHERE 1 = 1" + kFiltroAtributos +
      kPeriodoEmpresaFiliais + kFiltroConta + filtroObjeto() + filtroAnalitico(false) +
      "\n   AND ((:ORDEM <> 0 ) OR (" + faixa + "))" + "\n   AND ((:ORDEM <> 1 ) OR (" + faixa +
      "))" + grupo;
  // Balances brought forward make a group exist for an account (object,
  // code) with no item in the period. The balance table stores "none" as 0
  // (object, code) and '.' (origin); NULLIF gives the groups the items' keys.
  const std::string saldos =
      "/* feito isso p/ trazer somente o saldo para as contas que não tem movimentação no periodo "
      "*/\nSELECT DISTINCT /*+ ordered use_nl(S) index (S FIS0570_0014) use_nl(C) index (C "
      "FIS0246_0001) */\n" +
      std::string("       NULL ID_ITEM_LANCAMENTO, 0 CREDITO, 0 DEBITO,\n") +
      "       DECODE(S.ORIGEM_ANALITICA, '.', NULL, S.ORIGEM_ANALITICA || ' - ' || "
      "S.CODIGO_ANALITICO) ANALITICO,\n" +
      "       DECODE(:ESPECIE,2, NULLIF(S.CODIGO_ANALITICO,0), NULL) codigo_analitico,\n       " +
      quebra("NULLIF(S.CODIGO_OBJETO_CUSTO,0)", "S.ORIGEM_ANALITICA",
             "NULLIF(S.CODIGO_ANALITICO,0)") +
      ",\n       " + kColunasAtributo + R"sql(
  FROM ZEFRA_FIS.CONTA_CONTABIL C
  JOIN ZEFRA_FIS.SALDO_CONTA S ON C.codigo_conta_contabil = S.codigo_conta_contabil
  LEFT JOIN ZEFRA_GER.OBJETO_CUSTO OC ON OC.CODIGO_OBJETO_CUSTO = S.CODIGO_OBJETO_CUSTO
  LEFT JOIN ZEFRA_GER.ATRIBUTO_UM_OBJETO_CUSTO A1OC ON A1OC.ID_ATRIBUTO_UM_OBJETO_CUSTO = OC.ID_ATRIBUTO_UM_OBJETO_CUSTO
  LEFT JOIN ZEFRA_GER.ATRIBUTO_DOIS_OBJETO_CUSTO A2OC ON A2OC.ID_ATRIBUTO_DOIS_OBJETO_CUSTO = OC.ID_ATRIBUTO_DOIS_OBJETO_CUSTO
  LEFT JOIN ZEFRA_GER.ATRIBUTO_TRES_OBJETO_CUSTO A3OC ON A3OC.ID_ATRIBUTO_TRES_OBJETO_CUSTO = OC.ID_ATRIBUTO_TRES_OBJETO_CUSTO
 WHERE NVL(S.ID_FILIAL,0) IN (SELECT NUMERO FROM ZEFRA.CLAUSULA_IN WHERE CHAVE = 1))sql" +
      kFiltroAtributos + R"sql(
   AND ( ( (:CONTA + :CONTA2) IS NULL ) OR ( C.conta BETWEEN :CONTA AND :CONTA2 ) )
   AND ( ( (:OBJETO + :OBJETO2) IS NULL ) OR NVL(S.codigo_objeto_custo,0) IN
        )sql" +
      listaObjetos() +
      R"sql( )
   AND ( ( (:CODIGO_ANALITICO + :CODIGO_ANALITICO2) IS NULL ) OR
         ( NVL(S.codigo_analitico,0) BETWEEN :CODIGO_ANALITICO AND :CODIGO_ANALITICO2
           AND NVL(S.origem_analitica, 'X') = DECODE(:ORIGEM_ANALITICA, NULL, NVL(S.origem_analitica, 'X'), :ORIGEM_ANALITICA) ) )
   AND ( ( (:CLASSIFICACAO_INICIAL + :CLASSIFICACAO_FINAL) IS NULL ) OR ( )sql" +
      faixa + R"sql( ) )
   AND S.DATA < :DATA_INICIAL
   AND C.codigo_empresa = :EMPRESA)sql" +
      grupo;

  return std::string(kObjetosFilhos) + R"sql(SELECT * FROM (
SELECT X.*,
       TRIM(USER) USUARIO,
       SUM(X.LANCAMENTOS) OVER(PARTITION BY X.DESCRICAO_QUEBRA ORDER BY X.ORDEM, X.QUEBRA, X.DESCRICAO_QUEBRA) LANCAMENTOS_QUEBRA,
       SUM(X.DEBITO) OVER(PARTITION BY X.DESCRICAO_QUEBRA ORDER BY X.ORDEM, X.QUEBRA, X.DESCRICAO_QUEBRA) DEBITO_QUEBRA,
       SUM(X.CREDITO) OVER(PARTITION BY X.DESCRICAO_QUEBRA ORDER BY X.ORDEM, X.QUEBRA, X.DESCRICAO_QUEBRA) CREDITO_QUEBRA,
       SUM(X.SALDO_ATUAL) OVER(PARTITION BY X.DESCRICAO_QUEBRA ORDER BY X.ORDEM, X.QUEBRA, X.DESCRICAO_QUEBRA) SALDO_ATUAL_QUEBRA,
       ROW_NUMBER()OVER(PARTITION BY DESCRICAO_QUEBRA ORDER BY DESCRICAO_QUEBRA, ATRIBUTO) LINHA
  FROM (SELECT COUNT(DISTINCT V.ID_ITEM_LANCAMENTO) LANCAMENTOS,
               SUM(V.DEBITO) DEBITO,
               SUM(V.CREDITO) CREDITO,
               NVL(SUM(V.DEBITO), 0) - NVL(SUM(V.CREDITO), 0) SALDO_ATUAL,
               QUEBRA, DESCRICAO_QUEBRA, ORDEM, CODIGO_ANALITICO, ATRIBUTO, V.CODIGO_ATRIBUTO_OBJETO
          FROM (SELECT Y.ID_ITEM_LANCAMENTO,
                       nvl(Y.DEBITO,0) DEBITO,
                       nvl(Y.CREDITO,0) CREDITO,
                       Y.QUEBRA, Y.DESCRICAO_QUEBRA, Y.ORDEM, Y.CODIGO_ANALITICO,
                       )sql" +
         atributoEscolhido("Y.") + R"sql(,
                       CASE WHEN :atributo1 = 1 THEN Y.CODIGO_ATRIBUTO_UM_OBJETO
                            WHEN :atributo2 = 1 THEN Y.CODIGO_ATRIBUTO_DOIS_OBJETO
                            WHEN :atributo3 = 1 THEN Y.CODIGO_ATRIBUTO_TRES_OBJETO
                            ELSE 0 END CODIGO_ATRIBUTO_OBJETO
                  FROM (
)sql" + itens +
         "\nUNION ALL\n" + saldos + R"sql(
) Y ) V
         GROUP BY QUEBRA, DESCRICAO_QUEBRA, ORDEM, ATRIBUTO, V.CODIGO_ATRIBUTO_OBJETO, CODIGO_ANALITICO
       ) X
)ORDER BY ORDEM, QUEBRA, DESCRICAO_QUEBRA, atributo)sql";
}

// Calls the balance function once per listed branch and adds up the results. The branch goes in as
// its id plus 1, which leaves 1 for items without a branch: branch 7 is passed as 8, and the entry
// 0 of the list as 1 through DUAL. The arguments are positional, so their order must match the
// function's signature.
std::string textoSaldoAnterior() {
  const std::string argumentos =
      ":CONTA, :CONTA2, :DATA_INICIAL, @FILIAL@, :OBJETO, :OBJETO2, :ORIGEM_ANALITICA, "
      ":CODIGO_ANALITICO, :CODIGO_ANALITICO2, :INCLUIR_OBJETOS_FILHO, :CLASSIFICACAO_INICIAL, "
      ":CLASSIFICACAO_FINAL, :CODIGO_EMPRESA, :CODIGO_ATRIBUTO_UM_OBJETO, "
      ":CODIGO_ATRIBUTO_DOIS_OBJETO, :CODIGO_ATRIBUTO_TRES_OBJETO, :ATRIBUTO1, :ATRIBUTO2, "
      ":ATRIBUTO3";
  auto chamada = [&](const std::string& filial) {
    // Works on a copy, so the marker is still there for the second call. The 8 is the length of
    // @FILIAL@ and must change along with it.
    std::string a = argumentos;
    a.replace(a.find("@FILIAL@"), 8, filial);
    return "ZEFRA_FIS.PKG_RAZAO_CONTABIL.SALDO_ANTERIOR(" + a + ")";
  };
  // UNION ALL: two branches with the same balance both count.
  return "SELECT /*8363*/ SUM(SALDO_ANTERIOR) SALDO_ANTERIOR FROM (\n  SELECT " +
         chamada("ID_FILIAL + 1") +
         " SALDO_ANTERIOR\n    FROM ZEFRA_FIS.FILIAL\n   WHERE ID_FILIAL IN (SELECT NUMERO FROM "
         "ZEFRA.CLAUSULA_IN WHERE CHAVE = 1)\n  UNION ALL\n  SELECT " +
         chamada("1") +
         " SALDO_ANTERIOR\n    FROM DUAL\n   WHERE 0 IN (SELECT NUMERO FROM ZEFRA.CLAUSULA_IN "
         "WHERE CHAVE = 1))";
}

// Lists the other items of an entry, leaving out the given item and the accounts stored under key
// 99. With no rows under that key nothing is excluded, but a null NUMERO there would make NOT IN
// reject every account.
std::string textoDetalhe() {
  return R"sql(SELECT /*8363*/ F.CODIGO_FILIAL, I.CODIGO_OBJETO_CUSTO, C.CONTA, C.DESCRICAO, I.VALOR, I.TIPO,
       I.ORIGEM_ANALITICA||' - ' || I.CODIGO_ANALITICO ANALITICO
  FROM ZEFRA_FIS.ITEM_LANCAMENTO_CONTABIL I
  JOIN ZEFRA_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = I.CODIGO_CONTA_CONTABIL
  LEFT JOIN ZEFRA_FIS.FILIAL F ON F.ID_FILIAL = I.ID_FILIAL
 WHERE I.ID_LANCAMENTO_CONTABIL = :ID_LANCAMENTO_CONTABIL
   AND I.ID_ITEM_LANCAMENTO <> :ID_ITEM_LANCAMENTO
   AND C.CONTA NOT IN (SELECT CI.NUMERO
                         FROM ZEFRA.CLAUSULA_IN CI
                        WHERE CI.CHAVE = 99)
 ORDER BY C.CONTA, I.ID_ITEM_LANCAMENTO)sql";
}

std::string textoLiberacao() {
  return "SELECT /*PRG# 8363*/  "
         "trim(zefra_fis.pkg_contabilizacao.verifica_liberacao(:codigo_empresa, :data_inicial)) "
         "datas FROM dual";
}

// ESPECIE is sent as the enumerator's number, which the CASE expressions in the SQL test
// literally, so renumbering the enum would change the grouping. INCLUIR_FILHOS is not in this
// list; preparaRelatorio binds it.
Parametros parametrosRelatorio(const Request& r, bool desconsideraContra) {
  Parametros p;
  selecao(p, r, false);
  adiciona(p, "ESPECIE", db::Value(static_cast<double>(r.especie)));
  adiciona(p, "DESCONSIDERA_CONTRA", flag(desconsideraContra));
  atributos(p, r);
  return p;
}

// Binds ORDEM instead of ESPECIE, since this text has no choice by kind. The classification texts
// are turned into numbers for comparison with numeroClassificacao.
Parametros parametrosRelatorio2(const Request& r, bool desconsideraContra) {
  Parametros p;
  selecao(p, r, true);
  adiciona(p, "ORDEM", db::Value(static_cast<double>(r.ordem)));
  adiciona(p, "CLASSIFICACAO_INICIAL", db::Value(Classificacao_Para_Numero(r.classificacaoDe)));
  adiciona(p, "CLASSIFICACAO_FINAL", db::Value(Classificacao_Para_Numero(r.classificacaoAte)));
  adiciona(p, "DESCONSIDERA_CONTRA", flag(desconsideraContra));
  atributos(p, r);
  return p;
}

// Passes false to selecao even for the classification kind, because the summary's text names the
// account values in all cases; for that kind they stay null unless an account filter is ticked.
Parametros parametrosResumo(const Request& r) {
  Parametros p;
  selecao(p, r, false);
  adiciona(p, "ESPECIE", db::Value(static_cast<double>(r.especie)));
  adiciona(p, "ORDEM", db::Value(static_cast<double>(r.ordem)));
  // Kinds 0 to 2 open the whole classification range.
  const bool classificacao = r.especie == Especie::Classificacao;
  // numeroClassificacao puts one digit before the comma, so its results stay below 10 and the
  // range from 0 to 9999999999999999 accepts them all.
  adiciona(p, "CLASSIFICACAO_INICIAL",
           db::Value(classificacao ? Classificacao_Para_Numero(r.classificacaoDe) : 0.0));
  adiciona(p, "CLASSIFICACAO_FINAL",
           db::Value(classificacao ? Classificacao_Para_Numero(r.classificacaoAte)
                                   : 9999999999999999.0));
  atributos(p, r);
  return p;
}

// Values for the opening balance of the whole selection, as opposed to one group. The balance
// function takes ranges but no FILTRA switches, so an unselected range is expressed by null alone.
Parametros parametrosSaldoAnterior(const Request& r) {
  Parametros p;
  adiciona(p, "CODIGO_EMPRESA", db::Value(r.periodo.empresa));
  adiciona(p, "DATA_INICIAL", dataParametro(r.periodo.dataInicial));
  for (const char* n :
       {"OBJETO", "OBJETO2", "CODIGO_ANALITICO", "CODIGO_ANALITICO2", "ORIGEM_ANALITICA"})
    adiciona(p, n, db::Value());
  // For the classification kind the accounts are bound as 0 and the range goes through the
  // classification numbers. For the other kinds it is the reverse, with the classification left
  // null.
  if (r.especie == Especie::Classificacao) {
    adiciona(p, "CONTA", db::Value(0.0));
    adiciona(p, "CONTA2", db::Value(0.0));
    adiciona(p, "CLASSIFICACAO_INICIAL", db::Value(Classificacao_Para_Numero(r.classificacaoDe)));
    adiciona(p, "CLASSIFICACAO_FINAL", db::Value(Classificacao_Para_Numero(r.classificacaoAte)));
  } else {
    for (const char* n : {"CONTA", "CONTA2", "CLASSIFICACAO_INICIAL", "CLASSIFICACAO_FINAL"})
      adiciona(p, n, db::Value());
  }
  atributos(p, r);
  // Builds the full selection aside and copies only the names this statement has, so the FILTRA
  // switches and DATA_FINAL stay out. For the classification kind `s` holds no CONTA or CONTA2, so
  // the zeros set above survive the copy.
  Parametros s;
  selecao(s, r, r.especie == Especie::Classificacao);
  for (const char* n : {"CONTA", "CONTA2", "OBJETO", "OBJETO2", "ORIGEM_ANALITICA",
                        "CODIGO_ANALITICO", "CODIGO_ANALITICO2"})
    for (const auto& [nome, valor] : s)
      if (nome == n) adiciona(p, n, valor);
  return p;
}

// Values for the opening balance of one group: g.chave is bound as both ends of a range, which the
// kind makes an object, an analytic code or an account.
Parametros parametrosSaldoGrupo(const Request& r, const GrupoSaldo& g) {
  Parametros p;
  adiciona(p, "CODIGO_EMPRESA", db::Value(r.periodo.empresa));
  adiciona(p, "DATA_INICIAL", dataParametro(r.periodo.dataInicial));
  for (const char* n :
       {"CONTA", "CONTA2", "OBJETO", "OBJETO2", "CODIGO_ANALITICO", "CODIGO_ANALITICO2",
        "ORIGEM_ANALITICA", "CLASSIFICACAO_INICIAL", "CLASSIFICACAO_FINAL"})
    adiciona(p, n, db::Value());
  // The request is copied so that the active attribute's code can be replaced by the group's own.
  // With a requested code of 0, each attribute line would otherwise carry a balance not limited to
  // its attribute. A group without a code keeps the requested one.
  Request comCodigo = r;
  const int ativo = r.atributoAtivo();
  if (ativo >= 0 && g.codigoAtributo) comCodigo.codigoAtributo[ativo] = *g.codigoAtributo;
  atributos(p, comCodigo);
  // Kind 3 groups are accounts too: the account number selects exactly the
  // group's items, where a classification number may be shared by two
  // classifications (1.1 and 1.10).
  switch (r.especie) {
    case Especie::ObjetoCusto:
      adiciona(p, "OBJETO", db::Value(g.chave));
      adiciona(p, "OBJETO2", db::Value(g.chave));
      break;
    case Especie::CodigoAnalitico:
      adiciona(p, "ORIGEM_ANALITICA", texto(origemCodigo(r.origem)));
      adiciona(p, "CODIGO_ANALITICO", db::Value(g.chave));
      adiciona(p, "CODIGO_ANALITICO2", db::Value(g.chave));
      break;
    default:
      adiciona(p, "CONTA", db::Value(g.chave));
      adiciona(p, "CONTA2", db::Value(g.chave));
      break;
  }
  // Applies ticked filters on the other dimensions, so an account group with an object filter
  // opens with the balance of those objects only, in line with the items listed.
  filtros(p, r, true);
  return p;
}

// Only the texts are set here, in their unrestricted forms. Values must be bound before a query is
// opened, and a caller wanting the one-group or remaining-groups form replaces the text.
LedgerQueries::LedgerQueries(db::Database& database)
    : Q_Relatorio(database),
      Q_Relatorio2(database),
      Q_Resumo(database),
      Q_Saldo_Anterior(database),
      Q_detalhe(database),
      Q_Liberacao(database),
      database_(database) {
  Q_Relatorio.setSql(textoRelatorio());
  Q_Relatorio2.setSql(textoRelatorio2());
  Q_Resumo.setSql(textoResumo());
  Q_Saldo_Anterior.setSql(textoSaldoAnterior());
  Q_detalhe.setSql(textoDetalhe());
  Q_Liberacao.setSql(textoLiberacao());
}

// Later calls with the same name set it again, so values for one group can be bound after the
// general ones.
void LedgerQueries::bind(db::Query& query, const Parametros& values) {
  for (const auto& [name, value] : values) query.bind(name, value);
}

// Leaves Q_Relatorio closed and ready, for callers that open it in their own way; abreRelatorio
// adds the opening.
void LedgerQueries::preparaRelatorio() {
  Q_Relatorio.close();
  Q_Relatorio.bind("INCLUIR_FILHOS", flag(incluirFilhos));
  // Uses a query of its own, so the text and values of Q_Relatorio stay untouched. The call must
  // come before the ledger is opened; the other two prepara methods have no such step.
  db::Query reset(database_);
  reset.setSql("BEGIN\nZEFRA_FIS.PKG_RAZAO_CONTABIL.SET_SALDO_ATUAL(0, 0);\nEND;");
  reset.execSql();
}

void LedgerQueries::abreRelatorio() {
  preparaRelatorio();
  Q_Relatorio.open();
}

void LedgerQueries::preparaRelatorio2() {
  Q_Relatorio2.close();
  Q_Relatorio2.bind("INCLUIR_FILHOS", flag(incluirFilhos));
}

void LedgerQueries::abreRelatorio2() {
  preparaRelatorio2();
  Q_Relatorio2.open();
}

void LedgerQueries::preparaResumo() {
  Q_Resumo.close();
  Q_Resumo.bind("INCLUIR_FILHOS", flag(incluirFilhos));
}

void LedgerQueries::abreResumo() {
  preparaResumo();
  Q_Resumo.open();
}

// The switch has another name here, INCLUIR_OBJETOS_FILHO, because it is an argument of the
// balance function and not part of the OBJETOS_FILHOS block.
void LedgerQueries::abreSaldoAnterior() {
  Q_Saldo_Anterior.close();
  Q_Saldo_Anterior.bind("INCLUIR_OBJETOS_FILHO", flag(incluirFilhos));
  Q_Saldo_Anterior.open();
}

// Suited to being called for one item after another: the statement is prepared on the first call
// and later calls change just the two ids. Closing first ends the previous item's result, so its
// rows must have been read by then.
void LedgerQueries::abreDetalhe(double idLancamento, double idItem) {
  Q_detalhe.close();
  Q_detalhe.bind("ID_LANCAMENTO_CONTABIL", db::Value(idLancamento));
  Q_detalhe.bind("ID_ITEM_LANCAMENTO", db::Value(idItem));
  if (!Q_detalhe.prepared()) Q_detalhe.prepare();
  Q_detalhe.open();
}

// The statement selects from dual and so returns exactly one row, which is why the field is read
// without testing for an empty result.
QString LedgerQueries::liberacao(double empresa, const QDate& dataInicial) {
  Q_Liberacao.close();
  Q_Liberacao.bind("CODIGO_EMPRESA", db::Value(empresa));
  Q_Liberacao.bind("DATA_INICIAL", dataParametro(dataInicial));
  Q_Liberacao.open();
  return QString::fromStdString(Q_Liberacao.fieldByName("DATAS").asString());
}

}  // namespace ledger
