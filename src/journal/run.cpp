#include "journal/run.h"

#include <QBuffer>
#include <QImage>

#include "journal/statements.h"
#include "session/routines.h"

namespace journal {

namespace {

db::DateTime dbDate(const QDate& d) {
  return db::DateTime{d.year(), d.month(), d.day()};
}

QString dateText(const QDate& d) {
  return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("  /  /    ");
}

// The company's header data as the journal's company list shows it.
constexpr const char* kEmpresa =
    "SELECT /*PRG # 8357*/ CODIGO_EMPRESA || ' - ' || RAZAO_SOCIAL EMPRESA,\n"
    "DECODE(LENGTH(CGC),14,SUBSTR(CGC,1,2)||'.'||SUBSTR(CGC,3,3)||'.'||SUBSTR(CGC,6,3)||'/'||"
    "SUBSTR(CGC,9,4)||'-'||SUBSTR(CGC,13,2),CGC) CGC,\n"
    "INSCRICAO_ESTADUAL\n"
    "FROM ZEFRA_FIS.EMPRESA WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA";

}  // namespace

Run::Run(db::Database& database, Layout& layout, Request request)
    : ReportRun(database),
      Q_Relatorio(database),
      Q_Liberacao(database),
      layout_(layout),
      request_(std::move(request)) {}

Run::~Run() {
  if (layout_.ppRelatorio.pipeline == pipeline_.get()) layout_.ppRelatorio.pipeline = nullptr;
}

QString Run::exportColumns() const {
  return QString::fromUtf8(kColunas);
}

void Run::prepare() {
  Layout& l = layout_;
  l.setOptions(request_.numeracaoAutomatica, request_.gravaNumeracao, request_.imprimeObjetoCusto,
               request_.imprimeAnalitico);
  filial_ =
      reportrun::validaBloco(database(), selecao::Janela::Diario,
                             selecao::PeriodoFiliais{request_.empresa, request_.dataInicial,
                                                     request_.dataFinal, request_.memoFilial});

  l.numero_livro = l.pagina_livro = l.pagina_maxima = 0;
  l.trocaLivroFeita_ = false;
  if (request_.numeracaoAutomatica || request_.gravaNumeracao) {
    const selecao::NumeracaoLivro n = selecao::Pesquisa_Numero_Livro(
        database(), selecao::Janela::Diario, request_.empresa, request_.dataFinal);
    l.numero_livro = n.numero_livro;
    l.pagina_livro = n.pagina_livro;
    l.pagina_maxima = n.pagina_maxima;
    if (request_.gravaNumeracao)
      notaNumeracao(selecao::Janela::Diario, request_.empresa, request_.dataFinal, n);
  } else {
    l.pagina_livro = 1;
  }

  Q_Relatorio.close();
  readCompany();
  Q_Relatorio.setSql(std::string_view(kRelatorio));
  Q_Relatorio.bindFloat("Codigo_Empresa", request_.empresa);
  Q_Relatorio.bindDateTime("Data_Inicial", dbDate(request_.dataInicial));
  Q_Relatorio.bindDateTime("Data_Final", dbDate(request_.dataFinal));
  pipeline_.reset();
  cursor_ = std::make_unique<db::Cursor>(Q_Relatorio);
  cursor_->open();
  pipeline_ = std::make_unique<report::QueryPipeline>(*cursor_);
  l.ppRelatorio.pipeline = pipeline_.get();

  Q_Liberacao.close();
  Q_Liberacao.setSql(std::string_view(kLiberacao));
  Q_Liberacao.bindDateTime("DATA_INICIAL", dbDate(request_.dataInicial));
  Q_Liberacao.bindFloat("CODIGO_EMPRESA", request_.empresa);
  Q_Liberacao.open();
  const db::Field datas = Q_Liberacao.field(0);
  l.setLiberacao(datas.isNull() ? QString() : QString::fromStdString(datas.asString()));

  l.setColumns(request_.imprimeObjetoCusto, request_.imprimeAnalitico);
  loadLogo();
  attachTerms();
}

void Run::attachTerms() {
  report::Report& r = layout_.ppRelatorio;
  if (!request_.numeracaoAutomatica) {
    reportrun::TermosLivro::retira(r);
    return;
  }
  reportrun::TermosLivro::Livro livro;
  livro.natureza = QStringLiteral("Diário Geral");
  livro.dataInicial = request_.dataInicial;
  livro.dataFinal = request_.dataFinal;
  reportrun::leEmpresa(database(), request_.empresa, livro);
  if (!request_.arquivoDadosLivro.isEmpty())
    livro.dados = reportrun::leDadosLivro(request_.arquivoDadosLivro);
  Layout* l = &layout_;
  // The opening term is the book's first page: a change of book shows there.
  layout_.termos.anexa(
      r, std::move(livro),
      [l] {
        l->trocaLivro();
        return l->pagina_livro;
      },
      [l] { return l->numero_livro; }, &layout_.conferencia);
}

void Run::readCompany() {
  db::Query q(database());
  q.setSql(std::string_view(kEmpresa));
  q.bindFloat("CODIGO_EMPRESA", request_.empresa);
  q.open();
  const auto text = [&](const char* name) {
    return q.isEmpty() ? QString() : QString::fromStdString(q.fieldByName(name).asString());
  };
  const QString empresa = request_.empresaTexto.isEmpty() ? text("EMPRESA") : request_.empresaTexto;
  layout_.setCaptions(
      empresa, text("CGC"), text("INSCRICAO_ESTADUAL"), filial_,
      dateText(request_.dataInicial) + QStringLiteral(" a ") + dateText(request_.dataFinal));
}

void Run::loadLogo() {
  if (layout_.logoCarregado || !layout_.ppImage1->visible) return;
  layout_.logoCarregado = true;
  const std::string png = reportrun::logotipoPng();
  if (!png.empty()) layout_.setLogo(png);
}

void Run::afterOutput(const reportrun::Result& result) {
  paginaGravada_ = -1;
  const bool livro = result.outcome == reportrun::Outcome::Completed && result.pages > 0;
  // A book whose printed sums disagree with its items is not complete.
  if (livro && request_.numeracaoAutomatica && !layout_.conferencia.confere())
    throw reportrun::ConferenciaFalhou(layout_.conferencia);
  // Only a complete output of book pages moves the book on: a cancelled or
  // failed one printed no book, and an export prints no pages.
  if (!request_.gravaNumeracao || !livro) return;
  const double pagina = result.pages + layout_.pagina_livro;
  gravaNumeracao(kGravaNumeracao, pagina, layout_.numero_livro, request_.empresa,
                 request_.dataFinal);
  paginaGravada_ = pagina;
}

}  // namespace journal
