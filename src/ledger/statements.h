// The general ledger's six statements (Oracle dialect), the values a request
// binds to each, and the queries that hold them with their open hooks.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/query.h"
#include "ledger/request.h"

namespace db {
class Database;
}

namespace ledger {

// Statement texts.
// Q_Relatorio: items by account, cost object or code. `umaConta` adds
// "C.CONTA = :CONTA_QUEBRA": an account ledger is read one account at a time,
// in the order of textoContasRelatorio(), so that each run sorts only one
// account's items and the first page does not wait for the whole year.
std::string textoRelatorio(bool umaConta = false);
// The same from the account :CONTA_QUEBRA on, read in one run (see
// db::Cursor::setRest): the rows of each of those accounts, in order, as
// textoRelatorio(true) gives them one account at a time, provided the
// accounts' QUEBRA texts keep their numbers' order.
std::string textoRelatorioRestante();
std::string textoContasRelatorio();  // the accounts of :CONTA to :CONTA2 in QUEBRA order
// Q_Relatorio2: items by classification. `umaClassificacao` adds
// "C.CLASSIFICACAO = :CLASSIFICACAO_QUEBRA": in classification order (ORDEM
// 0) the ledger is read one classification at a time, in the order of
// textoClassificacoesRelatorio2(), as the account ledger is read by account.
std::string textoRelatorio2(bool umaClassificacao = false);
// The same from the classification :CLASSIFICACAO_QUEBRA on, read in one run
// (ORDEM 0; see textoRelatorioRestante).
std::string textoRelatorio2Restante();
// The classifications of :CLASSIFICACAO_INICIAL to :CLASSIFICACAO_FINAL, in order.
std::string textoClassificacoesRelatorio2();
// Q_Resumo: one total line per group and attribute value. `umGrupo`, when
// given ("C.CONTA = :CONTA_QUEBRA" or "C.CLASSIFICACAO = :CLASSIFICACAO_QUEBRA"),
// restricts both of its branches to one group, to be read one at a time.
std::string textoResumo(const std::string& umGrupo = {});
std::string textoSaldoAnterior();  // Q_Saldo_Anterior: opening balance over the listed branches
std::string textoDetalhe();        // Q_detalhe: the other items of an entry
std::string textoLiberacao();      // Q_Liberacao: released closing days not yet reprocessed

// Named values to bind; a null Value binds null.
using Parametros = std::vector<std::pair<std::string, db::Value>>;

// What a run binds, by statement, for a request. `desconsideraContra` is the
// counterpart-exclusion flag (the memo holds a non-blank line). The open
// hooks' parameters (INCLUIR_FILHOS, INCLUIR_OBJETOS_FILHO) are not included.
Parametros parametrosRelatorio(const Request& r, bool desconsideraContra);
Parametros parametrosRelatorio2(const Request& r, bool desconsideraContra);
Parametros parametrosResumo(const Request& r);
// The opening balance of the whole selection (an empty ledger's label).
Parametros parametrosSaldoAnterior(const Request& r);

// The opening balance of one group of a report: the group's key (account
// number for kinds 0 and 3, cost object for kind 1, analytic code for kind 2)
// and, for an attribute value's balance, the attribute code of the row.
struct GrupoSaldo {
  double chave = 0;
  std::optional<double> codigoAtributo;
};
Parametros parametrosSaldoGrupo(const Request& r, const GrupoSaldo& g);

// The six queries of a ledger run on one connection, with the open hooks
// the window gives them. A query keeps its bound values between openings.
class LedgerQueries {
 public:
  explicit LedgerQueries(db::Database& database);
  db::Database& database() { return database_; }

  db::Query Q_Relatorio;
  db::Query Q_Relatorio2;
  db::Query Q_Resumo;
  db::Query Q_Saldo_Anterior;
  db::Query Q_detalhe;
  db::Query Q_Liberacao;

  // Either "Incluir Objetos Filhos" box: what the open hooks bind.
  bool incluirFilhos = false;

  // Binds the values (unknown names are an error, as for any query).
  static void bind(db::Query& query, const Parametros& values);

  // Open with the hooks: INCLUIR_FILHOS (and, for Q_Relatorio, the reset of
  // the package's running balance) or INCLUIR_OBJETOS_FILHO.
  void abreRelatorio();
  // The hooks alone, for a forward read of the item statements (db::Cursor).
  void preparaRelatorio();
  void preparaRelatorio2();
  void abreRelatorio2();
  void abreResumo();
  // The hook alone, for a forward read (db::Cursor).
  void preparaResumo();
  void abreSaldoAnterior();
  // The other items of an entry (IN-list key 99 holds the accounts left out).
  void abreDetalhe(double idLancamento, double idItem);
  // The days text of the closure warning; empty when there is none.
  QString liberacao(double empresa, const QDate& dataInicial);

 private:
  db::Database& database_;
};

// A date of the request as a statement binds it.
db::Value dataParametro(const QDate& date);

}  // namespace ledger
