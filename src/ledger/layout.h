#pragma once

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

class Layout {
 public:
  Layout();
  ~Layout();
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  report::Report Report;
  report::Report ppRelatorio2;
  report::Report ppRelatorioResumo;
  // The opening and closing terms of a numbered book (attached by the run).
  reportrun::TermosLivro termos;
  // The book page number of report page 0, after a change of book when the
  // stored last page lies beyond the book's size.
  double paginaLivroAtual();

  // Set by the run before each output: the request, the look-ups of the
  // handlers, the header captions and the numbering read at the start.
  const Request* request = nullptr;
  Consultas* consultas = nullptr;
  void setCaptions(const QString& empresa, const QString& filial, const QString& periodo,
                   const QString& parametros, const QString& msg, const QString& legenda);
  // The heading rows after the closure check: the design positions, or for
  // the classification report with a warning a compact heading. Positions
  // once moved stay moved for later runs, as the window keeps them.
  void posicionaCabecalho(bool classificacao, bool aviso);
  void setUsuario(const QString& usuario);
  void setLogo(const std::string& pngOrJpegBytes);
  // The opening balance an empty ledger prints (rule B of the run).
  void setSaldoVazio(report::Decimal saldo);
  struct Numeracao {
    double numero_livro = 0, pagina_livro = 0, pagina_maxima = 0;
  } numeracaoInicial;

  // Window fields the handlers keep (reset at each report start).
  double numero_livro = 0, pagina_livro = 0, pagina_maxima = 0;
  report::Decimal saldo_anterior, saldo_anterior_quebra;
  std::unordered_map<double, report::Decimal> saldosLidos;  // of chavesSaldo, this report
  report::Decimal xLancamentos, xSaldoGeral;
  std::string v_descricao_quebra;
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
  bool saldosIniciaisLidos = false;
  bool logoCarregado = false;

  // The analytic ledger's elements the handlers fill (both analytic reports
  // have one set each).
  struct Analitico {
    report::Report* report = nullptr;
    bool classificacao = false;
    report::Group *grupo = nullptr, *atributo = nullptr, *dia = nullptr;
    report::Label *legenda = nullptr, *LbSaldoAnterior = nullptr,
                  *LbSaldoAnteriorAtributo = nullptr, *LbSaldo = nullptr,
                  *ppLbSubSaldoTotal = nullptr, *ppLbAtributoSaldoTotal = nullptr,
                  *ppLbSaldoTotal = nullptr, *ppQlPagina = nullptr, *usuario = nullptr,
                  *atributoEscolhido = nullptr, *empresa = nullptr, *filial = nullptr,
                  *periodo = nullptr, *parametros = nullptr, *msg = nullptr,
                  *ppQlLancamentos = nullptr, *ppQlSaldoGeral = nullptr;
    report::Label* data = nullptr;
    report::Region* regiao = nullptr;
    report::CheckBox* quebra = nullptr;
    report::Image* logo = nullptr;
    report::Calc *debitoGrupo = nullptr, *creditoGrupo = nullptr, *debitoAtributo = nullptr,
                 *creditoAtributo = nullptr;
    report::SubReport* contraPartida = nullptr;
    // Opening balances of the group and of the attribute value being printed.
    report::Decimal abertura, aberturaAtributo;
    std::string saldoVazio = "0,00";
  };
  Analitico analitico[2];

  struct Resumo {
    report::Label *legenda = nullptr, *ppLbSaldoAnteriorResumo = nullptr,
                  *ppLbSaldoResumo = nullptr, *ppLbSaldoAnteriorResumoAtributo = nullptr,
                  *ppLbAtributoSaldoTotalResumo = nullptr, *ppqlPaginaResumo = nullptr,
                  *ppQlLancamentosResumo = nullptr, *ppQlSaldoGeralResumo = nullptr,
                  *usuario = nullptr, *atributoEscolhido = nullptr, *empresa = nullptr,
                  *filial = nullptr, *periodo = nullptr, *parametros = nullptr, *msg = nullptr;
    report::Region* regiao = nullptr;
    report::CheckBox* quebra = nullptr;
    report::Image* logo = nullptr;
    report::Group* grupo = nullptr;
    report::Line* ppLine26 = nullptr;  // under the header; moves up without the warning
    bool oculto = false;               // the current group is left out (zero balance)
  } resumo;

  // After each page of the classification ledger and when its print dialog
  // closes: gives memory back while the report goes to a window (see
  // reportrun::liberaMemoria); nothing otherwise.
  void Libera_Memoria();

  // The classification ledger's print dialog: no page cache while it is
  // open; memory is given back when it closes.
  void ppRelatorio2PrintDialogCreate();
  void ppRelatorio2PrintDialogClose();

  // Attribute sub-groups print (panel shown and a "Quebra" box ticked).
  bool quebraAtributo() const;

 private:
  void buildAnalitico(int n);
  void buildResumo();
  void inicio(report::Report& r, report::Region* regiao, report::Label* escolhido,
              report::CheckBox* quebra);
  // The opening balance of the current row's group; `atributoDaLinha` takes
  // the attribute code from the row instead of the window's edit.
  report::Decimal saldoAnterior(report::Pipeline& p, bool atributoDaLinha, const char* campoCodigo);
  report::Decimal leSaldo(const GrupoSaldo& grupo);
  void leLoteSaldos(std::vector<double>::const_iterator at);
  void cabecalhoGrupo(Analitico& a);
  void cabecalhoAtributo(Analitico& a);
  void detalhe(Analitico& a);
  void rodapeGrupo(Analitico& a);
  void rodapeAtributo(Analitico& a);
  void rodapePagina(report::Report& r, report::Label* pagina);
  void resumoCabecalho();
  void resumoDetalhe();

  std::shared_ptr<const report::ImageData> logo_;
};

// A group's code as the opening-balance look-up takes it: a number, or the
// text of one ("000001001"); null is 0, the group without a code. Anything
// else is an error: a look-up under a wrong key would print a wrong balance.
double numeroChave(const report::Value& v);

}  // namespace ledger
