/*
 * Turns one request into a listing ready to print: it checks the dates, reads the release dates,
 * opens the report query and fills the layout's header. prepare() leads through these steps in a
 * fixed order and leaves by exception when the dates are wrong or no rows come back. Q_Liberacao
 * stays open from prepare() until montaCabecalho() reads its first field. captions() needs no
 * database, as the looked-up texts are handed to it.
 */
#include "entries/run.h"

#include "entries/statements.h"
#include "report/format.h"

namespace entries {

namespace {

// The tests run before the field is touched, so a query without a current row gives an empty text.
QString texto(const db::Query& q, const char* campo) {
  return q.isEmpty() || q.eof() ? QString()
                                : QString::fromStdString(q.fieldByName(campo).asString());
}

// No bytes means a null picture, and the header then prints without a logo.
std::shared_ptr<const report::ImageData> logotipo() {
  const std::string png = reportrun::logotipoPng();
  return png.empty() ? nullptr : report::ImageData::fromBytes(png);
}

}  // namespace

QString mensagemSemDados() {
  return QStringLiteral("Não existe dados para ser impresso !");
}

// HISTORICO_FINAL appears only here: the printed page composes its history from separate fields
// instead. The other names are fields that the layout prints too.
const char* Run::colunas() {
  return R"json([{"campo":"DATA","descricao":"Data"},{"campo":"SEQUENCIAL_DIA","descricao":"Seq"},{"campo":"CODIGO_OBJETO_CUSTO","descricao":"Obj"},{"campo":"CODIGO_FILIAL","descricao":"Filial"},{"campo":"CONTA_CONTABIL","descricao":"Conta"},{"campo":"DOCUMENTO","descricao":"Documento"},{"campo":"CODIGO_HISTORICO","descricao":"Cod. Historico"},{"campo":"HISTORICO_FINAL","descricao":"Histórico"},{"campo":"ANALITICO","descricao":"Analítico"},{"campo":"DEBITO","descricao":"Débito"},{"campo":"CREDITO","descricao":"Crédito"},{"campo":"ORIGEM","descricao":"Origem"},{"campo":"SUB_ORIGEM","descricao":"Sub Origem"},{"campo":"USUARIO_CRIACAO","descricao":"Usuário"},{"campo":"DATA_CRIACAO","descricao":"Data Criação"}])json";
}

Cabecalho captions(const Request& r, const QString& empresa, const QString& cgc,
                   const QString& inscricao, const QString& filial, const QString& origem,
                   const QString& datasLiberacao) {
  Cabecalho c;
  c.empresa = empresa;
  c.cgc = cgc;
  c.inscricaoEstadual = inscricao;
  c.filial = filial;
  c.periodo = reportrun::textoPeriodo(r.periodo);
  // A ticked filter shows the name it was given, even an empty one; "<Todas>" stands for the
  // filter being off.
  c.origem = r.filtraOrigem ? origem : QStringLiteral("<Todas>");
  // With the filter off the text stays empty, which also hides its label in the layout.
  if (r.filtraCriacao)
    c.criacao = QStringLiteral("Lançamentos digitados em ") +
                reportrun::textoData(r.criacaoInicial) + QStringLiteral(" a ") +
                reportrun::textoData(r.criacaoFinal);
  if (r.filtraUsuario) c.usuario = QStringLiteral("Usuário: ") + r.usuario;
  if (r.filtraDocumento) c.documento = QStringLiteral("Documento: ") + r.documento;
  if (r.filtraValor) {
    const auto valor = [](double v) {
      return QString::fromStdString(report::formatNumber(v, "##,###,##0.00"));
    };
    c.valor = QStringLiteral("Valor entre ") + valor(r.valorInicial) + QStringLiteral(" e ") +
              valor(r.valorFinal);
  }
  c.exibir = legendaExibir(r.exibir);
  c.aviso = reportrun::avisoLiberacao(datasLiberacao);
  return c;
}

Run::Run(db::Database& database, Layout& layout, Request request)
    : CursorRunDe(database, selecao::Janela::Lancamento, layout, std::move(request)),
      Q_Relatorio(database),
      Q_Liberacao(database) {}

QString Run::exportColumns() const {
  return QString::fromUtf8(colunas());
}

// Equal dates pass, as do two blank ones; a blank final date with an initial one set is refused.
void Run::validaDatas() const {
  // The creation dates count whether or not their filter is on; a blank
  // date is the earliest.
  if (request_.criacaoFinal < request_.criacaoInicial)
    throw ReportCheckFailed(QStringLiteral("Data Inicial não pode ser maior que a Data Final!"));
}

void Run::prepare() {
  const Request& r = request_;
  // The period's order is the block's first check; the creation dates' comes
  // with it, before the branches.
  if (r.periodo.dataFinal >= r.periodo.dataInicial) validaDatas();
  // When the period itself is reversed, the creation check above is skipped, so the period's error
  // is the one reported.
  validaPeriodo(r.periodo);

  Q_Liberacao.close();
  Q_Liberacao.setSql(std::string_view(kQ_Liberacao));
  Q_Liberacao.bindFloat("CODIGO_EMPRESA", r.periodo.empresa);
  // A blank date has no year, month or day to bind, so it goes in as null.
  if (r.periodo.dataInicial.isValid())
    Q_Liberacao.bindDate("DATA_INICIAL", db::DateTime::date(r.periodo.dataInicial.year(),
                                                            r.periodo.dataInicial.month(),
                                                            r.periodo.dataInicial.day()));
  else
    Q_Liberacao.bindNull("DATA_INICIAL");
  Q_Liberacao.open();

  soltaCursor();
  prepararRelatorio(Q_Relatorio, r);
  // Thrown before the layout is touched, so an empty result leaves the earlier pipeline and
  // captions in place.
  if (abreCursor(Q_Relatorio).isEmpty()) throw SemDados();
  ligaPipeline(layout_.ppRelatorio());

  montaCabecalho();
  layout_.setFonteLogotipo(logotipo);
}

// Must follow the opening of Q_Liberacao, whose first field it reads.
void Run::montaCabecalho() {
  const Request& r = request_;
  const selecao::EmpresaCabecalho empresa =
      selecao::LeEmpresa(database(), janela(), r.periodo.empresa);
  QString origem;
  // Looks for the code among the origins and stops at the first match. A ticked filter without a
  // value, or with an unknown code, leaves the name empty.
  if (r.filtraOrigem && r.origem) {
    db::Query origens(database());
    origens.setSql(std::string_view(kQ_Origem));
    origens.open();
    for (; !origens.eof(); origens.next())
      if (origens.fieldByName("ORIGEM").asFloat() == *r.origem) {
        origem = texto(origens, "DESCRICAO");
        break;
      }
  }
  // A null becomes an empty text; whether avisoLiberacao makes a warning of it decides between the
  // tall and the compact header.
  const db::Field datas = Q_Liberacao.field(0);
  cabecalho_ =
      captions(r, empresa.empresa, empresa.cgc, empresa.inscricaoEstadual, filial(), origem,
               datas.isNull() ? QString() : QString::fromStdString(datas.asString()));
  layout_.setCabecalho(cabecalho_);
}

}  // namespace entries
