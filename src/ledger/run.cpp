#include "ledger/run.h"

#include <algorithm>
#include <cmath>
#include <string_view>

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

QString dataTexto(const QDate& d) {
  return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("  /  /    ");
}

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
    : ReportRun(database), queries(database), layout_(layout), request_(std::move(request)) {}

Run::~Run() {
  for (report::Report* r : {&layout_.Report, &layout_.ppRelatorio2, &layout_.ppRelatorioResumo})
    if (r->pipeline == pipeline_.get()) r->pipeline = nullptr;
  if (layout_.queries == &queries) layout_.queries = nullptr;
  if (layout_.request == &request_) layout_.request = nullptr;
}

report::Report& Run::escolhido() {
  if (request_.agruparTodos) return layout_.ppRelatorioResumo;
  if (request_.especie == Classificacao) return layout_.ppRelatorio2;
  return layout_.Report;
}

QString Run::exportColumns() const {
  return QString::fromUtf8(request_.agruparTodos ? kColunasResumo : kColunasDetalhe);
}

DataSetRef Run::exportData() {
  // The summary exports one row per group.
  if (request_.agruparTodos) {
    cursor_->setFilter("LINHA", db::Value(1.0));
    cursor_->setFiltered(true);
  }
  return *cursor_;
}

void Run::contraPartida() {
  selecao::GravaListaIn(database(), 99, contasContraPartida(request_.contraPartida));
}

void Run::prepare() {
  Layout& l = layout_;
  filial_ = reportrun::validaBloco(database(), selecao::Janela::Razao, request_.periodo);
  l.request = &request_;
  l.queries = &queries;
  contraPartida();
  const bool desconsidera = !contasContraPartida(request_.contraPartida).empty();
  queries.incluirFilhos = request_.incluirFilhos();
  for (report::Report* r : {&l.Report, &l.ppRelatorio2, &l.ppRelatorioResumo})
    r->pipeline = nullptr;

  // Header captions.
  QString empresa = request_.empresaTexto;
  if (empresa.isEmpty()) {
    db::Query q(database());
    q.setSql(std::string_view(
        "SELECT CODIGO_EMPRESA || '-' || RAZAO_SOCIAL EMPRESA FROM ZEFRA_FIS.EMPRESA WHERE "
        "CODIGO_EMPRESA = :CODIGO_EMPRESA"));
    q.bindFloat("CODIGO_EMPRESA", request_.periodo.empresa);
    q.open();
    if (!q.isEmpty()) empresa = QString::fromStdString(q.field(0).asString());
  }
  const QString datas = queries.liberacao(request_.periodo.empresa, request_.periodo.dataInicial);
  const QString msg = datas.isEmpty()
                          ? QString()
                          : QStringLiteral(
                                "Os dados deste relatório podem estar inconsistentes, pois houve "
                                "liberação de fechamento nos dias ") +
                                datas + QStringLiteral(" que ainda não foram reprocessadas.");
  l.setCaptions(empresa, filial_,
                dataTexto(request_.periodo.dataInicial) + QStringLiteral(" a ") +
                    dataTexto(request_.periodo.dataFinal),
                textoParametros(request_), msg, legendaQuebra(request_));
  l.posicionaCabecalho(request_.especie == Classificacao, !msg.isEmpty());
  {
    db::Query u(database());
    u.setSql(std::string_view("SELECT TRIM(USER) USUARIO FROM DUAL"));
    u.open();
    l.setUsuario(QString::fromStdString(u.field(0).asString()));
  }

  // Read before the rows start coming, which then have the connection.
  l.numeracaoInicial = {};
  if (request_.numeracaoAutomatica || request_.gravarNumeracao) {
    const selecao::NumeracaoLivro n = selecao::Pesquisa_Numero_Livro(
        database(), selecao::Janela::Razao, request_.periodo.empresa, request_.periodo.dataFinal);
    l.numeracaoInicial = {n.numero_livro, n.pagina_livro, n.pagina_maxima};
    if (request_.gravarNumeracao)
      notaNumeracao(selecao::Janela::Razao, request_.periodo.empresa, request_.periodo.dataFinal,
                    n);
  }
  loadLogo();
  for (report::Report* r : {&l.Report, &l.ppRelatorio2, &l.ppRelatorioResumo})
    reportrun::TermosLivro::retira(*r);
  if (request_.numeracaoAutomatica) {
    reportrun::TermosLivro::Livro livro;
    livro.natureza = QStringLiteral("Razão Contábil");
    livro.dataInicial = request_.periodo.dataInicial;
    livro.dataFinal = request_.periodo.dataFinal;
    reportrun::leEmpresa(database(), request_.periodo.empresa, livro);
    if (!request_.arquivoDadosLivro.isEmpty())
      livro.dados = reportrun::leDadosLivro(request_.arquivoDadosLivro);
    Layout* lp = &l;
    l.termos.anexa(
        escolhido(), std::move(livro), [lp] { return lp->paginaLivroAtual(); },
        [lp] { return lp->numero_livro; }, nullptr);
  }

  // The chosen report's statement, read forward. The account ledger and the
  // classification ledger in classification order (and their summaries) are
  // read one group at a time, so that each run sorts one group's rows and the
  // first page does not wait for the whole period (see textoRelatorio).
  pipeline_.reset();
  cursor_.reset();
  queries.abreDetalhe(0, 0);
  const bool classificacao = request_.especie == Classificacao;
  const Parametros p = request_.agruparTodos ? parametrosResumo(request_)
                       : classificacao       ? parametrosRelatorio2(request_, desconsidera)
                                             : parametrosRelatorio(request_, desconsidera);
  const char* segmento = request_.especie == ContaContabil      ? "CONTA_QUEBRA"
                         : classificacao && request_.ordem == 0 ? "CLASSIFICACAO_QUEBRA"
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
  cursor_ = std::make_unique<db::Cursor>(*q);
  l.chavesSaldo.clear();
  if (segmento && request_.especie == ContaContabil && !request_.agruparTodos)
    for (const db::Value& g : grupos) l.chavesSaldo.push_back(g.toFloat());
  l.leSaldosIniciais();
  if (segmento && !request_.agruparTodos && gruposEmOrdem(grupos, classificacao))
    cursor_->setRest(classificacao ? textoRelatorio2Restante() : textoRelatorioRestante());
  if (segmento) cursor_->setSegments(segmento, std::move(grupos));
  cursor_->open();
  pipeline_ = std::make_unique<report::QueryPipeline>(*cursor_);
  // An empty ledger prints the opening balance of the whole selection.
  if (!request_.agruparTodos) {
    report::Decimal vazio;
    if (cursor_->isEmpty()) {
      LedgerQueries::bind(queries.Q_Saldo_Anterior, parametrosSaldoAnterior(request_));
      queries.abreSaldoAnterior();
      vazio = report::Decimal::fromDouble(
          queries.Q_Saldo_Anterior.fieldByName("SALDO_ANTERIOR").asFloat());
    }
    l.setSaldoVazio(vazio);
  }
  escolhido().pipeline = pipeline_.get();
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

void Run::loadLogo() {
  if (layout_.logoCarregado) return;
  layout_.logoCarregado = true;
  const std::string png = reportrun::logotipoPng();
  if (!png.empty()) layout_.setLogo(png);
}

void Run::afterOutput(const reportrun::Result& result) {
  queries.Q_Resumo.setFiltered(false);
  paginaGravada_ = -1;
  // Only a complete output of book pages moves the book on.
  if (!request_.gravarNumeracao || result.outcome != reportrun::Outcome::Completed ||
      result.pages <= 0)
    return;
  const double pagina = result.pages + layout_.pagina_livro;
  gravaNumeracao(kGravaNumeracao, pagina, layout_.numero_livro, request_.periodo.empresa,
                 request_.periodo.dataFinal);
  paginaGravada_ = pagina;
}

}  // namespace ledger
