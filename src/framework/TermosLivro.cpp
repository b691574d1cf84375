/*
 * Produces the opening and closing terms of an accounting book as two small reports printed around
 * a main one. livroDoPedido gathers the company's row and, through leDadosLivro, the registration
 * data and signatories from a JSON file. The constructor lays both terms out once, and anexa then
 * hands over the data and links them to the main report. Their texts are written only at print
 * time by preenche, because page count, book number and check sums are not settled before that.
 * The main report holds plain pointers to the two terms, so the destructor unlinks them.
 */
#include "framework/TermosLivro.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstdlib>

#include "db/query.h"
#include "report/format.h"

namespace reportrun {

namespace {

// An absent field and a JSON null both give an empty string, which the callers treat as not
// informed. Any other type is refused, so a NIRE written as a number fails while the same digits
// in quotes pass. The record name serves only the message.
QString valor(const QJsonObject& o, const char* registro, const char* campo,
              const QString& arquivo) {
  const QJsonValue v = o.value(QLatin1String(campo));
  if (v.isUndefined() || v.isNull()) return QString();
  if (!v.isString())
    throw DadosLivroInvalidos(QStringLiteral("Arquivo de dados do livro %1: o campo %2.%3 deve "
                                             "ser um texto.")
                                  .arg(arquivo, QLatin1String(registro), QLatin1String(campo))
                                  .toStdString());
  return v.toString().trimmed();
}

// A missing record gives an empty object, so its fields all read as empty. Unlike in valor, an
// explicit null is refused here.
QJsonObject registro(const QJsonObject& raiz, const char* nome, const QString& arquivo) {
  const QJsonValue v = raiz.value(QLatin1String(nome));
  if (v.isUndefined()) return {};
  if (!v.isObject())
    throw DadosLivroInvalidos(
        QStringLiteral("Arquivo de dados do livro %1: o registro %2 deve ser um objeto.")
            .arg(arquivo, QLatin1String(nome))
            .toStdString());
  return v.toObject();
}

QString dinheiro(report::Decimal v) {
  return QString::fromStdString(report::formatNumber(v, "#,0.00;-#,0.00"));
}

QString dataExtenso(const QDate& d) {
  static const char* const meses[] = {"janeiro",  "fevereiro", "março",    "abril",
                                      "maio",     "junho",     "julho",    "agosto",
                                      "setembro", "outubro",   "novembro", "dezembro"};
  // Has to come before the month is used: month() is 0 for an invalid date, which would index the
  // table at -1. A valid 2024-03-05 gives "5 de março de 2024".
  if (!d.isValid()) return QString();
  return QStringLiteral("%1 de %2 de %3")
      .arg(d.day())
      .arg(QString::fromUtf8(meses[d.month() - 1]))
      .arg(d.year());
}

QString data(const QDate& d) {
  return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QString numero(double v) {
  return QString::fromStdString(report::formatNumber(v, "###,###"));
}

}  // namespace

// Reads the whole file and either returns complete data or throws DadosLivroInvalidos with a
// message for the user. Records and most fields are optional; what is present must have the right
// type.
DadosLivro leDadosLivro(const QString& arquivo) {
  QFile f(arquivo);
  if (!f.open(QIODevice::ReadOnly))
    throw DadosLivroInvalidos(
        QStringLiteral("O arquivo de dados do livro %1 não pode ser lido: %2.")
            .arg(arquivo, f.errorString())
            .toStdString());
  QJsonParseError erro{};
  const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &erro);
  // The second test catches text that parses well but has an array at the top instead of an
  // object.
  if (erro.error != QJsonParseError::NoError || !doc.isObject())
    throw DadosLivroInvalidos(
        QStringLiteral(
            "O arquivo de dados do livro %1 não é um objeto JSON válido (posição %2: %3).")
            .arg(arquivo)
            .arg(erro.offset)
            .arg(erro.errorString())
            .toStdString());
  const QJsonObject raiz = doc.object();
  DadosLivro d;
  d.uf = valor(registro(raiz, "0000", arquivo), "0000", "UF", arquivo);
  const QJsonObject i030 = registro(raiz, "I030", arquivo);
  d.nire = valor(i030, "I030", "NIRE", arquivo);
  d.municipio = valor(i030, "I030", "DESC_MUN", arquivo);
  const QString arq = valor(i030, "I030", "DT_ARQ", arquivo);
  // A blank date stays null, and preenche then leaves out the archiving date. Text that is present
  // must be a real date: 05032024 is 5 March 2024, while 31022024 is refused.
  if (!arq.isEmpty()) {
    d.dataArquivamento = QDate::fromString(arq, QStringLiteral("ddMMyyyy"));
    if (!d.dataArquivamento.isValid())
      throw DadosLivroInvalidos(QStringLiteral("Arquivo de dados do livro %1: I030.DT_ARQ \"%2\" "
                                               "não é uma data ddmmaaaa.")
                                    .arg(arquivo, arq)
                                    .toStdString());
  }
  const QJsonValue j930 = raiz.value(QLatin1String("J930"));
  // A missing list is allowed and turns into an empty array, so the loop below does not run and
  // the terms print without signatures. An explicit null counts as present and is refused.
  if (!j930.isUndefined() && !j930.isArray())
    throw DadosLivroInvalidos(
        QStringLiteral("Arquivo de dados do livro %1: J930 deve ser uma lista de signatários.")
            .arg(arquivo)
            .toStdString());
  for (const QJsonValue& v : j930.toArray()) {
    if (!v.isObject())
      throw DadosLivroInvalidos(
          QStringLiteral(
              "Arquivo de dados do livro %1: cada signatário do J930 deve ser um objeto.")
              .arg(arquivo)
              .toStdString());
    const QJsonObject o = v.toObject();
    // The values are matched to the members of Signatario by position, so this order has to change
    // together with that type.
    Signatario s{valor(o, "J930", "IDENT_NOM", arquivo),
                 valor(o, "J930", "IDENT_CPF_CNPJ", arquivo),
                 valor(o, "J930", "IDENT_QUALIF", arquivo), valor(o, "J930", "COD_ASSIN", arquivo),
                 valor(o, "J930", "IND_CRC", arquivo)};
    // The name is the one field a signatory must have, since it is printed under the signature
    // line without a test; the others are skipped when blank.
    if (s.nome.isEmpty())
      throw DadosLivroInvalidos(
          QStringLiteral("Arquivo de dados do livro %1: um signatário do J930 não tem IDENT_NOM.")
              .arg(arquivo)
              .toStdString());
    d.signatarios.push_back(std::move(s));
  }
  return d;
}

// Finds the path of the JSON file: a non-empty environment variable wins, then the same key in the
// file named by CONTABIL_CONFIG. An empty result means that none is configured, and a
// configuration file that cannot be opened gives the same result instead of an error.
QString arquivoDadosLivroConfigurado() {
  if (const char* v = std::getenv("CONTABIL_BOOK_SETTINGS"); v && *v)
    return QString::fromLocal8Bit(v);
  const char* config = std::getenv("CONTABIL_CONFIG");
  if (!config || !*config) return QString();
  QFile f(QString::fromLocal8Bit(config));
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
  QTextStream in(&f);
  QString achado;
  while (!in.atEnd()) {
    const QString linha = in.readLine().trimmed();
    if (linha.startsWith(QLatin1Char('#'))) continue;
    const qsizetype eq = linha.indexOf(QLatin1Char('='));
    // Requires at least one character before the equals sign. The value runs from the first equals
    // sign to the end of the line, so a path may contain another one, and the search goes on so
    // that the last matching line wins.
    if (eq > 0 && linha.left(eq).trimmed() == QLatin1String("CONTABIL_BOOK_SETTINGS"))
      achado = linha.mid(eq + 1).trimmed();
  }
  return achado;
}

// Writes the check of the sums as lines of text for the closing term. It only compares and words
// totals already collected in the members; nothing is added up here.
QString ConferenciaSomas::texto() const {
  QStringList l;
  l << QStringLiteral("CONFERÊNCIA DAS SOMAS");
  l << QStringLiteral("Itens lançados: %1 — débitos %2, créditos %3.")
           .arg(itens)
           .arg(dinheiro(debitoItens), dinheiro(creditoItens));
  // Both sides have to match exactly for the good wording; a difference in debits alone is enough
  // for the other one.
  l << QStringLiteral("Soma dos totais de %1 dias impressos: débitos %2, créditos %3 — %4.")
           .arg(dias)
           .arg(dinheiro(debitoDias), dinheiro(creditoDias),
                debitoDias == debitoItens && creditoDias == creditoItens
                    ? QStringLiteral("conferem com os itens")
                    : QStringLiteral("NÃO CONFEREM com os itens"));
  // Without checked pages the sentence is left out, so the text does not claim a check that was
  // not made.
  if (paginas > 0)
    l << QStringLiteral(
             "Somas a transportar de %1 páginas conferidas com as anteriores mais o "
             "movimento de cada página.")
             .arg(paginas);
  if (diasDesiguais.empty()) {
    l << QStringLiteral("Todos os dias têm débitos iguais aos créditos.");
  } else {
    l << QStringLiteral("Dias em que os débitos diferem dos créditos (%1):")
             .arg(diasDesiguais.size());
    for (const DiaDesigual& d : diasDesiguais)
      l << QStringLiteral("    %1   diferença (débitos − créditos) %2")
               .arg(d.data, dinheiro(d.diferenca));
  }
  for (const QString& f : falhas) l << QStringLiteral("FALHA: ") + f;
  return l.join(QLatin1Char('\n'));
}

TermosLivro::TermosLivro() : abertura("TermoAbertura"), encerramento("TermoEncerramento") {
  monta(abertura, true);
  monta(encerramento, false);
}

// Clears the pointers that anexa put into the main report, which would otherwise point at
// destroyed terms. That report must therefore still exist when this object is destroyed.
TermosLivro::~TermosLivro() {
  if (dono_) retira(*dono_);
}

// Lays out one term; the flag chooses the texts, the element names and the slot in e_, 0 for the
// opening and 1 for the closing. The print callbacks set here keep `this` and the address of the
// term, so the object has to stay where it was built.
void TermosLivro::monta(report::Report& t, bool ehAbertura) {
  Elementos& e = e_[ehAbertura ? 0 : 1];
  t.units = report::Units::Millimetres;
  t.page.paperWidth = 210;
  t.page.paperHeight = 297;
  t.page.marginTop = t.page.marginBottom = t.page.marginLeft = 20;
  t.page.marginRight = 20;
  t.blankReport = true;
  // The paper's 210 mm less the two side margins of 20 mm.
  constexpr double largura = 170;
  report::Band& d = t.detail();
  d.stretch = true;
  d.height = 40;
  auto& titulo = d.add<report::Label>(ehAbertura ? "TituloAbertura" : "TituloEncerramento",
                                      ehAbertura ? "TERMO DE ABERTURA" : "TERMO DE ENCERRAMENTO");
  titulo.setBounds(0, 10, largura, 8);
  titulo.font.size = 16;
  titulo.font.bold = true;
  titulo.alignment = report::Align::Center;
  // The band holds the memo; e_ keeps its address so that preenche can fill it later. The same
  // goes for the signatures and the page label.
  e.corpo = &d.add<report::Memo>(ehAbertura ? "CorpoAbertura" : "CorpoEncerramento");
  e.corpo->setBounds(0, 30, largura, 5);
  e.corpo->font.size = 11;

  report::Band& s = t.summary();
  s.stretch = true;
  s.height = 20;
  e.assinaturas =
      &s.add<report::Memo>(ehAbertura ? "AssinaturasAbertura" : "AssinaturasEncerramento");
  e.assinaturas->setBounds(0, 15, largura, 5);
  e.assinaturas->font.size = 10;
  e.assinaturas->alignment = report::Align::Center;

  report::Band& f = t.pageFooter();
  f.height = 8;
  e.pagina = &f.add<report::Label>(ehAbertura ? "FolhaAbertura" : "FolhaEncerramento");
  e.pagina->setBounds(0, 2, largura, 5);
  e.pagina->font.size = 9;
  e.pagina->alignment = report::Align::Right;
  t.beforePrint = [this, ehAbertura] { preenche(ehAbertura); };
  report::Report* rt = &t;
  f.beforePrint = [this, rt, ehAbertura] {
    // Continues the numbering of the book: with 120 pages already used, page 1 prints as "Folha:
    // 121". Without a callback the count starts from 0.
    const double p = rt->pageNumber() + (paginaLivro_ ? paginaLivro_() : 0);
    e_[ehAbertura ? 0 : 1].pagina->caption = "Folha: " + numero(p).toStdString();
  };
}

// Links the terms to a report before it is printed. The two functions are called while printing,
// so they may return values that are still unknown now. The conference is kept as a pointer and
// must live until the closing term has been printed, whereas the title is copied here and has to
// be set on the report beforehand.
void TermosLivro::anexa(report::Report& r, Livro livro, std::function<double()> paginaLivro,
                        std::function<double()> numeroLivro, const ConferenciaSomas* conferencia) {
  livro_ = std::move(livro);
  paginaLivro_ = std::move(paginaLivro);
  numeroLivro_ = std::move(numeroLivro);
  conferencia_ = conferencia;
  abertura.title = encerramento.title = r.title;
  r.openingSection = &abertura;
  r.closingSection = &encerramento;
  dono_ = &r;
}

void TermosLivro::retira(report::Report& r) {
  r.openingSection = r.closingSection = nullptr;
}

// Runs before a term prints and rebuilds its whole text from the current values, so running it
// again in a later pass replaces the earlier text instead of adding to it.
void TermosLivro::preenche(bool ehAbertura) {
  report::Report& t = ehAbertura ? abertura : encerramento;
  Elementos& e = e_[ehAbertura ? 0 : 1];
  const double base = paginaLivro_ ? paginaLivro_() : 0;
  // The callback takes precedence over the number stored in the book data.
  const double livroNumero = numeroLivro_ ? numeroLivro_() : livro_.numero;
  // The count is the whole book's, terms included: known in the last pass.
  const int folhas = t.pageCount();
  const DadosLivro& d = livro_.dados;
  // Gives "city/state", or the city alone when the state is blank. A state without a city is not
  // printed.
  const QString sede =
      d.municipio.isEmpty()
          ? QString()
          : (d.uf.isEmpty() ? d.municipio : d.municipio + QStringLiteral("/") + d.uf);
  // The optional clauses bring their own leading comma, so a blank field leaves no gap or stray
  // comma in the sentence. The archiving date belongs to the NIRE clause and is not printed
  // without it.
  QString empresa = QStringLiteral("da empresa ") + livro_.empresa;
  if (!sede.isEmpty()) empresa += QStringLiteral(", estabelecida em ") + sede;
  if (!livro_.cnpj.isEmpty())
    empresa += QStringLiteral(", inscrita no CNPJ sob o nº ") + livro_.cnpj;
  if (!livro_.inscricaoEstadual.isEmpty())
    empresa += QStringLiteral(", Inscrição Estadual ") + livro_.inscricaoEstadual;
  if (!d.nire.isEmpty()) {
    empresa += QStringLiteral(
                   ", com seus atos constitutivos arquivados na Junta Comercial sob o "
                   "NIRE ") +
               d.nire;
    if (d.dataArquivamento.isValid()) empresa += QStringLiteral(" em ") + data(d.dataArquivamento);
  }
  // With 120 pages used before and 50 in this book, the text says 50 pages numbered from 121 to
  // 170. The first arg call fills %1, and the next one fills the two markers that remain.
  const QString contem = QStringLiteral("contém %1 folhas numeradas de %2 a %3")
                             .arg(folhas)
                             .arg(numero(base + 1), numero(base + folhas));
  const QString periodo =
      QStringLiteral("do período de %1 a %2").arg(data(livro_.dataInicial), data(livro_.dataFinal));
  // The five texts go in through one arg call, which replaces them in a single pass: a percent
  // sign followed by a digit in a company name is not taken for a marker.
  QString corpo = ehAbertura
                      ? QStringLiteral(
                            "Este livro, que %1, servirá de livro %2 nº %3 %4, para o registro das "
                            "operações %5.")
                            .arg(contem, livro_.natureza, numero(livroNumero), empresa, periodo)
                      : QStringLiteral(
                            "Este livro, que %1, serviu de livro %2 nº %3 %4, para o registro das "
                            "operações %5.")
                            .arg(contem, livro_.natureza, numero(livroNumero), empresa, periodo);
  if (!ehAbertura && conferencia_) corpo += QStringLiteral("\n\n") + conferencia_->texto();
  // The opening term is dated on the first day of the period and the closing term on the last, not
  // on the day of printing.
  const QDate quando = ehAbertura ? livro_.dataInicial : livro_.dataFinal;
  corpo += QStringLiteral("\n\n") +
           (d.municipio.isEmpty() ? QString() : d.municipio + QStringLiteral(", ")) +
           dataExtenso(quando) + QLatin1Char('.');
  e.corpo->lines = corpo.toStdString();

  QStringList a;
  // Stacks one block per signatory: a line to sign on, the name, the optional details, and two
  // empty lines that leave room for the next signature.
  for (const Signatario& s : d.signatarios) {
    a << QStringLiteral("_____________________________________________") << s.nome;
    QString linha = s.qualificacao;
    // The length alone picks the label: 11 characters print as CPF and 14 as CNPJ. The dash is
    // added only when a qualification comes before it.
    if (!s.cpfCnpj.isEmpty())
      linha += (linha.isEmpty() ? QString() : QStringLiteral(" — ")) +
               (s.cpfCnpj.size() > 11 ? QStringLiteral("CNPJ ") : QStringLiteral("CPF ")) +
               s.cpfCnpj;
    if (!linha.isEmpty()) a << linha;
    if (!s.crc.isEmpty()) a << QStringLiteral("CRC ") + s.crc;
    a << QString() << QString();
  }
  e.assinaturas->lines = a.join(QLatin1Char('\n')).toStdString();
}

// Collects what the terms need to know about the book. The book's number is not filled in here; it
// comes from the function given to anexa or from the caller.
TermosLivro::Livro livroDoPedido(db::Database& database, const QString& natureza, double empresa,
                                 const QDate& dataInicial, const QDate& dataFinal,
                                 const QString& arquivoDadosLivro) {
  TermosLivro::Livro livro;
  livro.natureza = natureza;
  livro.dataInicial = dataInicial;
  livro.dataFinal = dataFinal;
  db::Query q(database);
  q.setSql(std::string_view(
      "SELECT RAZAO_SOCIAL,\n"
      "DECODE(LENGTH(CGC),14,SUBSTR(CGC,1,2)||'.'||SUBSTR(CGC,3,3)||'.'||SUBSTR(CGC,6,3)||'/'||"
      "SUBSTR(CGC,9,4)||'-'||SUBSTR(CGC,13,2),CGC) CGC,\n"
      "INSCRICAO_ESTADUAL\n"
      "FROM ZEFRA_FIS.EMPRESA WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA"));
  q.bindFloat("CODIGO_EMPRESA", empresa);
  q.open();
  // An unknown company leaves the three texts empty without an error, and the period and the
  // file's data are still returned.
  if (!q.isEmpty()) {
    const auto texto = [&](const char* nome) {
      return QString::fromStdString(q.fieldByName(nome).asString());
    };
    livro.empresa = texto("RAZAO_SOCIAL");
    livro.cnpj = texto("CGC");
    livro.inscricaoEstadual = texto("INSCRICAO_ESTADUAL");
  }
  // Without a path the registration data stay empty and the terms simply leave those clauses out.
  // A path that is given must lead to a valid file, since the exception from leDadosLivro is
  // passed on to the caller.
  if (!arquivoDadosLivro.isEmpty()) livro.dados = leDadosLivro(arquivoDadosLivro);
  return livro;
}

}  // namespace reportrun
