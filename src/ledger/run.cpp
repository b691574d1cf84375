#include "ledger/run.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "db/database.h"
#include "db/names.h"
#include "db/query.h"
#include "session/routines.h"

namespace ledger {

// Written for the fiscal year whose book numbering the run read: without the
// year, every year of the company would take this year's page.
const char* const kGravaNumeracao =
    "UPDATE ZEFRA_FIS.Configuracao_Exercicio \n"
    "   SET ultima_pagina_razao = :pagina, \n"
    "       numero_livro_razao = :livro \n"
    " WHERE Codigo_Empresa = :empresa \n"
    "   AND :Data_Final BETWEEN Data_Inicio AND Data_Final";

namespace {

const char* const kColunasResumo =
    R"json([{"campo":"DESCRICAO_QUEBRA","descricao":"Classificação"},{"campo":"LANCAMENTOS_QUEBRA","descricao":"Lançamentos"},{"campo":"DEBITO_QUEBRA","descricao":"Débito"},{"campo":"CREDITO_QUEBRA","descricao":"Crédito"}])json";
const char* const kColunasDetalhe =
    R"json([{"campo":"ORIGEM","descricao":"Origem"},{"campo":"DATA","descricao":"Data"},{"campo":"SEQUENCIAL_DIA","descricao":"Seq"},{"campo":"CODIGO_FILIAL","descricao":"Filial"},{"campo":"CONTA","descricao":"Conta"},{"campo":"CODIGO_OBJETO_CUSTO","descricao":"Obj"},{"campo":"CONTRA_PARTIDA","descricao":"Contra"},{"campo":"OBJ_CUSTO_CONTRA_PARTIDA","descricao":"Obj"},{"campo":"DOCUMENTO","descricao":"Documento"},{"campo":"HISTORICO","descricao":"Histórico"},{"campo":"ANALITICO","descricao":"Analítico"},{"campo":"DEBITO","descricao":"Débito"},{"campo":"CREDITO","descricao":"Crédito"},{"campo":"USUARIO_CRIACAO","descricao":"Usuário"},{"campo":"DATA_CRIACAO","descricao":"Data Criação"}])json";

// The groups after the first ones can be read in one run when the
// statement's order of the groups is that of their values: accounts whose
// QUEBRA texts keep their numbers' order (whole numbers of at most nine
// digits), classifications that are texts, ordered as such.
bool gruposEmOrdem(const std::vector<db::Value>& grupos, bool classificacao) {
  return std::all_of(grupos.begin(), grupos.end(), [&](const db::Value& v) {
    if (classificacao) return v.type() == db::Value::Type::Text;
    if (v.type() != db::Value::Type::Integer && v.type() != db::Value::Type::Float) return false;
    const double d = v.toFloat();
    return d >= 0 && d <= 999999999 && d == std::floor(d);
  });
}

}  // namespace

Run::Run(db::Database& database, Layout& layout, Request request)
    : CursorRunDe(database, selecao::Janela::Razao, layout, std::move(request)),
      queries(database) {}

Run::~Run() {
  if (layout_.consultas == this) layout_.consultas = nullptr;
  if (layout_.request == &request_) layout_.request = nullptr;
  for (Layout::Analitico& a : layout_.analitico)
    if (a.contraPartida->child().pipeline == contraPartidas_.get())
      a.contraPartida->child().pipeline = nullptr;
}

report::Decimal Run::saldoAnterior(const GrupoSaldo& grupo) {
  LedgerQueries::bind(queries.Q_Saldo_Anterior, parametrosSaldoGrupo(request_, grupo));
  queries.abreSaldoAnterior();
  return report::Decimal::fromDouble(
      queries.Q_Saldo_Anterior.fieldByName("SALDO_ANTERIOR").asFloat());
}

std::vector<report::Decimal> Run::saldosAnteriores(const std::vector<double>& contas) {
  db::ConnectionTurns::Turn vez(database().turns());
  std::vector<report::Decimal> saldos;
  saldos.reserve(contas.size());
  for (double conta : contas) saldos.push_back(saldoAnterior({conta, std::nullopt}));
  return saldos;
}

report::Pipeline& Run::contraPartidas(double lancamento, double item) {
  queries.abreDetalhe(lancamento, item);
  if (!contraPartidas_)
    contraPartidas_ = std::make_unique<report::QueryPipeline>(queries.Q_detalhe);
  return *contraPartidas_;
}

report::Report& Run::escolhido() {
  if (request_.agruparTodos) return layout_.ppRelatorioResumo;
  if (request_.especie == Especie::Classificacao) return layout_.ppRelatorio2;
  return layout_.Report;
}

QString Run::exportColumns() const {
  return QString::fromUtf8(request_.agruparTodos ? kColunasResumo : kColunasDetalhe);
}

DataSetRef Run::exportData() {
  // The summary exports one row per group.
  if (request_.agruparTodos) {
    cursor().setFilter("LINHA", db::Value(1.0));
    cursor().setFiltered(true);
  }
  return cursor();
}

void Run::contraPartida() {
  selecao::GravaListaIn(database(), 99, contasContraPartida(request_.contraPartida));
}

void Run::prepare() {
  validaPeriodo(request_.periodo);
  layout_.request = &request_;
  layout_.consultas = this;
  contraPartida();
  queries.incluirFilhos = request_.incluirFilhos();
  captions();
  // Read before the rows start coming, which then have the connection.
  leNumeracaoLivro();
  reportrun::carregaLogotipo(layout_.logoCarregado,
                             [this](const std::string& png) { layout_.setLogo(png); });
  attachTerms();
  openRows(!contasContraPartida(request_.contraPartida).empty());
}

void Run::captions() {
  Layout& l = layout_;
  QString empresa = request_.empresaTexto;
  if (empresa.isEmpty())
    empresa = selecao::LeEmpresa(database(), janela(), request_.periodo.empresa).empresa;
  const QString aviso = reportrun::avisoLiberacao(
      queries.liberacao(request_.periodo.empresa, request_.periodo.dataInicial));
  l.setCaptions(empresa, filial(), reportrun::textoPeriodo(request_.periodo),
                textoParametros(request_), aviso, legendaQuebra(request_));
  l.posicionaCabecalho(request_.especie == Especie::Classificacao, !aviso.isEmpty());
  db::Query u(database());
  u.setSql(std::string_view("SELECT TRIM(USER) USUARIO FROM DUAL"));
  u.open();
  l.setUsuario(QString::fromStdString(u.field(0).asString()));
}

void Run::leNumeracaoLivro() {
  layout_.numeracaoInicial = {};
  if (const auto n =
          leNumeracao(request_.periodo, request_.numeracaoAutomatica, request_.gravaNumeracao))
    layout_.numeracaoInicial = {n->numero_livro, n->pagina_livro, n->pagina_maxima};
}

void Run::attachTerms() {
  Layout& l = layout_;
  for (report::Report* r : {&l.Report, &l.ppRelatorio2, &l.ppRelatorioResumo})
    reportrun::TermosLivro::retira(*r);
  if (!request_.numeracaoAutomatica) return;
  const selecao::PeriodoFiliais& periodo = request_.periodo;
  Layout* lp = &l;
  l.termos.anexa(
      escolhido(),
      reportrun::livroDoPedido(database(), QStringLiteral("Razão Contábil"), periodo.empresa,
                               periodo.dataInicial, periodo.dataFinal, request_.arquivoDadosLivro),
      [lp] { return lp->paginaLivroAtual(); }, [lp] { return lp->numero_livro; }, nullptr);
}

// The chosen report's statement, read forward. The account ledger and the
// classification ledger in classification order (and their summaries) are
// read one group at a time, so that each run sorts one group's rows and the
// first page does not wait for the whole period (see textoRelatorio).
void Run::openRows(bool desconsidera) {
  Layout& l = layout_;
  for (report::Report* r : {&l.Report, &l.ppRelatorio2, &l.ppRelatorioResumo})
    r->pipeline = nullptr;
  soltaCursor();
  queries.abreDetalhe(0, 0);
  const bool classificacao = request_.especie == Especie::Classificacao;
  const Parametros p = request_.agruparTodos ? parametrosResumo(request_)
                       : classificacao       ? parametrosRelatorio2(request_, desconsidera)
                                             : parametrosRelatorio(request_, desconsidera);
  const char* segmento = request_.especie == Especie::ContaContabil ? "CONTA_QUEBRA"
                         : classificacao && request_.ordem == Ordem::Classificacao
                             ? "CLASSIFICACAO_QUEBRA"
                             : nullptr;
  std::vector<db::Value> grupos;
  if (segmento) {
    // The list reads every account of the range, also those without items,
    // which the whole statement never looks at: one whose classification
    // does not convert to a number only makes the run read the whole period.
    try {
      grupos = valoresSegmento(
          classificacao ? textoClassificacoesRelatorio2() : textoContasRelatorio(), p);
    } catch (const db::Error& e) {
      // Only that: any other failure is the run's, not a reason to read
      // differently.
      if (std::string_view(e.what()).rfind("ORA-01722", 0) != 0) throw;
      segmento = nullptr;
    }
  }
  db::Query* q = nullptr;
  if (request_.agruparTodos) {
    q = &queries.Q_Resumo;
    q->setSql(textoResumo(!segmento       ? std::string()
                          : classificacao ? "C.CLASSIFICACAO = :CLASSIFICACAO_QUEBRA"
                                          : "C.CONTA = :CONTA_QUEBRA"));
    queries.preparaResumo();
  } else if (classificacao) {
    q = &queries.Q_Relatorio2;
    q->setSql(textoRelatorio2(segmento != nullptr));
    queries.preparaRelatorio2();
  } else {
    q = &queries.Q_Relatorio;
    q->setSql(textoRelatorio(segmento != nullptr));
    queries.preparaRelatorio();
  }
  LedgerQueries::bind(*q, p);
  if (segmento) q->bind(segmento, db::Value());
  db::Cursor& linhas = abreCursor(*q, [&](db::Cursor& c) {
    l.chavesSaldo.clear();
    if (segmento && request_.especie == Especie::ContaContabil && !request_.agruparTodos)
      for (const db::Value& g : grupos) l.chavesSaldo.push_back(g.toFloat());
    l.leSaldosIniciais();
    if (segmento && !request_.agruparTodos && gruposEmOrdem(grupos, classificacao))
      c.setRest(classificacao ? textoRelatorio2Restante() : textoRelatorioRestante());
    if (segmento) c.setSegments(segmento, std::move(grupos));
  });
  // An empty ledger prints the opening balance of the whole selection.
  if (!request_.agruparTodos) {
    report::Decimal vazio;
    if (linhas.isEmpty()) {
      LedgerQueries::bind(queries.Q_Saldo_Anterior, parametrosSaldoAnterior(request_));
      queries.abreSaldoAnterior();
      vazio = report::Decimal::fromDouble(
          queries.Q_Saldo_Anterior.fieldByName("SALDO_ANTERIOR").asFloat());
    }
    l.setSaldoVazio(vazio);
  }
  ligaPipeline(escolhido());
}

std::vector<db::Value> Run::valoresSegmento(const std::string& sql, const Parametros& p) {
  db::Query q(database());
  q.setSql(sql);
  const std::vector<std::string> nomes = q.paramNames();
  for (const auto& [nome, valor] : p)
    for (const auto& n : nomes)
      if (db::equalNoCase(n, nome)) q.bind(nome, valor);
  std::vector<db::Value> lista;
  db::Cursor c(q);
  for (c.open(); !c.eof(); c.next()) lista.push_back(c.value(0));
  return lista;
}

void Run::afterOutput(const reportrun::Result& result) {
  queries.Q_Resumo.setFiltered(false);
  escreveNumeracao(result, request_.gravaNumeracao, kGravaNumeracao, layout_.pagina_livro,
                   layout_.numero_livro, request_.periodo);
}

}  // namespace ledger
