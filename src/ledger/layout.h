#pragma once

#include <array>
#include <unordered_map>
#include <vector>
// The general ledger's three reports: the analytic ledger `Report` (groups
// by account, cost object or analytic code), the analytic ledger by
// classification `ppRelatorio2` (the same kinds of bands over Q_Relatorio2,
// with its own names and places) and the summary `ppRelatorioResumo` (one
// block per group, grand totals).
//
// Balances follow one rule, whatever the database's choice of rows: a
// group's closing balance is its opening balance plus its debits minus its
// credits, summed exactly; a line's running balance is the opening balance
// of the innermost group printed around it (the attribute value's when
// attribute headers print, else the group's) plus the movement of the lines
// printed so far in that group, in printed order; the summary's grand total
// is the sum of the closing balances the groups print.
#include <QString>

#include <memory>
#include <string>

#include "framework/TermosLivro.h"
#include "ledger/request.h"
#include "report/decimal.h"
#include "report/report.h"

namespace ledger {

struct GrupoSaldo;

// What the band handlers look up in the database while pages are made. The
// run implements it over its own statements, for as long as it lives; the
// layout reads the database only through it.
class Consultas {
 public:
  virtual ~Consultas() = default;
  // The opening balance of a group (with an attribute code: of that value).
  virtual report::Decimal saldoAnterior(const GrupoSaldo& grupo) = 0;
  // The opening balances of several accounts, in one turn on the connection
  // (the rows' read-ahead waits meanwhile), in their order.
  virtual std::vector<report::Decimal> saldosAnteriores(const std::vector<double>& contas) = 0;
  // The other items of an entry (the counterpart details of a line whose
  // counterpart is DIVERSOS), as rows valid until the next call.
  virtual report::Pipeline& contraPartidas(double lancamento, double item) = 0;
};

// The balance text: ",0.00 D;,0.00 C;,0.00" (a debit balance with D, a
// credit balance without sign with C, zero as 0,00).
std::string textoSaldo(report::Decimal saldo);

class Layout;

// What every ledger report prints in its page header and footer: the logo,
// the attribute echo, the header captions, the user and the book's page.
// Each report is a banded report of its own over the window's shared state.
class RelatorioRazao : public report::Report {
 public:
  RelatorioRazao(const RelatorioRazao&) = delete;
  RelatorioRazao& operator=(const RelatorioRazao&) = delete;

  void setCaptions(const QString& empresa, const QString& filial, const QString& periodo,
                   const QString& parametros, const QString& msg);
  void setUsuario(const QString& usuario);
  void setLogo(std::shared_ptr<const report::ImageData> logo);

  report::Image* logo = nullptr;
  report::Region* regiao = nullptr;
  report::Label* atributoEscolhido = nullptr;
  report::CheckBox* quebra = nullptr;
  report::Label *empresa = nullptr, *filial = nullptr, *periodo = nullptr, *parametros = nullptr,
                *msg = nullptr, *usuario = nullptr, *paginaLivro = nullptr;
  // The group caption ("Conta: ", "Classificação:  ", ...).
  report::Label* legenda = nullptr;

 protected:
  RelatorioRazao(Layout& comum, const char* nome);
  // Report start: the attribute echo and the book numbering read by the run.
  void inicio();
  // The page footer's book page number.
  void numeraPagina();

  Layout& comum_;
};

// The analytic ledgers: one line per item, the group's and the attribute
// value's opening balance, running balances, day, attribute and group
// totals, the counterpart list. `Report` and `ppRelatorio2` print the same
// kinds of bands with their own names, places and differences.
class RelatorioAnalitico : public RelatorioRazao {
 public:
  report::Group *grupo = nullptr, *atributo = nullptr, *dia = nullptr;
  report::Label *LbSaldoAnterior = nullptr, *LbSaldoAnteriorAtributo = nullptr, *LbSaldo = nullptr,
                *ppLbSubSaldoTotal = nullptr, *ppLbAtributoSaldoTotal = nullptr,
                *ppLbSaldoTotal = nullptr, *ppQlLancamentos = nullptr, *ppQlSaldoGeral = nullptr;
  report::Label* data = nullptr;
  report::Calc *debitoGrupo = nullptr, *creditoGrupo = nullptr, *debitoAtributo = nullptr,
               *creditoAtributo = nullptr;
  report::SubReport* contraPartida = nullptr;

  // The opening balance an empty ledger prints (rule B of the run).
  void setSaldoVazio(report::Decimal saldo) { saldoVazio_ = textoSaldo(saldo); }

 protected:
  RelatorioAnalitico(Layout& comum, const char* nome, bool classificacao);

  void cabecalhoGrupo();
  void cabecalhoAtributo();
  void detalhe();
  void rodapeAtributo();
  void rodapeGrupo();

  const bool classificacao_;

 private:
  // The book's self-check, after each line and footer has printed: the
  // printed totals against the sums of the printed lines, the printed closing
  // balances against the opening balance plus that movement.
  struct Soma {
    report::Decimal debito, credito;
  };
  void linhaImpressa();
  void confere(const Soma& soma, const report::Calc* debito, const report::Calc* credito,
               const QString& onde);
  void confereSaldo(report::Decimal abertura, const Soma& soma, const report::Label* impresso,
                    const QString& onde);

  // Opening balances of the group and of the attribute value being printed.
  report::Decimal abertura_, aberturaAtributo_;
  std::string saldoVazio_ = "0,00";
  report::Calc *debitoDia_ = nullptr, *creditoDia_ = nullptr;
  Soma somaGrupo_, somaAtributo_, somaDia_;
  std::string grupoAtual_, atributoAtual_, diaAtual_;
};

// The analytic ledger by account, cost object or analytic code.
class RelatorioPrincipal : public RelatorioAnalitico {
 public:
  explicit RelatorioPrincipal(Layout& comum);
};

// The analytic ledger by classification.
class RelatorioClassificacao : public RelatorioAnalitico {
 public:
  explicit RelatorioClassificacao(Layout& comum);
  // After each page and when its print dialog closes: gives memory back
  // while the report goes to a window (see reportrun::liberaMemoria);
  // nothing otherwise.
  void Libera_Memoria();
  // Its print dialog: no page cache while it is open; memory is given back
  // when it closes.
  void ppRelatorio2PrintDialogCreate();
  void ppRelatorio2PrintDialogClose();
  // The heading rows after the closure check: the design positions, or with
  // a warning a compact heading. Positions once moved stay moved for later
  // runs, as the window keeps them.
  void posicionaCabecalho(bool aviso);
};

// The summary: one block per group with its totals from the result set,
// optionally a line per attribute value, grand totals at the end.
class RelatorioResumo : public RelatorioRazao {
 public:
  explicit RelatorioResumo(Layout& comum);

  report::Group* grupo = nullptr;
  report::Label *ppLbSaldoAnteriorResumo = nullptr, *ppLbSaldoResumo = nullptr,
                *ppLbSaldoAnteriorResumoAtributo = nullptr, *ppLbAtributoSaldoTotalResumo = nullptr,
                *ppQlLancamentosResumo = nullptr, *ppQlSaldoGeralResumo = nullptr;
  report::Line* ppLine26 = nullptr;  // under the header; moves up without the warning

 private:
  void ppRelatorioResumoBeforePrint();
  void ppGroupHeaderBand7BeforePrint();
  void ppDetailBand3BeforePrint();
  void ppSummaryBand2BeforePrint();
  // The book's self-check after the group's block and the grand totals.
  void grupoImpresso();
  void totaisImpressos();

  report::Decimal saldo_anterior_, xLancamentos_, xSaldoGeral_;
  std::string v_descricao_quebra_;
  bool oculto_ = false;  // the current group is left out (zero balance)
  // Of the group being printed: its opening balance and the sums of its
  // attribute lines; of the whole report: the closing balances printed.
  report::Decimal abertura_, debitoLinhas_, creditoLinhas_, fechamentos_, lancamentos_;
  long linhas_ = 0;
  std::string grupoAtual_;
};

// The window's three ledger reports and what they share: the request and
// look-ups the run sets, the book numbering and the opening balances read
// ahead of the rows.
class Layout {
 public:
  Layout();
  ~Layout();
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  // Set by the run before each output: the request, the look-ups of the
  // handlers, the header captions and the numbering read at the start.
  const Request* request = nullptr;
  Consultas* consultas = nullptr;
  void setCaptions(const QString& empresa, const QString& filial, const QString& periodo,
                   const QString& parametros, const QString& msg, const QString& legenda);
  // The heading rows after the closure check (see
  // RelatorioClassificacao::posicionaCabecalho).
  void posicionaCabecalho(bool classificacao, bool aviso);
  void setUsuario(const QString& usuario);
  void setLogo(const std::string& pngOrJpegBytes);
  // The opening balance an empty ledger prints (rule B of the run).
  void setSaldoVazio(report::Decimal saldo);
  struct Numeracao {
    double numero_livro = 0, pagina_livro = 0, pagina_maxima = 0;
  } numeracaoInicial;

  // The book numbering as the page footers move it (reset at each report
  // start from numeracaoInicial).
  double numero_livro = 0, pagina_livro = 0, pagina_maxima = 0;
  // The book page number of report page 0, after a change of book when the
  // stored last page lies beyond the book's size.
  double paginaLivroAtual();

  // Opening-balance lookups made since the last report start.
  long long consultasSaldo = 0;
  // The account ledger's groups in reading order (set by the run; empty for
  // other ledgers). Their opening balances are read a batch at a time, from
  // the group that needs one: read one by one, each would wait for the
  // rows' read-ahead to finish sorting the group after.
  std::vector<double> chavesSaldo;
  // The first batch, read by the run before the rows start coming: the first
  // page then does not wait for the read-ahead's first long step. The next
  // report start keeps what it read.
  void leSaldosIniciais();
  bool logoCarregado = false;

  // Attribute sub-groups print (panel shown and a "Quebra" box ticked).
  bool quebraAtributo() const;
  // The opening balance of the current row's group; `atributoDaLinha` takes
  // the attribute code from the row instead of the window's edit.
  report::Decimal saldoAnterior(report::Pipeline& p, bool atributoDaLinha, const char* campoCodigo);
  // A report start: the numbering from what the run read, and the balances
  // read ahead kept for this generation only.
  void iniciaRelatorio();

  RelatorioPrincipal Report;
  RelatorioClassificacao ppRelatorio2;
  RelatorioResumo ppRelatorioResumo;
  std::array<report::Report*, 3> relatorios() {
    return {&Report, &ppRelatorio2, &ppRelatorioResumo};
  }
  // The check of what the report being printed prints (its sums and
  // balances), for the closing term and the run.
  reportrun::ConferenciaSomas conferencia;
  // The opening and closing terms of a numbered book (attached by the run;
  // taken off the report before the reports go).
  reportrun::TermosLivro termos;

 private:
  report::Decimal leSaldo(const GrupoSaldo& grupo);
  void leLoteSaldos(std::vector<double>::const_iterator at);

  std::unordered_map<double, report::Decimal> saldosLidos_;  // of chavesSaldo, this report
  bool saldosIniciaisLidos_ = false;
  std::shared_ptr<const report::ImageData> logo_;
};

// A group's code as the opening-balance look-up takes it: a number, or the
// text of one ("000001001"); null is 0, the group without a code. Anything
// else is an error: a look-up under a wrong key would print a wrong balance.
double numeroChave(const report::Value& v);

}  // namespace ledger
