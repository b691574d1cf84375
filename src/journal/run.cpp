/*
 * Sets up one journal request and settles its numbering once the output is over. prepare() checks
 * the period before any query of its own, loads the numbering into the shared Layout, opens the
 * statement as a cursor, then sets the release warning, columns, logo and terms. While pages
 * print, the layout may move to the next book, so afterOutput() takes the numbering from the
 * Layout and not from what prepare() loaded. The Layout outlives the run, so what an earlier
 * request left in it is reset here.
 */
#include "journal/run.h"

#include "journal/statements.h"

namespace journal {

namespace {

db::DateTime dbDate(const QDate& d) {
  return db::DateTime{d.year(), d.month(), d.day()};
}

}  // namespace

Run::Run(db::Database& database, Layout& layout, Request request)
    : CursorRunDe(database, selecao::Janela::Diario, layout, std::move(request)),
      Q_Relatorio(database),
      Q_Liberacao(database) {}

QString Run::exportColumns() const {
  return QString::fromUtf8(kColunas);
}

void Run::prepare() {
  Layout& l = layout_;
  const selecao::PeriodoFiliais& periodo = request_.periodo;
  l.setOptions(request_.numeracaoAutomatica, request_.gravaNumeracao, request_.imprimeObjetoCusto,
               request_.imprimeAnalitico);
  validaPeriodo(periodo);

  l.numero_livro = l.pagina_livro = l.pagina_maxima = 0;
  // trocaLivro() acts once a request; left set by an earlier request, this flag would stop the
  // change of book in this one.
  l.trocaLivroFeita_ = false;
  if (const auto n = leNumeracao(periodo, request_.numeracaoAutomatica, request_.gravaNumeracao)) {
    l.numero_livro = n->numero_livro;
    l.pagina_livro = n->pagina_livro;
    l.pagina_maxima = n->pagina_maxima;
  } else {
    // bookPageNumber() adds this to the report page, so without stored numbering report page 1
    // counts as 2.
    l.pagina_livro = 1;
  }

  soltaCursor();
  Q_Relatorio.close();
  readCompany();
  Q_Relatorio.setSql(std::string_view(kRelatorio));
  Q_Relatorio.bindFloat("Codigo_Empresa", periodo.empresa);
  Q_Relatorio.bindDateTime("Data_Inicial", dbDate(periodo.dataInicial));
  Q_Relatorio.bindDateTime("Data_Final", dbDate(periodo.dataFinal));
  abreCursor(Q_Relatorio);
  ligaPipeline(l.ppRelatorio);

  Q_Liberacao.close();
  Q_Liberacao.setSql(std::string_view(kLiberacao));
  Q_Liberacao.bindDateTime("DATA_INICIAL", dbDate(periodo.dataInicial));
  Q_Liberacao.bindFloat("CODIGO_EMPRESA", periodo.empresa);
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
    // An earlier numbered request may have left its terms on this same report.
    reportrun::TermosLivro::retira(r);
    return;
  }
  const selecao::PeriodoFiliais& periodo = request_.periodo;
  Layout* l = &layout_;
  // The opening term is the book's first page: a change of book shows there.
  layout_.termos.anexa(
      r,
      reportrun::livroDoPedido(database(), QStringLiteral("Diário Geral"), periodo.empresa,
                               periodo.dataInicial, periodo.dataFinal, request_.arquivoDadosLivro),
      [l] {
        // The change of book has to come before the read, or the opening term would get the old
        // book's page.
        l->trocaLivro();
        return l->pagina_livro;
      },
      [l] { return l->numero_livro; }, &layout_.conferencia);
}

void Run::readCompany() {
  const selecao::EmpresaCabecalho e =
      selecao::LeEmpresa(database(), janela(), request_.periodo.empresa);
  layout_.setCaptions(request_.empresaTexto.isEmpty() ? e.empresa : request_.empresaTexto, e.cgc,
                      e.inscricaoEstadual, filial(), reportrun::textoPeriodo(request_.periodo));
}

void Run::loadLogo() {
  if (!layout_.ppImage1->visible) return;
  reportrun::carregaLogotipo(layout_.logoCarregado,
                             [this](const std::string& png) { layout_.setLogo(png); });
}

// The throw comes before the write-back, so a numbered book that fails the check does not get its
// numbering saved.
void Run::afterOutput(const reportrun::Result& result) {
  // A book whose printed sums disagree with its items is not complete.
  if (result.outcome == reportrun::Outcome::Completed && result.pages > 0 &&
      request_.numeracaoAutomatica && !layout_.conferencia.confere())
    throw reportrun::ConferenciaFalhou(layout_.conferencia);
  escreveNumeracao(result, request_.gravaNumeracao, kGravaNumeracao, layout_.pagina_livro,
                   layout_.numero_livro, request_.periodo);
}

}  // namespace journal
