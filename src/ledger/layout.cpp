/*
 * Builds the printed forms of the accounting ledger and checks their sums while they print. The
 * constructors lay out bands from tables of names and positions and install handlers; before a
 * band prints, its handler turns the current pipeline row and the opening balances into captions,
 * and after it prints, another handler adds up the same row independently and records any
 * difference in the shared `conferencia`. Two analytic ledgers share one class, a summary has its
 * own, and `Layout` owns all three with the request, the query object, the cache of opening
 * balances and the book page counters. `request` and `consultas` must be set before a report with
 * rows runs, and captions and header positions belong before the run too.
 */
#include "ledger/layout.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include <tuple>

#include "db/database.h"
#include "framework/Desenho.h"
#include "framework/ReportRun.h"
#include "ledger/statements.h"
#include "report/format.h"
#include "report/query_pipeline.h"

namespace ledger {

// Turns a group key into a number, whichever type the column arrives in. A double passes unchanged
// and a null becomes 0; text loses its outer blanks and must then parse completely, so "
// 000000123" gives 123 while "12a" or a text of blanks throws. Throwing matters because the number
// selects whose opening balance is read, and a wrong key would print another group's balance.
double numeroChave(const report::Value& v) {
  if (const double* d = std::get_if<double>(&v)) return *d;
  if (std::holds_alternative<std::monostate>(v)) return 0;
  if (const std::string* s = std::get_if<std::string>(&v)) {
    // to_char(n, '000000000') leaves a blank for the sign.
    const auto first = s->find_first_not_of(' ');
    const auto last = s->find_last_not_of(' ');
    if (first != std::string::npos) {
      const char* begin = s->data() + first;
      const char* end = s->data() + last + 1;
      double n = 0;
      const auto [at, error] = std::from_chars(begin, end, n);
      // `at == end` rejects trailing characters such as the "a" of "12a", and the finite test is
      // needed because from_chars also accepts "inf" and "nan".
      if (error == std::errc() && at == end && std::isfinite(n)) return n;
    }
  }
  throw std::runtime_error("Razão Contábil: o código do grupo \"" + report::plainText(v) +
                           "\" não é um número");
}

namespace {

// Printable width in millimetres: the 210 of the paper less the two 6.35 side margins set in
// `pagina`. The full-width rules use it, so it has to change together with those margins.
constexpr double kWidth = 197.3;
// Movements keep a minus sign when negative; balances go through `textoSaldo` instead, which shows
// the side with a letter.
constexpr const char* kMoney = "#,0.00;-#,0.00";
constexpr const char* kVendor = "Zefra Sistemas";

using desenho::fonte;

// The box height follows the font: points times 0.3528 give millimetres, plus 0.4 of slack, so a 6
// pt label is about 2.52 high. The caption must not be null, since its first character is read to
// choose `autoSize`; callers that need the other choice set it on the returned label.
report::Label& label(report::Band& b, const char* name, const char* caption, double left,
                     double width, double top, report::Font f,
                     report::Align a = report::Align::Left) {
  auto& l = b.add<report::Label>(name, caption);
  l.setBounds(left, top, width, f.size * 0.3528 + 0.4);
  l.font = f;
  l.alignment = a;
  // A caption of the design takes the width of its text, as the designer
  // sized its box to it; a text set at run time keeps to its box.
  l.autoSize = *caption != '\0';
  return l;
}

report::DBText& campo(report::Band& b, const char* name, const char* field, double left,
                      double width, double top, report::Font f,
                      report::Align a = report::Align::Left, const char* format = "") {
  auto& t = b.add<report::DBText>(name, field);
  t.setBounds(left, top, width, f.size * 0.3528 + 0.4);
  t.font = f;
  t.alignment = a;
  t.displayFormat = format;
  // Passing a format marks the field as an amount, whose zero prints as nothing. The summary wants
  // its zeros shown and switches this off again on the returned field.
  if (*format) t.blankWhenZero = true;
  return t;
}

report::Calc& calc(report::Band& b, const char* name, report::Calc::Kind kind, const char* field,
                   report::Group* g, double left, double width, double top, report::Font f,
                   report::Align a) {
  auto& c = b.add<report::Calc>(name, kind, field, g);
  c.setBounds(left, top, width, f.size * 0.3528 + 0.4);
  c.font = f;
  c.alignment = a;
  // Only sums take the money format and the blank zero; a count of lines keeps its plain number,
  // zero included.
  if (kind == report::Calc::Kind::Sum) {
    c.displayFormat = kMoney;
    c.blankWhenZero = true;
  }
  return c;
}

// An amount as the totals sum it.
report::Decimal valor(const report::Value& v) {
  // Only a double counts as an amount. A null, or a value that arrives as text, yields zero,
  // whereas `numeroChave` would parse the text or throw.
  const double* d = std::get_if<double>(&v);
  return d ? report::Decimal::fromDouble(*d) : report::Decimal{};
}

// Text comes back untouched, padding included, so it can serve for comparing one row with the
// next. Messages that show such a value trim it themselves where needed.
std::string texto(const report::Value& v) {
  if (const std::string* s = std::get_if<std::string>(&v)) return *s;
  return report::plainText(v);
}

// A date as "dd/mm/yy", whether the field arrives as a date or as ISO text.
std::string dataCurta(const report::Value& v) {
  // Text that is not an ISO date falls through to the general formatting below instead of failing.
  if (const auto* s = std::get_if<std::string>(&v))
    if (auto dt = report::DateTime::parseIso(*s)) return report::formatDateTime(*dt, "dd/mm/yy");
  return report::formatValue(v, "dd/mm/yy");
}

// A column the statement does not bring reads as null instead of raising an error, so `valor` and
// `numeroChave` both see it as 0. The summary and the analytic ledgers bring different columns and
// share the code that reads them.
report::Value campoLinha(report::Pipeline& p, const char* nome) {
  const int i = p.fieldIndex(nome);
  return i < 0 ? report::Value{} : p.value(i);
}

// Where an element goes and what it is called: the three reports print the
// same kinds of bands with their own names and places.
struct Pos {
  const char* nome;
  // The tables below fill these by position as left, width, top, while `setBounds` takes left,
  // top, width, height. Swapping the two orders compiles without complaint and misplaces the
  // element.
  double left, width, top;
};

report::Label& label(report::Band& b, const Pos& p, const char* caption, report::Font f,
                     report::Align a = report::Align::Left) {
  return label(b, p.nome, caption, p.left, p.width, p.top, f, a);
}

// A label whose width follows its text; the designed width anchors a
// right-aligned one's right edge.
report::Label& rotulo(report::Band& b, const Pos& p, const char* caption, report::Font f,
                      report::Align a = report::Align::Left) {
  auto& l = label(b, p, caption, f, a);
  l.autoSize = true;
  return l;
}

report::DBText& campo(report::Band& b, const Pos& p, const char* field, report::Font f,
                      report::Align a = report::Align::Left, const char* format = "") {
  return campo(b, p.nome, field, p.left, p.width, p.top, f, a, format);
}

report::Line& linha(report::Band& b, const Pos& p) {
  return desenho::linha(b, p.nome, p.left, p.top, p.width, 0.3);
}

report::Calc& calc(report::Band& b, const Pos& p, report::Calc::Kind kind, const char* field,
                   report::Group* g, report::Font f, report::Align a) {
  return calc(b, p.nome, kind, field, g, p.left, p.width, p.top, f, a);
}

// The header's upper part: logo, title, attribute echo, captions, warning,
// and the line under them.
struct NomesCabecalho {
  // `caixa` names the check box and `quebra` the word printed beside it; in `Cabecalho`, however,
  // `quebra` is the check box itself.
  const char *imagem, *titulo, *regiao, *escolhido, *caixa, *quebra, *linha;
  double regiaoLeft, escolhidoLeft, caixaLeft, quebraLeft;
  const char* rotulos[4];  // "Empresa:", "Filial:", "Período:", "Parametros:"
  const char* valores[4];  // their run-time labels
  double periodoTop, periodoWidth;
  Pos msg;
  double msgAltura;  // 0: the font's
  Pos linhaBase;
};

// Pointers to elements that the header band holds; nothing here owns them. They let `cabecalho`
// hand the elements to the report once the band is built.
struct Cabecalho {
  report::Image* logo;
  report::Region* regiao;
  report::Label* escolhido;
  report::CheckBox* quebra;
  report::Label *empresa, *filial, *periodo, *parametros, *msg;
  report::Line* linhaBase;
};

Cabecalho elementosCabecalho(report::Band& h, const NomesCabecalho& n) {
  Cabecalho c{};
  c.logo = &h.add<report::Image>(n.imagem);
  c.logo->setBounds(0.265, 0.265, 37.835, 15.346);
  rotulo(h, {n.titulo, 137.319, 57.944, 9.525}, "Razão Contábil Analítico",
         fonte(14, report::FontStyle::Bold), report::Align::Right);
  const report::Font it = fonte(6, report::FontStyle::Italic);
  c.regiao = &h.add<report::Region>(n.regiao);
  c.regiao->setBounds(n.regiaoLeft, 15.61, 73.29, 7.408);
  c.escolhido = &label(h, {n.escolhido, n.escolhidoLeft, 55.827, 16.933}, "", it);
  c.quebra = &h.add<report::CheckBox>(n.caixa);
  c.quebra->setBounds(n.caixaLeft, 16.669, 6.35, 3.44);
  auto& q = rotulo(h, {n.quebra, n.quebraLeft, 7.144, 16.933}, "Quebra", it);
  // The chosen attribute, the check box and its word become children of the region, so that
  // `inicio` can switch the whole echo through the region's `visible` alone.
  c.regiao->addChild(*c.escolhido);
  c.regiao->addChild(*c.quebra);
  c.regiao->addChild(q);
  linha(h, {n.linha, 0, kWidth, 15.875});
  const auto R = report::Align::Right;
  // The right-aligned captions end just before the values at 12.171: 2.646 + 8.996, 6.615 + 5.027
  // and 3.599 + 8.043 all give 11.642. Moving one of them means changing left and width together.
  rotulo(h, {n.rotulos[0], 2.646, 8.996, 16.933}, "Empresa:", it, R);
  c.empresa = &rotulo(h, {n.valores[0], 12.171, 10.635, 16.933}, "", it);
  rotulo(h, {n.rotulos[1], 6.615, 5.027, 19.844}, "Filial:", it, R);
  c.filial = &rotulo(h, {n.valores[1], 12.171, 6.632, 19.844}, "", it);
  rotulo(h, {n.rotulos[2], 3.599, 8.043, 22.754}, "Período:", it, R);
  c.periodo = &rotulo(h, {n.valores[2], 12.171, n.periodoWidth, n.periodoTop}, "", it);
  rotulo(h, {n.rotulos[3], 0, 11.511, 25.665}, "Parametros:", it, R);
  c.parametros = &rotulo(h, {n.valores[3], 12.171, 10.848, 25.665}, "", it);
  report::Font red = fonte(7);
  red.color = report::kRed;
  c.msg = &rotulo(h, n.msg, "", red);
  c.msg->wordWrap = true;
  // Zero keeps the height `label` derived from the 7 pt font, about 2.87. The summary passes
  // 3.003, and that height is what its header gives up when there is no warning.
  if (n.msgAltura > 0) c.msg->height = n.msgAltura;
  c.linhaBase = &linha(h, n.linhaBase);
  return c;
}

// Builds the page header and makes its elements the report's own; the line
// under it.
report::Line* cabecalho(RelatorioRazao& r, report::Band& h, const NomesCabecalho& n) {
  const Cabecalho c = elementosCabecalho(h, n);
  // `setCaptions`, `setLogo` and `inicio` write through these pointers without testing them, so a
  // report's constructor has to build its header here before any of those can run. The line is
  // returned because the summary moves it on each run.
  r.logo = c.logo;
  r.regiao = c.regiao;
  r.atributoEscolhido = c.escolhido;
  r.quebra = c.quebra;
  r.empresa = c.empresa, r.filial = c.filial, r.periodo = c.periodo, r.parametros = c.parametros,
  r.msg = c.msg;
  return c.linhaBase;
}

// The page footer: vendor, user, printing time, page.
struct NomesRodape {
  const char *linha, *vendor;
  double vendorWidth;
  bool vendorAuto;
  const char *usuarioRotulo, *usuario, *emissao, *sistema, *paginaRotulo, *pagina;
};

// Returns the page number's label and hands back the user's label through `usuario`. Both start
// empty: `numeraPagina` writes the first before each footer, and `setUsuario` writes the second
// once for the whole run.
report::Label* rodape(report::Band& f, const NomesRodape& n, report::Label** usuario) {
  f.height = 6.35;
  const report::Font r = fonte(8);
  linha(f, {n.linha, 0, kWidth, 1.058});
  // `label` has just turned `autoSize` on because the caption is not empty; the table's choice
  // replaces it, and with false the designed width holds.
  label(f, {n.vendor, 0.529, n.vendorWidth, 1.852}, kVendor, r).autoSize = n.vendorAuto;
  rotulo(f, {n.usuarioRotulo, 55.827, 10.583, 1.852}, "Usuário:", r, report::Align::Right);
  *usuario = &rotulo(f, {n.usuario, 66.94, 50.8, 1.852}, "", r);
  rotulo(f, {n.emissao, 121.179, 11.642, 1.852}, "Emissão:", r);
  auto& sv = f.add<report::SystemVariable>(n.sistema, report::SystemVariable::Kind::PrintDateTime);
  sv.setBounds(133.35, 1.852, 22.013, 3.2);
  sv.font = r;
  // In this format "nn" stands for minutes, since "mm" already means the month.
  sv.displayFormat = "dd/mm/yyyy hh:nn";
  rotulo(f, {n.paginaRotulo, 182.563, 9.26, 1.852}, "Página:", r);
  return &rotulo(f, {n.pagina, 192.088, 5.08, 1.852}, "", r);
}

// The summary band: entry count and overall balance, 7 pt bold.
struct NomesTotais {
  const char* linha;  // null: none
  Pos lancamentosRotulo, lancamentos, saldoRotulo, saldo;
};

// Returns the count's label first and the balance's second. The callers unpack the pair with
// `std::tie` in that order, and as both are labels, an exchange would not be caught by the
// compiler.
std::pair<report::Label*, report::Label*> totais(report::Band& b, const NomesTotais& n) {
  const report::Font b7 = fonte(7, report::FontStyle::Bold);
  if (n.linha) linha(b, {n.linha, 0, kWidth, 0});
  label(b, n.lancamentosRotulo, "Lançamentos:", b7, report::Align::Right);
  report::Label* lancamentos = &label(b, n.lancamentos, "", b7);
  label(b, n.saldoRotulo, "Saldo Geral:", b7);
  return {lancamentos, &label(b, n.saldo, "", b7)};
}

void pagina(report::Report& r) {
  r.page.paperWidth = 210;
  r.page.paperHeight = 297;
  r.page.marginTop = r.page.marginBottom = r.page.marginLeft = r.page.marginRight = 6.35;
  r.units = report::Units::Millimetres;
  r.blankReport = true;
  r.title = "Razão Contábil Analítico";
}

// The analytic ledgers' bands, by report. Lists of columns run in the
// order of the heading row: origin, date, sequence, branch, account, cost
// object, counterpart account and cost object, document, history, analytic,
// debit, credit, balance.
struct Titulo {
  Pos p;
  // Replaces the `autoSize` that `label` picks for a non-empty caption, so false keeps the heading
  // within its designed width.
  bool autoSize;
};

// One report's complete set of names and positions. The tables below initialise it by position, so
// a field added or moved here must be added or moved in both. The element names are also looked up
// at run time by the two `posicionaCabecalho` methods, so renaming one in a table means renaming
// it there.
struct Desenho {
  double alturaCabecalho;
  NomesCabecalho cabecalho;
  Pos sombra;
  double sombraAltura;
  Titulo contraPartida;  // the caption over the counterpart columns
  // Index i here matches index i of the heading texts in the constructor, and `detalhe` follows
  // the same order of columns. Reordering one list alone would put headings over other columns.
  Titulo titulos[14];
  Pos linhaTitulos;
  // The names of the three nested groups, from the outermost to the innermost.
  const char *grupo, *atributo, *dia;
  bool manterGrupo;  // keep each group on one page when it fits
  // Group header: caption, description, "Saldo Inicial:", opening balance.
  Pos cabecalhoGrupo[4];
  // Attribute header: top line, "Atributo:", value, "Saldo Inicial:",
  // opening balance, bottom line.
  Pos cabecalhoAtributo[6];
  // The constructor picks these by fixed index: 1 is the date, 9 the history memo and 13 the
  // running balance, which are not plain fields like the others.
  Pos detalhe[14];
  Pos subRelatorio;
  bool presoAoMemo;  // the counterpart list starts below a grown history
  report::WrapMode memo;
  // Counterpart item: branch, cost object, account, name, value, side.
  Pos contraPartidaItem[6];
  // Footers: two lines, "Lançamentos:", count, debit, credit, balance.
  Pos rodapeDia[7];
  double alturaRodapeAtributo;
  Pos rodapeAtributo[7];
  // Group footer: line, "Lançamentos :", count, debit, credit, balance.
  Pos rodapeGrupo[6];
  bool saldoGrupoAuto;
  NomesRodape rodape;
  NomesTotais totais;
};

// The heading, the line balance, the opening balances and the balances in the group, attribute and
// day footers share one right edge: left plus width gives 197.115 each time, for example 176.477 +
// 20.638 or 184.15 + 12.965. That edge lies just inside `kWidth`. Keep the sum when changing
// either number, or the right-aligned amounts stop lining up.
const Desenho kReport = {40.217,
                         {"ppImage1",
                          "ppLabel14",
                          "ppRegion1",
                          "ppLabel62",
                          "myCheckBox1",
                          "ppLabel71",
                          "ppLine2",
                          121.444,
                          123.561,
                          180.711,
                          183.886,
                          {"ppLabel31", "ppLabel22", "ppLabel23", "ppLabel32"},
                          {"ppLbEmpresa", "ppLbFilial", "ppLbPeriodo", "ppLbParametros"},
                          22.754,
                          10.054,
                          {"ppLbMsg", 0.794, 186.809, 29.633},
                          0,
                          {"ppLine3", 0, kWidth, 33.338}},
                         {"ppShape1", 44.715, 22.225, 33.338},
                         6.879,
                         {{"ppLabel93", 48.683, 13.758, 34.396}, true},
                         {{{"ppLabel1", 0, 2.646, 37.571}, false},
                          {{"ppLabel2", 2.91, 7.673, 37.571}, false},
                          {{"ppLabel3", 11.642, 8.996, 37.571}, false},
                          {{"ppLabel4", 20.638, 3.969, 37.571}, false},
                          {{"ppLabel891", 28.31, 6.879, 37.571}, true},
                          {{"ppLabel5", 35.983, 6.615, 37.571}, false},
                          {{"ppLabel6", 50.8, 5.556, 37.571}, true},
                          {{"ppLabel92", 60.854, 4.233, 37.571}, true},
                          {{"ppLabel30", 73.29, 11.377, 37.571}, true},
                          {{"ppLabel7", 85.196, 35.19, 37.571}, false},
                          {{"ppLabel8", 129.911, 10.848, 37.571}, false},
                          {{"ppLabel9", 145.521, 15.875, 37.571}, false},
                          {{"ppLabel10", 161.396, 14.817, 37.571}, false},
                          {{"ppLabel11", 176.742, 20.373, 37.571}, false}},
                         {"ppLine1", 0, kWidth, 39.952},
                         "ppGroup1",
                         "ppGroup5",
                         "ppGroup2",
                         true,
                         {{"ppLabel12", 0.265, 16.129, 0.795},
                          {"ppDBText1", 16.933, 92.34, 0.792},
                          {"ppLabel13", 148.961, 15.081, 0.795},
                          {"LbSaldoAnterior", 168.011, 29.104, 0.795}},
                         {{"ppLine20", 0, kWidth, 0},
                          {"ppLabel58", 1.058, 11.377, 0.795},
                          {"ppDBText42", 12.965, 131.234, 0.795},
                          {"ppLabel60", 148.961, 15.081, 0.795},
                          {"LbSaldoAnteriorAtributo", 168.011, 29.104, 0.795},
                          {"ppLine21", 0, kWidth, 4.233}},
                         {{"ppDBText2", 0, 2.646, 0},
                          {"ppDBText3", 2.91, 8.202, 0},
                          {"ppDBText4", 11.642, 8.996, 0},
                          {"ppDBText5", 20.638, 3.969, 0},
                          {"ppDBText49", 24.871, 10.319, 0},
                          {"ppDBText6", 35.983, 6.615, 0},
                          {"ppDBText7", 43.656, 12.7, 0},
                          {"ppDBText8", 56.886, 8.202, 0},
                          {"ppDBText22", 65.881, 18.785, 0},
                          {"ppDBMemo1", 85.196, 43.921, 0},
                          {"ppDBText9", 129.911, 14.817, 0},
                          {"ppDBText10", 145.521, 15.875, 0},
                          {"ppDBText11", 161.396, 14.817, 0},
                          {"LbSaldo", 176.477, 20.638, 0}},
                         {"ppSubReport1", 0, kWidth, 2.91},
                         true,
                         report::WrapMode::Words,
                         {{"ppDBText12", 17.463, 9.79, 0},
                          {"ppDBText13", 26.988, 10.583, 0},
                          {"ppDBText14", 38.629, 9.525, 0},
                          {"ppDBText15", 54.504, 34.396, 0},
                          {"ppDBText16", 90.752, 17.198, 0},
                          {"ppDBText17", 108.215, 4.763, 0.264}},
                         {{"ppLine5", 2.117, 35.719, 0.265},
                          {"ppLine4", 142.346, 54.769, 0.265},
                          {"ppLabel34", 4.498, 12.7, 0.529},
                          {"ppDBCalc6", 17.727, 17.198, 0.529},
                          {"ppDBCalc5", 142.346, 15.875, 0.529},
                          {"ppDBCalc4", 158.75, 17.463, 0.529},
                          {"ppLbSubSaldoTotal", 176.477, 20.638, 0.529}},
                         4.233,
                         {{"ppLine19", 2.117, 46.567, 0.529},
                          {"ppLine18", 135.732, 61.383, 0.529},
                          {"ppLabel61", 3.969, 13.229, 0.794},
                          {"ppDBCalc15", 17.727, 17.198, 0.794},
                          {"ppDBCalc13", 142.346, 15.875, 0.794},
                          {"ppDBCalc14", 158.75, 17.463, 0.794},
                          {"ppLbAtributoSaldoTotal", 176.213, 20.902, 0.794}},
                         {{"ppLine7", 0, kWidth, 0.265},
                          {"ppLabel19", 2.349, 14.732, 0.518},
                          {"ppDBCalc1", 17.727, 17.198, 0.529},
                          {"ppDBCalc3", 141.023, 17.198, 0.529},
                          {"ppDBCalc2", 158.486, 17.727, 0.529},
                          {"ppLbSaldoTotal", 184.15, 12.965, 0.529}},
                         true,
                         {"ppLine6", "ppLabel15", 27.781, false, "ppLabel16", "ppLabel89",
                          "ppLabel17", "ppSystemVariable1", "ppLabel18", "ppQlPagina"},
                         {nullptr,
                          {"ppLabel20", 0.646, 16.552, 0.529},
                          {"ppQlLancamentos", 17.992, 18.288, 0.529},
                          {"ppLabel21", 145.521, 14.436, 0.529},
                          {"ppQlSaldoGeral", 160.602, 15.494, 0.529}}};

// The balance column and its title end where Report's do: at their designed
// widths they would end past the right margin.
const Desenho kRelatorio2 = {42.069,
                             {"ppImage3",
                              "ppLabel56",
                              "ppRegion3",
                              "ppLabel87",
                              "myCheckBox3",
                              "ppLabel88",
                              "ppLine12",
                              121.973,
                              124.09,
                              181.24,
                              184.415,
                              {"ppLabel64", "ppLabel57", "ppLabel59", "ppLabel66"},
                              {"ppLbEmpresa2", "ppLbFilial2", "ppLbPeriodo2", "ppLbParametros2"},
                              22.754,
                              14.023,
                              {"ppLbMsg2", 1.058, 186.796, 29.633},
                              2.91,
                              {"ppLine13", 0, kWidth, 33.338}},
                             {"ppShape2", 44.186, 20.373, 33.602},
                             6.35,
                             {{"ppLabel95", 45.773, 17.198, 34.131}, false},
                             {{{"ppLabel33", 0, 2.646, 37.306}, false},
                              {{"ppLabel37", 2.91, 8.202, 37.306}, false},
                              {{"ppLabel38", 11.377, 8.996, 37.306}, false},
                              {{"ppLabel41", 20.638, 3.969, 37.306}, false},
                              {{"ppLabel44", 25.4, 10.054, 37.042}, true},
                              {{"ppLabel43", 35.719, 7.408, 37.306}, false},
                              {{"ppLabel901", 44.186, 10.319, 37.306}, false},
                              {{"ppLabel94", 60.325, 3.852, 37.306}, false},
                              {{"ppLabel63", 69.586, 11.905, 37.306}, true},
                              {{"ppLabel45", 82.021, 46.831, 37.306}, false},
                              {{"ppLabel46", 129.646, 13.494, 37.306}, false},
                              {{"ppLabel48", 143.669, 15.875, 37.306}, false},
                              {{"ppLabel50", 160.073, 16.933, 37.306}, false},
                              {{"ppLabel54", 177.271, 19.844, 37.306}, false}},
                             {"ppLine10", 0, kWidth, 39.688},
                             "ppGroup3",
                             "ppGroup6",
                             "ppGroup4",
                             false,
                             {{"ppLabel77", 0.265, 16.129, 0.794},
                              {"ppDBText41", 16.933, 92.34, 0.792},
                              {"ppLabel78", 148.961, 15.081, 0.794},
                              {"ppLbSaldoAnterior2", 168.011, 29.104, 0.529}},
                             {{"ppLine23", 0, kWidth, 0},
                              {"ppLabel65", 1.058, 11.377, 0.794},
                              {"ppDBText43", 12.965, 131.234, 0.794},
                              {"ppLabel67", 148.961, 15.081, 0.794},
                              {"LbSaldoAnterior2", 168.011, 29.104, 0.794},
                              {"ppLine22", 0, kWidth, 4.233}},
                             {{"ppDBText39", 0, 2.646, 0},
                              {"ppDBText31", 2.91, 8.467, 0},
                              {"ppDBText30", 11.377, 8.996, 0},
                              {"ppDBText29", 20.638, 3.969, 0},
                              {"ppDBText27", 25.665, 9.79, 0},
                              {"ppDBText28", 35.719, 7.408, 0},
                              {"ppDBText48", 43.656, 10.848, 0},
                              {"ppDBText35", 54.769, 9.525, 0},
                              {"ppDBText26", 64.823, 16.669, 0},
                              {"ppDBMemo2", 82.021, 46.831, 0},
                              {"ppDBText25", 129.646, 12.965, 0},
                              {"ppDBText24", 143.14, 16.14, 0},
                              {"ppDBText23", 159.279, 17.727, 0},
                              {"ppLbSaldo2", 177.536, 19.579, 0}},
                             {"ppSubReport2", 0, kWidth, 2.91},
                             // Below a history that takes more than its first
                             // line, as in Report, not over its second line.
                             true,
                             report::WrapMode::Anywhere,
                             {{"ppDBText32", 17.463, 9.79, 0},
                              {"ppDBText33", 26.988, 10.583, 0},
                              {"ppDBText34", 38.629, 9.525, 0},
                              {"ppDBText36", 52.123, 34.396, 0},
                              {"ppDBText37", 88.371, 17.198, 0},
                              {"ppDBText38", 105.834, 4.763, 0}},
                             {{"ppLine17", 2.117, 35.719, 0.265},
                              {"ppLine16", 145.786, 50.536, 0.265},
                              {"ppLabel83", 4.498, 12.7, 0.529},
                              {"ppDBCalc12", 17.727, 17.198, 0.529},
                              {"ppDBCalc11", 142.875, 16.404, 0.529},
                              {"ppDBCalc10", 159.279, 17.727, 0.529},
                              {"ppLbSubSaldoTotal2", 177.536, 19.579, 0.265}},
                             3.969,
                             {{"ppLine25", 2.117, 46.567, 0.529},
                              {"ppLine24", 136.261, 61.383, 0.529},
                              {"ppLabel76", 3.969, 13.229, 0.794},
                              {"ppDBCalc16", 17.727, 17.198, 0.794},
                              {"ppDBCalc17", 142.875, 16.404, 0.794},
                              {"ppDBCalc18", 159.809, 17.198, 0.794},
                              {"ppLbAtributoSaldoTotal2", 177.536, 19.579, 0.794}},
                             {{"ppLine15", 0, kWidth, 0.265},
                              {"ppLabel80", 1.841, 15.24, 0.518},
                              {"ppDBCalc7", 17.727, 17.198, 0.529},
                              {"ppDBCalc9", 142.082, 17.198, 0.529},
                              {"ppDBCalc8", 159.279, 17.727, 0.529},
                              {"ppLbSaldoTotal2", 177.536, 19.579, 0.529}},
                             false,
                             {"ppLine14", "ppLabel68", 26.458, true, "ppLabel69", "ppLabel91",
                              "ppLabel70", "ppSystemVariable3", "ppLabel72", "ppqlpagina2"},
                             {nullptr,
                              {"ppLabel73", 0.646, 16.552, 0.529},
                              {"ppQlLancamentos2", 17.992, 18.288, 0.529},
                              {"ppLabel74", 145.521, 14.436, 0.529},
                              {"ppqlSaldoGeral2", 160.602, 15.494, 0.529}}};

}  // namespace

// Writes a balance with its side: the three sections serve positive, negative and zero. Balances
// are debit minus credit, so 50 prints as "50,00 D", -50 as "50,00 C" without a minus sign, and 0
// as "0,00" without a letter. The checks after printing compare these texts, so every balance they
// check has to be written through this function.
std::string textoSaldo(report::Decimal saldo) {
  return report::formatNumber(saldo, ",0.00 D;,0.00 C;,0.00");
}

// ---------------------------------------------------------------------------
// What every ledger report shares.

RelatorioRazao::RelatorioRazao(Layout& comum, const char* nome)
    : report::Report(nome), comum_(comum) {
  pagina(*this);
}

void RelatorioRazao::setCaptions(const QString& e, const QString& f, const QString& p,
                                 const QString& pa, const QString& m) {
  empresa->caption = e.toStdString();
  filial->caption = f.toStdString();
  periodo->caption = p.toStdString();
  parametros->caption = pa.toStdString();
  msg->caption = m.toStdString();
  // The summary's `beforePrint` reads this flag to decide whether its header closes up, so the
  // captions have to be set before the run starts.
  msg->visible = !m.isEmpty();
}

void RelatorioRazao::setUsuario(const QString& u) {
  usuario->caption = u.toStdString();
}

void RelatorioRazao::setLogo(std::shared_ptr<const report::ImageData> l) {
  logo->picture = std::move(l);
}

// The start common to every report, called first from each `beforePrint`. It copies what the
// request says about attributes into the header and then resets the state shared through `Layout`.
// The request is dereferenced without a test, so it must be set by then.
void RelatorioRazao::inicio() {
  const Request& r = *comum_.request;
  regiao->visible = r.painelAtributo;
  // The index is tested because it selects from three-element arrays. The caption has the form
  // "name: code - description"; with an index outside 0 to 2 it keeps its earlier text.
  if (r.painelAtributo && r.atributo >= 0 && r.atributo < 3) {
    atributoEscolhido->caption =
        r.nomeAtributo[static_cast<std::size_t>(r.atributo)].toStdString() + ": " +
        report::plainNumber(r.codigoAtributo[r.atributo]) + " - " +
        r.descricaoAtributo[static_cast<std::size_t>(r.atributo)].toStdString();
  }
  // Ticked when any of the three breaks was asked for; unlike `Layout::quebraAtributo`, this does
  // not look at whether an attribute is active.
  quebra->checked = r.quebraAtributo[0] || r.quebraAtributo[1] || r.quebraAtributo[2];
  // Has to come before the first group header asks for an opening balance, because it restarts the
  // page numbering and may empty the balance cache.
  comum_.iniciaRelatorio();
}

void RelatorioRazao::numeraPagina() {
  // The printed number is the report's own page plus the book's offset: with an offset of 10, page
  // 3 prints as 13. `paginaLivroAtual` may first move the offset on to the next book.
  paginaLivro->caption =
      report::formatNumber(double(pageNumber()) + comum_.paginaLivroAtual(), "###,###");
}

// ---------------------------------------------------------------------------
// The analytic ledgers.

RelatorioAnalitico::RelatorioAnalitico(Layout& comum, const char* nome, bool classificacao)
    : RelatorioRazao(comum, nome), classificacao_(classificacao) {
  // Both analytic ledgers are built by the code below; they differ in this table, a few captions
  // and the tests on `classificacao_` in the handlers.
  const Desenho& k = classificacao ? kRelatorio2 : kReport;
  report::Report& r = *this;
  const auto L = report::Align::Left, C = report::Align::Center, R = report::Align::Right;

  report::Band& h = r.pageHeader();
  h.height = k.alturaCabecalho;
  cabecalho(*this, h, k.cabecalho);
  auto& sombra = h.add<report::Shape>(k.sombra.nome);
  sombra.setBounds(k.sombra.left, k.sombra.top, k.sombra.width, k.sombraAltura);
  sombra.filled = true;
  sombra.fill = report::kSilver;
  sombra.outline = 0;
  const report::Font t = fonte(6);
  label(h, k.contraPartida.p, classificacao ? "Contrapartida" : "Contra Partida", t, C).autoSize =
      k.contraPartida.autoSize;
  const struct {
    const char* texto;
    report::Align a;
  } titulos[14] = {{"O", C},         {"Data", L},      {"Seq.", R},      {"F.", R},
                   {"Conta", R},     {"Obj.", R},      {"Conta", R},     {"Obj.", R},
                   {"Documento", R}, {"Histórico", L}, {"Analítico", L}, {"Débito", R},
                   {"Crédito", R},   {"Saldo", R}};
  for (int i = 0; i < 14; ++i)
    label(h, k.titulos[i].p, titulos[i].texto, t, titulos[i].a).autoSize = k.titulos[i].autoSize;
  linha(h, k.linhaTitulos);

  // The groups are added from the outermost to the innermost: account or classification, attribute
  // value, day. The handlers depend on that nesting, since a new group clears the attribute and
  // day sums, and a new attribute value clears the day's.
  grupo = &r.addGroup(k.grupo, "DESCRICAO_QUEBRA");
  grupo->keepTogether = k.manterGrupo;
  atributo = &r.addGroup(k.atributo, "ATRIBUTO");
  dia = &r.addGroup(k.dia, "DATA");
  dia->reprintHeader = true;

  report::Band& g1 = grupo->header;
  g1.height = 4.233;
  const report::Font b7 = fonte(7, report::FontStyle::Bold);
  legenda = &rotulo(g1, k.cabecalhoGrupo[0], "", b7);
  campo(g1, k.cabecalhoGrupo[1], "DESCRICAO_QUEBRA", b7);
  rotulo(g1, k.cabecalhoGrupo[2], "Saldo Inicial:", b7);
  LbSaldoAnterior = &label(g1, k.cabecalhoGrupo[3], "", b7, R);
  g1.beforePrint = [this] { cabecalhoGrupo(); };

  report::Band& g5 = atributo->header;
  g5.height = 4.498;
  linha(g5, k.cabecalhoAtributo[0]);
  rotulo(g5, k.cabecalhoAtributo[1], "Atributo:", b7, R);
  campo(g5, k.cabecalhoAtributo[2], "ATRIBUTO", fonte(7));
  rotulo(g5, k.cabecalhoAtributo[3], "Saldo Inicial:", b7);
  LbSaldoAnteriorAtributo = &label(g5, k.cabecalhoAtributo[4], "", b7, R);
  linha(g5, k.cabecalhoAtributo[5]);
  g5.beforePrint = [this] { cabecalhoAtributo(); };

  // The detail line grows with the history and the counterpart list.
  report::Band& d = r.detail();
  d.height = 3.0;
  d.stretch = true;
  const Pos* f = k.detalhe;
  campo(d, f[0], "ORIGEM", t, C);
  // A label and not a database field, because `detalhe` writes it: the date may arrive as a date
  // or as text and prints in one form. `LbSaldo` below is a label for a similar reason, since its
  // balance is computed and not read.
  data = &label(d, f[1], "", t);
  campo(d, f[2], "SEQUENCIAL_DIA", t, R);
  campo(d, f[3], "CODIGO_FILIAL", t, R);
  campo(d, f[4], "CONTA", t, R).reprintOnOverflow = true;
  campo(d, f[5], "CODIGO_OBJETO_CUSTO", t, R);
  campo(d, f[6], "CONTRA_PARTIDA", t, R).reprintOnOverflow = true;
  campo(d, f[7], "OBJ_CUSTO_CONTRA_PARTIDA", t, R).reprintOnOverflow = true;
  campo(d, f[8], "DOCUMENTO", t, R);
  auto& memo = d.add<report::DBMemo>(f[9].nome, "HISTORICO");
  memo.setBounds(f[9].left, f[9].top, f[9].width, 2.6);
  memo.font = t;
  memo.wrapMode = k.memo;
  campo(d, f[10], "ANALITICO", t);
  campo(d, f[11], "DEBITO", t, R, kMoney);
  campo(d, f[12], "CREDITO", t, R, kMoney);
  LbSaldo = &label(d, f[13], "", t, R);
  contraPartida = &d.add<report::SubReport>(k.subRelatorio.nome);
  contraPartida->setBounds(k.subRelatorio.left, k.subRelatorio.top, k.subRelatorio.width, 5.027);
  if (k.presoAoMemo) contraPartida->shiftRelativeTo = &memo;
  report::Report& sub = contraPartida->child();
  report::Band& d2 = sub.detail();
  d2.height = 2.381;
  const report::Font s5 = fonte(5);
  const Pos* ci = k.contraPartidaItem;
  campo(d2, ci[0], "CODIGO_FILIAL", s5, R);
  campo(d2, ci[1], "CODIGO_OBJETO_CUSTO", s5, R);
  campo(d2, ci[2], "CONTA", s5, R);
  campo(d2, ci[3], "DESCRICAO", s5);
  campo(d2, ci[4], "VALOR", s5, R);
  campo(d2, ci[5], "TIPO", s5);
  d2.beforePrint = [this, &d2] { d2.visible = !(comum_.request && comum_.request->agruparTodos); };
  d.beforePrint = [this] { detalhe(); };
  d.afterPrint = [this] { linhaImpressa(); };

  // Day and attribute footers: count, debit and credit of their lines and
  // the balance after the last of them.
  auto rodapeParcial = [&](report::Band& b, const Pos* p, report::Group* g, report::Calc** debito,
                           report::Calc** credito) {
    linha(b, p[0]);
    linha(b, p[1]);
    rotulo(b, p[2], "Lançamentos:", t, R);
    calc(b, p[3], report::Calc::Kind::Count, "ORIGEM", g, t, L);
    *debito = &calc(b, p[4], report::Calc::Kind::Sum, "DEBITO", g, t, R);
    *credito = &calc(b, p[5], report::Calc::Kind::Sum, "CREDITO", g, t, R);
    // The balance label is returned for the caller's handlers to fill; the debit and credit sums
    // go back through the two pointers, as the checks after printing need them.
    return &label(b, p[6], "", t, R);
  };
  report::Band& f2 = dia->footer;
  f2.height = 3.969;
  ppLbSubSaldoTotal = rodapeParcial(f2, k.rodapeDia, dia, &debitoDia_, &creditoDia_);
  f2.beforePrint = [this, &f2] {
    f2.visible = comum_.request && comum_.request->totalizarDia;
    // `detalhe` left the balance after the day's last line in this label, and that is also the
    // day's closing balance, so it is copied instead of being computed again.
    ppLbSubSaldoTotal->caption = LbSaldo->caption;
  };
  f2.afterPrint = [this] {
    // `somaDia_` and `diaAtual_` still describe the finished day at this point, because
    // `linhaImpressa` changes them only after the first line of another day has printed.
    confere(somaDia_, debitoDia_, creditoDia_,
            QStringLiteral("do dia %1 em %2")
                .arg(QString::fromStdString(dataCurta(diaAtual_)),
                     QString::fromStdString(grupoAtual_)));
  };

  report::Band& f5 = atributo->footer;
  f5.height = k.alturaRodapeAtributo;
  ppLbAtributoSaldoTotal =
      rodapeParcial(f5, k.rodapeAtributo, atributo, &debitoAtributo, &creditoAtributo);
  f5.beforePrint = [this] { rodapeAtributo(); };
  f5.afterPrint = [this] {
    const QString onde = QStringLiteral("do atributo %1 em %2")
                             .arg(QString::fromStdString(atributoAtual_).trimmed(),
                                  QString::fromStdString(grupoAtual_));
    confere(somaAtributo_, debitoAtributo, creditoAtributo, onde);
    confereSaldo(aberturaAtributo_, somaAtributo_, ppLbAtributoSaldoTotal, onde);
  };

  report::Band& f1 = grupo->footer;
  f1.height = 4.763;
  const report::Font b6 = fonte(6, report::FontStyle::Bold);
  const Pos* g = k.rodapeGrupo;
  linha(f1, g[0]);
  rotulo(f1, g[1], "Lançamentos :", b6, R);
  calc(f1, g[2], report::Calc::Kind::Count, "ORIGEM", grupo, b6, L);
  debitoGrupo = &calc(f1, g[3], report::Calc::Kind::Sum, "DEBITO", grupo, b6, R);
  creditoGrupo = &calc(f1, g[4], report::Calc::Kind::Sum, "CREDITO", grupo, b6, R);
  ppLbSaldoTotal = &label(f1, g[5], "", b6, R);
  ppLbSaldoTotal->autoSize = k.saldoGrupoAuto;
  f1.beforePrint = [this] { rodapeGrupo(); };
  f1.afterPrint = [this] {
    const QString onde = QStringLiteral("de %1").arg(QString::fromStdString(grupoAtual_));
    confere(somaGrupo_, debitoGrupo, creditoGrupo, onde);
    confereSaldo(abertura_, somaGrupo_, ppLbSaldoTotal, onde);
    // This `k` is the run's tally and not the table of positions used above. The group totals are
    // added here and the single lines in `linhaImpressa`, which gives the run two separate sums of
    // the same movement.
    reportrun::ConferenciaSomas& k = comum_.conferencia;
    ++k.grupos;
    k.debitoGrupos += debitoGrupo->value();
    k.creditoGrupos += creditoGrupo->value();
  };

  paginaLivro = rodape(r.pageFooter(), k.rodape, &usuario);
  r.pageFooter().beforePrint = [this] { numeraPagina(); };
  // The summary band prints only with "Agrupar todos", which makes the run
  // print the summary report instead: it never prints here, and this report
  // adds nothing to its grand totals.
  report::Band& sb = r.summary();
  sb.height = 3.969;
  std::tie(ppQlLancamentos, ppQlSaldoGeral) = totais(sb, k.totais);
  sb.beforePrint = [this, &sb] {
    sb.visible = comum_.request && comum_.request->agruparTodos;
    ppQlLancamentos->caption = report::formatNumber(report::Decimal{}, "0");
    ppQlSaldoGeral->caption = textoSaldo({});
  };
  r.beforePrint = [this] {
    // The reports outlive a run, so everything a former run left must be cleared here, or its sums
    // and names would enter the first group of the next one. `inicio` goes first because it resets
    // the shared state.
    inicio();
    if (!classificacao_) LbSaldo->caption = "0,00";
    // With an empty result `cabecalhoGrupo` returns before it writes this label, so the opening
    // balance given through `setSaldoVazio` is what prints.
    LbSaldoAnterior->caption = saldoVazio_;
    abertura_ = aberturaAtributo_ = {};
    comum_.conferencia.reinicia(reportrun::ConferenciaSomas::Livro::Razao);
    somaGrupo_ = somaAtributo_ = somaDia_ = {};
    grupoAtual_.clear();
    atributoAtual_.clear();
    diaAtual_.clear();
  };
}

// Starts a group: it restarts the check sums, reads the opening balance and prints it. It must run
// before the group's lines, since `detalhe` and the footers add their movement to `abertura_`.
void RelatorioAnalitico::cabecalhoGrupo() {
  report::Pipeline* p = pipeline;
  grupo->header.visible = !comum_.request->agruparTodos || !classificacao_;
  if (!p || p->isEmpty()) return;
  // The outline lists the accounts (or classifications) the book breaks on.
  addBookmark(0, report::plainText(p->value("DESCRICAO_QUEBRA")));
  grupoAtual_ = texto(campoLinha(*p, "DESCRICAO_QUEBRA"));
  somaGrupo_ = somaAtributo_ = somaDia_ = {};
  atributoAtual_.clear();
  diaAtual_.clear();
  abertura_ = comum_.saldoAnterior(*p, false, nullptr);
  // The group's opening serves as the attribute's until `cabecalhoAtributo` reads a specific one.
  // Without a break by attribute it stays, so the attribute footer's balance and its check still
  // start from the same value.
  aberturaAtributo_ = abertura_;
  LbSaldoAnterior->caption = textoSaldo(abertura_);
}

void RelatorioAnalitico::cabecalhoAtributo() {
  report::Band& b = atributo->header;
  // Cleared before the test for a break, because the ATRIBUTO group and its totals exist whether
  // or not its header prints, and `confere` compares those totals with `somaAtributo_`.
  somaAtributo_ = somaDia_ = {};
  diaAtual_.clear();
  if (pipeline && !pipeline->isEmpty()) atributoAtual_ = texto(campoLinha(*pipeline, "ATRIBUTO"));
  if (!comum_.quebraAtributo()) {
    b.visible = false;
    return;
  }
  report::Pipeline* p = pipeline;
  if (!p) return;
  if (!classificacao_ && p->isEmpty()) {
    LbSaldoAnteriorAtributo->caption = LbSaldoAnterior->caption;
    return;
  }
  b.visible = true;
  addBookmark(1, "Atributo: " + report::plainText(p->value("ATRIBUTO")));
  static const char* const kCodigo[3] = {"CODIGO_ATRIBUTO_UM_OBJETO", "CODIGO_ATRIBUTO_DOIS_OBJETO",
                                         "CODIGO_ATRIBUTO_TRES_OBJETO"};
  // `quebraAtributo` above has already ensured that the active index is not negative; 0, 1 or 2
  // then selects the column with this attribute's code, and the opening balance covers that value
  // only.
  aberturaAtributo_ = comum_.saldoAnterior(*p, true, kCodigo[comum_.request->atributoAtivo()]);
  LbSaldoAnteriorAtributo->caption = textoSaldo(aberturaAtributo_);
}

// Prepares one line: its counterpart list, date and running balance. The balance is worked out
// afresh from the totals each time and nothing is accumulated here; the adding up for the checks
// waits for `linhaImpressa`, after the line has printed.
void RelatorioAnalitico::detalhe() {
  report::Pipeline* p = pipeline;
  if (!p) return;
  // The list prints only when details were requested and the row's counterpart is exactly
  // "DIVERSOS". Any other row shows its counterpart in its own columns.
  const bool lista = comum_.request->detalhesContraPartida &&
                     texto(campoLinha(*p, "CONTRA_PARTIDA")) == "DIVERSOS";
  if (lista) {
    // The child report gets its rows anew for each such line, selected by the entry and the item
    // within it. On other lines the child keeps its former rows, which is why it has to be hidden
    // below.
    contraPartida->child().pipeline =
        &comum_.consultas->contraPartidas(numeroChave(campoLinha(*p, "ID_LANCAMENTO_CONTABIL")),
                                          numeroChave(campoLinha(*p, "ID_ITEM_LANCAMENTO")));
  }
  contraPartida->visible = lista;
  data->caption = dataCurta(campoLinha(*p, "DATA"));
  // The innermost group that prints its own opening balance: the attribute
  // value's, or the whole group's. Its totals so far hold the lines printed
  // before this one, summed exactly in printed order.
  const bool porAtributo = comum_.quebraAtributo();
  const report::Calc* debito = porAtributo ? debitoAtributo : debitoGrupo;
  const report::Calc* credito = porAtributo ? creditoAtributo : creditoGrupo;
  // The totals do not include the current line yet, so its debit and credit are added by hand.
  // With an opening of 100, earlier debits of 50 and credits of 20, and a credit of 10 on this
  // line, the movement is 50 - 20 - 10 = 20 and the balance prints as "120,00 D".
  const report::Decimal movimento = debito->value() - credito->value() +
                                    valor(campoLinha(*p, "DEBITO")) -
                                    valor(campoLinha(*p, "CREDITO"));
  LbSaldo->caption = textoSaldo((porAtributo ? aberturaAtributo_ : abertura_) + movimento);
}

// An empty ledger prints no footers (only its headers), so the classification
// ledger, which has no empty-result alternative here, needs none.
void RelatorioAnalitico::rodapeAtributo() {
  atributo->footer.visible = comum_.quebraAtributo();
  report::Pipeline* p = pipeline;
  // Without rows the main ledger repeats the opening balance as the closing one, as there is no
  // movement to add.
  if (!classificacao_ && (!p || p->isEmpty())) {
    ppLbAtributoSaldoTotal->caption = LbSaldoAnteriorAtributo->caption;
    return;
  }
  ppLbAtributoSaldoTotal->caption =
      textoSaldo(aberturaAtributo_ + debitoAtributo->value() - creditoAtributo->value());
}

void RelatorioAnalitico::rodapeGrupo() {
  grupo->footer.visible = !comum_.request->agruparTodos;
  report::Pipeline* p = pipeline;
  if (!classificacao_ && (!p || p->isEmpty())) {
    ppLbSaldoTotal->caption = LbSaldoAnterior->caption;
    return;
  }
  // By now the totals include the group's last line, so nothing is added by hand as in `detalhe`.
  // `confereSaldo` later rebuilds this same text from the lines that were printed.
  ppLbSaldoTotal->caption = textoSaldo(abertura_ + debitoGrupo->value() - creditoGrupo->value());
}

// Adds the line just printed to sums kept apart from the report's own totals, so that the footers
// can be checked against what reached the page. The group, attribute and day sums grow together;
// each is cleared at its own point.
void RelatorioAnalitico::linhaImpressa() {
  report::Pipeline* p = pipeline;
  if (!p || p->isEmpty()) return;
  const std::string dia = texto(campoLinha(*p, "DATA"));
  // The day group has no header handler to clear its sum, so a change of date is detected here.
  // The outer headers empty `diaAtual_`, which makes the same date under the next account start
  // from zero as well.
  if (dia != diaAtual_) {
    somaDia_ = {};
    diaAtual_ = dia;
  }
  const report::Decimal d = valor(campoLinha(*p, "DEBITO")), c = valor(campoLinha(*p, "CREDITO"));
  for (Soma* soma : {&somaGrupo_, &somaAtributo_, &somaDia_}) {
    soma->debito += d;
    soma->credito += c;
  }
  reportrun::ConferenciaSomas& k = comum_.conferencia;
  k.debitoItens += d;
  k.creditoItens += c;
  ++k.itens;
}

// Compares the totals with the sums of the printed lines exactly, without tolerance, which works
// because both are decimals converted from the same values. A difference is added to the list of
// failures and printing goes on.
void RelatorioAnalitico::confere(const Soma& soma, const report::Calc* debito,
                                 const report::Calc* credito, const QString& onde) {
  if (debito->value() != soma.debito || credito->value() != soma.credito)
    comum_.conferencia.falhas.push_back(
        QStringLiteral("os totais impressos %1 diferem da soma das suas linhas").arg(onde));
}

// Compares the printed text and not a number, so a label left over from another group is noticed
// too. With an opening of 100, debits of 50 and credits of 200, the label must read "50,00 C".
void RelatorioAnalitico::confereSaldo(report::Decimal abertura, const Soma& soma,
                                      const report::Label* impresso, const QString& onde) {
  const std::string esperado = textoSaldo(abertura + soma.debito - soma.credito);
  if (impresso->caption != esperado)
    comum_.conferencia.falhas.push_back(
        QStringLiteral("o saldo final impresso %1 (%2) difere do saldo inicial mais o "
                       "movimento impresso (%3)")
            .arg(onde, QString::fromStdString(impresso->caption),
                 QString::fromStdString(esperado)));
}

// Passing false selects `kReport` and enables the branches for an empty result, in which the
// footers repeat the opening balance.
RelatorioPrincipal::RelatorioPrincipal(Layout& comum)
    : RelatorioAnalitico(comum, "Report", false) {}

RelatorioClassificacao::RelatorioClassificacao(Layout& comum)
    : RelatorioAnalitico(comum, "ppRelatorio2", true) {
  // This replaces the handler the base class installed on the footer, so the page number has to be
  // written here again before memory is released for the page.
  pageFooter().beforePrint = [this] {
    numeraPagina();
    Libera_Memoria();
  };
  printDialogCreate = [this] { ppRelatorio2PrintDialogCreate(); };
  printDialogClose = [this] { ppRelatorio2PrintDialogClose(); };
}

void RelatorioClassificacao::Libera_Memoria() {
  reportrun::liberaMemoria(*this);
}

// Turns the page cache off from the creation of the print dialog until
// `ppRelatorio2PrintDialogClose` turns it on again. The two belong together: without the second,
// later runs would go on with the cache off.
void RelatorioClassificacao::ppRelatorio2PrintDialogCreate() {
  pageCache = false;
}

void RelatorioClassificacao::ppRelatorio2PrintDialogClose() {
  Libera_Memoria();
  pageCache = true;
}

// Arranges the heading of the classification ledger. With a warning, the two rows of titles become
// one between two close rules, which makes the header shorter by about 4 mm than without it.
void RelatorioClassificacao::posicionaCabecalho(bool aviso) {
  report::Band& classif = pageHeader();
  // Elements are found by the names in `kRelatorio2`, and a name that is not found is passed over
  // in silence, so a misspelt one shows up only as a heading that did not move.
  auto topo = [&classif](std::initializer_list<const char*> nomes, double top) {
    for (const char* n : nomes)
      if (report::Element* e = classif.find(n)) e->top = top;
  };
  if (!aviso) {
    topo({"ppLabel44"}, 37.57);
    classif.height = 40.22;
    return;
  }
  topo({"ppLine13"}, 33.34);
  topo({"ppLabel33", "ppLabel37", "ppLabel38", "ppLabel41", "ppLabel43", "ppLabel44", "ppLabel63",
        "ppLabel45", "ppLabel46", "ppLabel48", "ppLabel50", "ppLabel54"},
       33.60);
  topo({"ppLine10"}, 35.98);
  // The counterpart titles go with the other headings; the one-row heading
  // leaves no room above them for "Contrapartida", so the shading alone
  // marks their columns, between the two rules.
  topo({"ppLabel901", "ppLabel94"}, 33.60);
  // The shading fills the space between the rules exactly: 33.60 + 2.38 = 35.98, where the lower
  // rule was just placed. The band ends at 36.25, just below it.
  if (report::Element* e = classif.find("ppShape2")) e->setBounds(e->left, 33.60, e->width, 2.38);
  if (report::Element* e = classif.find("ppLabel95")) e->visible = false;
  classif.height = 36.25;
}

// ---------------------------------------------------------------------------
// The summary.

RelatorioResumo::RelatorioResumo(Layout& comum) : RelatorioRazao(comum, "ppRelatorioResumo") {
  // Unlike the analytic ledgers, this report has no totals of its own over the lines. Group
  // amounts come ready in the columns ending in _QUEBRA and the detail carries one attribute value
  // per row, so the checks compare the statement's group totals with the sum of its rows.
  report::Report& r = *this;
  const auto L = report::Align::Left, R = report::Align::Right;
  report::Band& h = r.pageHeader();
  h.height = 33.073;
  ppLine26 = cabecalho(
      *this, h,
      {"ppImage2",
       "ppLabel39",
       "ppRegion2",
       "ppLabel75",
       "myCheckBox2",
       "ppLabel79",
       "ppLine9",
       121.179,
       123.296,
       180.446,
       183.621,
       {"ppLabel47", "ppLabel40", "ppLabel42", "ppLabel49"},
       {"ppLbEmpresaResumo", "ppLbFilialResumo", "ppLbPeriodoResumo", "ppLbParametrosResumo"},
       23.019,
       18.256,
       {"ppLbMsgResumo", 0.794, 186.809, 29.54},
       3.003,
       {"ppLine26", 0, kWidth, 32.808}});

  grupo = &r.addGroup("ppGroup8", "DESCRICAO_QUEBRA");
  report::Band& gh = grupo->header;
  gh.height = 5.027;
  const report::Font f7 = fonte(7);
  legenda = &rotulo(gh, {"ppLabel24", 2.381, 14.817, 1.058}, "", f7);
  campo(gh, {"ppDBText18", 17.992, 106.363, 1.058}, "DESCRICAO_QUEBRA", f7);
  rotulo(gh, {"ppLabel28", 131.498, 13.758, 1.058}, "Saldo Inicial:", f7, R);
  ppLbSaldoAnteriorResumo =
      &label(gh, {"ppLbSaldoAnteriorResumo", 146.05, 29.369, 1.058}, "", f7, R);
  gh.beforePrint = [this] { ppGroupHeaderBand7BeforePrint(); };

  report::Band& d = r.detail();
  d.height = 2.381;
  d.stretch = true;
  const report::Font f6 = fonte(6);
  campo(d, {"ppDBText44", 10.054, 29.898, 0}, "ATRIBUTO", f6);
  rotulo(d, {"ppLabel81", 42.598, 12.171, 0}, "Saldo Inicial:", f6, R);
  ppLbSaldoAnteriorResumoAtributo =
      &label(d, {"ppLbSaldoAnteriorResumoAtributo", 55.298, 21.696, 0}, "", f6, R);
  // The summary's totals print a zero (only the lines leave it blank).
  rotulo(d, {"ppLabel82", 79.375, 6.879, 0}, "Débito:", f6);
  campo(d, {"ppDBText45", 87.048, 17.198, 0}, "DEBITO", f6, L, kMoney).blankWhenZero = false;
  rotulo(d, {"ppLabel84", 106.098, 7.408, 0}, "Crédito:", f6);
  campo(d, {"ppDBText46", 114.3, 17.198, 0}, "CREDITO", f6, L, kMoney).blankWhenZero = false;
  rotulo(d, {"ppLabel85", 133.615, 13.229, 0}, "Lançamentos:", f6);
  campo(d, {"ppDBText47", 147.902, 12.435, 0}, "LANCAMENTOS", f6);
  rotulo(d, {"ppLabel86", 163.248, 11.377, 0}, "Saldo Total:", f6, R);
  ppLbAtributoSaldoTotalResumo =
      &label(d, {"ppLbAtributoSaldoTotalResumo", 175.419, 21.696, 0}, "", f6, R);
  d.beforePrint = [this] { ppDetailBand3BeforePrint(); };
  // Counts only rows whose detail band printed. `linhas_` therefore tells `grupoImpresso` whether
  // there were attribute lines to compare with the group's totals.
  d.afterPrint = [this] {
    report::Pipeline* p = pipeline;
    if (!p || p->isEmpty()) return;
    debitoLinhas_ += valor(campoLinha(*p, "DEBITO"));
    creditoLinhas_ += valor(campoLinha(*p, "CREDITO"));
    ++linhas_;
  };

  report::Band& gf = grupo->footer;
  gf.height = 3.969;
  rotulo(gf, {"ppLabel25", 2.381, 15.346, 0.529}, "Lançamentos:", f7);
  campo(gf, {"ppDBText19", 18.521, 16.404, 0.529}, "LANCAMENTOS_QUEBRA", f7);
  rotulo(gf, {"ppLabel26", 37.042, 7.673, 0.529}, "Débito:", f7);
  campo(gf, {"ppDBText20", 45.244, 17.198, 0.529}, "DEBITO_QUEBRA", f7, L, kMoney).blankWhenZero =
      false;
  rotulo(gf, {"ppLabel27", 66.94, 8.467, 0.529}, "Crédito:", f7);
  campo(gf, {"ppDBText21", 75.936, 17.198, 0.529}, "CREDITO_QUEBRA", f7, L, kMoney).blankWhenZero =
      false;
  rotulo(gf, {"ppLabel35", 132.292, 12.965, 0.529}, "Saldo Total:", f7, R);
  ppLbSaldoResumo = &label(gf, {"ppLbSaldoResumo", 146.05, 29.369, 0.529}, "", f7, R);
  // No handler of its own: it follows the group header's choice.
  gf.beforePrint = [this, &gf] { gf.visible = !oculto_; };
  gf.afterPrint = [this] { grupoImpresso(); };

  paginaLivro = rodape(r.pageFooter(),
                       {"ppLine11", "ppLabel51", 26.458, false, "ppLabel52", "ppLabel90",
                        "ppLabel53", "ppSystemVariable2", "ppLabel55", "ppqlPaginaResumo"},
                       &usuario);
  r.pageFooter().beforePrint = [this] { numeraPagina(); };

  report::Band& sb = r.summary();
  sb.height = 3.704;
  std::tie(ppQlLancamentosResumo, ppQlSaldoGeralResumo) =
      totais(sb, {"ppLine8",
                  {"ppLabel29", 0.529, 16.552, 0.529},
                  {"ppQlLancamentosResumo", 17.727, 12.435, 0.529},
                  {"ppLabel36", 145.521, 14.436, 0.529},
                  {"ppQlSaldoGeralResumo", 161.132, 15.494, 0.529}});
  sb.beforePrint = [this] { ppSummaryBand2BeforePrint(); };
  sb.afterPrint = [this] { totaisImpressos(); };
  r.beforePrint = [this] { ppRelatorioResumoBeforePrint(); };
}

// Clears what the former run left and fits the header to the warning. Two sets of totals start at
// zero: those the summary band prints, gathered in the group header, and those used to check them,
// gathered in the group footer.
void RelatorioResumo::ppRelatorioResumoBeforePrint() {
  inicio();
  xLancamentos_ = xSaldoGeral_ = saldo_anterior_ = {};
  v_descricao_quebra_.clear();
  oculto_ = false;
  comum_.conferencia.reinicia(reportrun::ConferenciaSomas::Livro::Razao);
  abertura_ = debitoLinhas_ = creditoLinhas_ = fechamentos_ = lancamentos_ = {};
  linhas_ = 0;
  grupoAtual_.clear();
  // Without the warning the header closes up over its place.
  const double falta = msg->visible ? 0 : msg->height;
  // Both values start from the designed constants and not from the current ones, so repeated runs
  // do not shrink the header further. Without a warning the line goes to 32.809 - 3.003 = 29.806
  // and the band to 30.07.
  ppLine26->top = 32.809 - falta;
  pageHeader().height = 33.073 - falta;
}

// Works out the group's closing balance already in its header, because the choice to hide a zero
// balance has to be made before anything of the group prints. It also fills the footer's balance
// label and adds the group to the grand totals.
void RelatorioResumo::ppGroupHeaderBand7BeforePrint() {
  report::Pipeline* p = pipeline;
  report::Decimal fechamento;
  if (p && !p->isEmpty()) {
    const report::Decimal abertura = comum_.saldoAnterior(*p, false, nullptr);
    ppLbSaldoAnteriorResumo->caption = textoSaldo(abertura);
    abertura_ = abertura;
    grupoAtual_ = texto(campoLinha(*p, "DESCRICAO_QUEBRA"));
    debitoLinhas_ = creditoLinhas_ = {};
    linhas_ = 0;
    fechamento =
        abertura + report::Decimal::fromDouble(numeroChave(campoLinha(*p, "SALDO_ATUAL_QUEBRA")));
    ppLbSaldoResumo->caption = textoSaldo(fechamento);
  } else {
    ppLbSaldoAnteriorResumo->caption = ppLbSaldoResumo->caption = "0,00";
  }
  // Hidden when the request asks for it and the closing balance is zero, for example an opening of
  // 100 with a movement of -100. The test for rows is needed because `fechamento` is also zero for
  // an empty result, whose header should still print.
  oculto_ = comum_.request->ocultarSaldoZero && fechamento.isZero() && p && !p->isEmpty();
  grupo->header.visible = !oculto_;
  detail().visible = !oculto_;
  // Hidden groups leave here, so they enter neither the outline nor the grand count and balance.
  if (oculto_ || !p || p->isEmpty()) return;
  // The outline lists the groups it prints, as the analytic ledgers' does.
  addBookmark(0, report::plainText(p->value("DESCRICAO_QUEBRA")));
  const std::string descricao = texto(campoLinha(*p, "DESCRICAO_QUEBRA"));
  // Counts a group once even if its header is prepared again for the same description. The
  // comparison is only with the last one, which relies on the rows of a group coming together.
  if (descricao != v_descricao_quebra_) {
    xLancamentos_ += report::Decimal::fromDouble(numeroChave(campoLinha(*p, "LANCAMENTOS_QUEBRA")));
    xSaldoGeral_ += fechamento;
    v_descricao_quebra_ = descricao;
  }
}

// Decides whether an attribute line prints and works out its two balances. Lines appear only with
// a break by attribute and in a group that is not hidden; this overrides the visibility the group
// header has just set.
void RelatorioResumo::ppDetailBand3BeforePrint() {
  report::Band& d = detail();
  if (oculto_) {
    d.visible = false;
    return;
  }
  report::Pipeline* p = pipeline;
  if (!p || p->isEmpty()) {
    d.visible = false;
    return;
  }
  if (comum_.quebraAtributo()) {
    d.visible = true;
    // In the summary the attribute's code comes in one column, whichever attribute is active,
    // where the analytic ledgers choose among three.
    saldo_anterior_ = comum_.saldoAnterior(*p, true, "CODIGO_ATRIBUTO_OBJETO");
    ppLbSaldoAnteriorResumoAtributo->caption = textoSaldo(saldo_anterior_);
  } else {
    d.visible = false;
  }
  ppLbAtributoSaldoTotalResumo->caption = textoSaldo(
      saldo_anterior_ + report::Decimal::fromDouble(numeroChave(campoLinha(*p, "SALDO_ATUAL"))));
}

// Checks a printed group and adds it to the run's tally. The opening balance comes from the group
// header, while debits, credits and count are read again from the row, so the closing balance is
// reached by a second route that does not use SALDO_ATUAL_QUEBRA.
void RelatorioResumo::grupoImpresso() {
  report::Pipeline* p = pipeline;
  if (oculto_ || !p || p->isEmpty()) return;
  const report::Decimal d = valor(campoLinha(*p, "DEBITO_QUEBRA")),
                        c = valor(campoLinha(*p, "CREDITO_QUEBRA")),
                        n = valor(campoLinha(*p, "LANCAMENTOS_QUEBRA"));
  const QString grupo = QString::fromStdString(grupoAtual_);
  reportrun::ConferenciaSomas& k = comum_.conferencia;
  const std::string esperado = textoSaldo(abertura_ + d - c);
  if (ppLbSaldoResumo->caption != esperado)
    k.falhas.push_back(QStringLiteral("o saldo final impresso de %1 (%2) difere do saldo inicial "
                                      "mais os débitos menos os créditos impressos (%3)")
                           .arg(grupo, QString::fromStdString(ppLbSaldoResumo->caption),
                                QString::fromStdString(esperado)));
  // Without a break by attribute no lines print and their sums stay at zero, so comparing them
  // would report a difference for every group with movement.
  if (linhas_ > 0 && (debitoLinhas_ != d || creditoLinhas_ != c))
    k.falhas.push_back(
        QStringLiteral("os totais impressos de %1 diferem da soma das suas linhas").arg(grupo));
  ++k.grupos;
  k.debitoGrupos += d;
  k.creditoGrupos += c;
  k.itens += std::lround(n.toDouble());
  // When there were no lines, the group's own totals stand in for them, which keeps the tally of
  // items equal to that of groups.
  k.debitoItens += linhas_ > 0 ? debitoLinhas_ : d;
  k.creditoItens += linhas_ > 0 ? creditoLinhas_ : c;
  // Rebuilt from the opening balance and the printed movement, not taken from `xSaldoGeral_`, so
  // that `totaisImpressos` has something independent to compare with the grand balance.
  fechamentos_ += abertura_ + d - c;
  lancamentos_ += n;
}

// Compares the texts of the summary band with totals gathered in the group footers. The printed
// ones were gathered in the group headers, so a group counted on one side only shows up here.
void RelatorioResumo::totaisImpressos() {
  reportrun::ConferenciaSomas& k = comum_.conferencia;
  if (ppQlSaldoGeralResumo->caption != textoSaldo(fechamentos_) ||
      ppQlLancamentosResumo->caption != report::formatNumber(lancamentos_, "0"))
    k.falhas.push_back(QStringLiteral(
        "os totais gerais impressos diferem da soma dos saldos finais e lançamentos das contas"));
}

void RelatorioResumo::ppSummaryBand2BeforePrint() {
  ppQlLancamentosResumo->caption = report::formatNumber(xLancamentos_, "0");
  ppQlSaldoGeralResumo->caption = textoSaldo(xSaldoGeral_);
}

// ---------------------------------------------------------------------------
// The window's three reports and their shared state.

Layout::Layout() : Report(*this), ppRelatorio2(*this), ppRelatorioResumo(*this) {}

Layout::~Layout() = default;

// True when a request exists, it has an active attribute and at least one of the three breaks is
// ticked. Handlers of all the reports ask this, so headers, running balances and footers agree on
// whether balances restart at each attribute value.
bool Layout::quebraAtributo() const {
  return request && request->atributoAtivo() >= 0 &&
         (request->quebraAtributo[0] || request->quebraAtributo[1] || request->quebraAtributo[2]);
}

void Layout::setCaptions(const QString& empresa, const QString& filial, const QString& periodo,
                         const QString& parametros, const QString& msg, const QString& legenda) {
  for (RelatorioRazao* r :
       std::initializer_list<RelatorioRazao*>{&Report, &ppRelatorio2, &ppRelatorioResumo})
    r->setCaptions(empresa, filial, periodo, parametros, msg);
  Report.legenda->caption = legenda.toStdString();
  // The group caption passed in is not used here, because this ledger is always headed by
  // classification.
  ppRelatorio2.legenda->caption = "Classificação:  ";
  ppRelatorioResumo.legenda->caption = legenda.toStdString();
}

void Layout::posicionaCabecalho(bool classificacao, bool aviso) {
  report::Band& principal = Report.pageHeader();
  if (classificacao) {
    ppRelatorio2.posicionaCabecalho(aviso);
    return;
  }
  auto topo = [&principal](std::initializer_list<const char*> nomes, double top) {
    for (const char* n : nomes)
      if (report::Element* e = principal.find(n)) e->top = top;
  };
  topo({"ppLine3"}, 33.34);
  topo({"ppLabel1", "ppLabel2", "ppLabel3", "ppLabel4", "ppLabel5", "ppLabel6", "ppLabel30",
        "ppLabel7", "ppLabel8", "ppLabel9", "ppLabel10", "ppLabel11"},
       37.57);
  topo({"ppLabel93"}, 34.40);
  topo({"ppLine1"}, 39.95);
  // The result of this lookup is used without a test, unlike those in `topo`, so "ppLabel44" has
  // to stay in `kRelatorio2`.
  ppRelatorio2.pageHeader().find("ppLabel44")->top = 37.57;
  principal.height = 40.22;
}

void Layout::setUsuario(const QString& usuario) {
  Report.setUsuario(usuario);
  ppRelatorio2.setUsuario(usuario);
  ppRelatorioResumo.setUsuario(usuario);
}

void Layout::setLogo(const std::string& bytes) {
  // The image is decoded once and shared by the three reports. Empty bytes give a null picture,
  // which also removes a logo set earlier.
  logo_ = bytes.empty() ? nullptr : report::ImageData::fromBytes(bytes);
  Report.setLogo(logo_);
  ppRelatorio2.setLogo(logo_);
  ppRelatorioResumo.setLogo(logo_);
}

// Only the analytic ledgers take it; for an empty result the summary writes "0,00" by itself.
void Layout::setSaldoVazio(report::Decimal saldo) {
  Report.setSaldoVazio(saldo);
  ppRelatorio2.setSaldoVazio(saldo);
}

// Runs at the start of each generation. The page counters are copied again from the initial
// numbering because `paginaLivroAtual` changes them, so a print after a preview starts from the
// same number.
void Layout::iniciaRelatorio() {
  numero_livro = numeracaoInicial.numero_livro;
  pagina_livro = numeracaoInicial.pagina_livro;
  pagina_maxima = numeracaoInicial.pagina_maxima;
  // The run has read the first groups' balances for this generation.
  if (!saldosIniciaisLidos_) {
    consultasSaldo = 0;
    saldosLidos_.clear();
  }
  saldosIniciaisLidos_ = false;
}

report::Decimal Layout::leSaldo(const GrupoSaldo& grupo) {
  // Counts balances asked for and not statements run: a batch adds as many as it has keys.
  ++consultasSaldo;
  return consultas->saldoAnterior(grupo);
}

// Reads the balances of up to 64 groups, from `at` onwards in `chavesSaldo`, and keeps them in the
// cache. `at` must point into `chavesSaldo` and not be its end, so that the batch contains at
// least the group that is needed.
void Layout::leLoteSaldos(std::vector<double>::const_iterator at) {
  // This group's balance and those of the next groups, in one turn.
  constexpr std::ptrdiff_t kLote = 64;
  // The remaining distance is compared first, since advancing an iterator past the end is
  // undefined. With 150 keys, successive batches take 64, 64 and 22.
  const auto fim = chavesSaldo.cend() - at > kLote ? at + kLote : chavesSaldo.cend();
  const std::vector<double> contas(at, fim);
  const std::vector<report::Decimal> saldos = consultas->saldosAnteriores(contas);
  consultasSaldo += static_cast<long long>(contas.size());
  // Relies on the balances coming back in the order of the keys, one for each. For a key already
  // in the cache, `emplace` keeps the value that is there.
  for (std::size_t k = 0; k < contas.size(); ++k) saldosLidos_.emplace(contas[k], saldos[k]);
}

// To be called before a run, once `chavesSaldo` is filled: it empties the cache and reads the
// first batch ahead. With no keys it only clears, and `saldoAnterior` then reads each balance
// singly.
void Layout::leSaldosIniciais() {
  consultasSaldo = 0;
  saldosLidos_.clear();
  if (!chavesSaldo.empty()) leLoteSaldos(chavesSaldo.cbegin());
  saldosIniciaisLidos_ = true;
}

// Finds the opening balance of the row's group, or of one attribute value within it when
// `atributoDaLinha` is true. `campoCodigo` is read only in that case, so the callers that want the
// whole group pass null.
report::Decimal Layout::saldoAnterior(report::Pipeline& p, bool atributoDaLinha,
                                      const char* campoCodigo) {
  const Request& r = *request;
  GrupoSaldo g;
  // The column holding the key depends on the kind of ledger. A classification ledger uses QUEBRA
  // if the statement brings it and CONTA otherwise; kinds other than these two use QUEBRA.
  if (r.especie == Especie::CodigoAnalitico)
    g.chave = numeroChave(campoLinha(p, "CODIGO_ANALITICO"));
  else if (r.especie == Especie::Classificacao && p.fieldIndex("QUEBRA") < 0)
    g.chave = numeroChave(campoLinha(p, "CONTA"));
  else
    g.chave = numeroChave(campoLinha(p, "QUEBRA"));
  if (atributoDaLinha) g.codigoAtributo = numeroChave(campoLinha(p, campoCodigo));
  // The cache is keyed by the group alone, so a balance for one attribute value must not be looked
  // up or kept in it; it would be taken for the whole group's.
  if (atributoDaLinha || chavesSaldo.empty()) return leSaldo(g);
  if (auto it = saldosLidos_.find(g.chave); it != saldosLidos_.end()) return it->second;
  const auto at = std::find(chavesSaldo.cbegin(), chavesSaldo.cend(), g.chave);
  // A group that is not among the known keys is read by itself and not cached.
  if (at == chavesSaldo.cend()) return leSaldo(g);
  // The batch starts at this group and takes the ones after it, so when groups print in the order
  // of `chavesSaldo`, the next 63 are already in the cache. The group is the first of the batch,
  // so the lookup below finds it.
  leLoteSaldos(at);
  return saldosLidos_.at(g.chave);
}

// Returns the page offset of the current book and moves to the next book when the limit is passed:
// with a limit of 500 and an offset of 501, the offset becomes 2 and the book number goes up by
// one. A limit of 0 means that no change of book takes place.
double Layout::paginaLivroAtual() {
  if (pagina_maxima > 0 && pagina_livro > pagina_maxima) {
    pagina_livro = 2;
    numero_livro += 1;
  }
  return pagina_livro;
}

}  // namespace ledger
