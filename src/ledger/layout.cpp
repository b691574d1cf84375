#include "ledger/layout.h"

#include "ledger/statements.h"
#include "report/format.h"
#include "report/query_pipeline.h"

namespace ledger {

namespace {

constexpr double kWidth = 197.3;
constexpr const char* kMoney = "#,0.00;-#,0.00";
constexpr const char* kVendor = "Zefra Sistemas";

report::Font fonte(double size, bool bold = false, bool italic = false) {
  report::Font f;
  f.size = size;
  f.bold = bold;
  f.italic = italic;
  return f;
}

report::Label& label(report::Band& b, const char* name, const char* caption, double left,
                     double width, double top, report::Font f,
                     report::Align a = report::Align::Left) {
  auto& l = b.add<report::Label>(name, caption);
  l.setBounds(left, top, width, f.size * 0.3528 + 0.4);
  l.font = f;
  l.alignment = a;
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
  if (*format) t.blankWhenZero = true;
  return t;
}

report::Line& linha(report::Band& b, const char* name, double left, double width, double top) {
  auto& l = b.add<report::Line>(name);
  l.setBounds(left, top, width, 0.3);
  l.weight = 0.75;
  return l;
}

report::Calc& calc(report::Band& b, const char* name, report::Calc::Kind kind, const char* field,
                   report::Group* g, double left, double width, double top, report::Font f,
                   report::Align a) {
  auto& c = b.add<report::Calc>(name, kind, field, g);
  c.setBounds(left, top, width, f.size * 0.3528 + 0.4);
  c.font = f;
  c.alignment = a;
  if (kind == report::Calc::Kind::Sum) {
    c.displayFormat = kMoney;
    c.blankWhenZero = true;
  }
  return c;
}

double numero(const report::Value& v) {
  if (const double* d = std::get_if<double>(&v)) return *d;
  if (const std::string* s = std::get_if<std::string>(&v)) {
    try {
      return std::stod(*s);
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

std::string texto(const report::Value& v) {
  if (const std::string* s = std::get_if<std::string>(&v)) return *s;
  return report::plainText(v);
}

// A date as "dd/mm/yy", whether the field arrives as a date or as ISO text.
std::string dataCurta(const report::Value& v) {
  if (const auto* s = std::get_if<std::string>(&v))
    if (auto dt = report::DateTime::parseIso(*s)) return report::formatDateTime(*dt, "dd/mm/yy");
  return report::formatValue(v, "dd/mm/yy");
}

report::Value campoLinha(report::Pipeline& p, const char* nome) {
  const int i = p.fieldIndex(nome);
  return i < 0 ? report::Value{} : p.value(i);
}

// The header's upper part: logo, title, attribute echo, captions, warning.
struct Cabecalho {
  report::Image* logo;
  report::Region* regiao;
  report::Label* escolhido;
  report::CheckBox* quebra;
  report::Label *empresa, *filial, *periodo, *parametros, *msg;
};

Cabecalho cabecalho(report::Band& h, const char* sufixo) {
  Cabecalho c{};
  auto nome = [&](const char* base) { return std::string(base) + sufixo; };
  c.logo = &h.add<report::Image>(nome("ppImage"));
  c.logo->setBounds(0.265, 0.265, 37.835, 15.346);
  label(h, "ppLabel14", "Razão Contábil Analítico", 137.319, 57.944, 9.525, fonte(14, true),
        report::Align::Right);
  c.regiao = &h.add<report::Region>(nome("ppRegion"));
  c.regiao->setBounds(121.444, 15.61, 73.29, 7.408);
  c.escolhido = &label(h, "ppLabel62", "", 123.561, 55.827, 16.933, fonte(6, false, true));
  c.quebra = &h.add<report::CheckBox>(nome("myCheckBox"));
  c.quebra->setBounds(180.711, 16.669, 3.44, 3.44);
  auto& q = label(h, "ppLabel71", "Quebra", 183.886, 7.144, 16.933, fonte(6, false, true));
  c.regiao->addChild(*c.escolhido);
  c.regiao->addChild(*c.quebra);
  c.regiao->addChild(q);
  linha(h, "ppLine2", 0, kWidth, 15.875);
  const report::Font it = fonte(6, false, true);
  label(h, "ppLabel31", "Empresa:", 2.646, 8.996, 16.933, it, report::Align::Right);
  c.empresa = &label(h, "ppLbEmpresa", "", 12.171, 100, 16.933, it);
  label(h, "ppLabel22", "Filial:", 6.615, 5.027, 19.844, it, report::Align::Right);
  c.filial = &label(h, "ppLbFilial", "", 12.171, 100, 19.844, it);
  label(h, "ppLabel23", "Período:", 3.599, 8.043, 22.754, it, report::Align::Right);
  c.periodo = &label(h, "ppLbPeriodo", "", 12.171, 100, 22.754, it);
  label(h, "ppLabel32", "Parametros:", 0, 11.511, 25.665, it, report::Align::Right);
  c.parametros = &label(h, "ppLbParametros", "", 12.171, 185, 25.665, it);
  report::Font red = fonte(7);
  red.color = report::kRed;
  c.msg = &label(h, "ppLbMsg", "", 0.794, 186.809, 29.633, red);
  c.msg->wordWrap = true;
  return c;
}

// The page footer: vendor, user, printing time, page.
report::Label* rodape(report::Band& f, report::Label** usuario) {
  f.height = 6.35;
  const report::Font r = fonte(8);
  linha(f, "ppLine6", 0, kWidth, 1.058);
  label(f, "ppLabel15", kVendor, 0.529, 27.781, 1.852, r);
  label(f, "ppLabel16", "Usuário:", 55.827, 10.583, 1.852, r, report::Align::Right);
  *usuario = &label(f, "ppLabel89", "", 66.94, 50.8, 1.852, r);
  label(f, "ppLabel17", "Emissão:", 121.179, 11.642, 1.852, r);
  auto& sv = f.add<report::SystemVariable>("ppSystemVariable1",
                                           report::SystemVariable::Kind::PrintDateTime);
  sv.setBounds(133.35, 1.852, 22.013, 3.2);
  sv.font = r;
  sv.displayFormat = "dd/mm/yyyy hh:nn";
  label(f, "ppLabel18", "Página:", 182.563, 9.26, 1.852, r);
  return &label(f, "ppQlPagina", "", 192.088, 5.08, 1.852, r);
}

void pagina(report::Report& r) {
  r.page.paperWidth = 210;
  r.page.paperHeight = 297;
  r.page.marginTop = r.page.marginBottom = r.page.marginLeft = r.page.marginRight = 6.35;
  r.units = report::Units::Millimetres;
  r.blankReport = true;
  r.title = "Razão Contábil Analítico";
}

}  // namespace

std::string textoSaldo(report::Decimal saldo) {
  return report::formatNumber(saldo, ",0.00 D;,0.00 C;,0.00");
}

Layout::Layout()
    : Report("Report"), ppRelatorio2("ppRelatorio2"), ppRelatorioResumo("ppRelatorioResumo") {
  buildAnalitico(0);
  buildAnalitico(1);
  buildResumo();
}

Layout::~Layout() = default;

bool Layout::quebraAtributo() const {
  return request && request->atributoAtivo() >= 0 &&
         (request->quebraAtributo[0] || request->quebraAtributo[1] || request->quebraAtributo[2]);
}

void Layout::buildAnalitico(int n) {
  Analitico& a = analitico[n];
  a.classificacao = n == 1;
  report::Report& r = n == 0 ? Report : ppRelatorio2;
  a.report = &r;
  pagina(r);

  report::Band& h = r.pageHeader();
  h.height = 40.217;
  const Cabecalho c = cabecalho(h, n == 0 ? "1" : "3");
  a.logo = c.logo;
  a.regiao = c.regiao;
  a.atributoEscolhido = c.escolhido;
  a.quebra = c.quebra;
  a.empresa = c.empresa, a.filial = c.filial, a.periodo = c.periodo, a.parametros = c.parametros,
  a.msg = c.msg;
  linha(h, "ppLine3", 0, kWidth, 33.338);
  auto& sombra = h.add<report::Shape>("ppShape1");
  sombra.setBounds(44.715, 33.338, 22.225, 6.879);
  sombra.filled = true;
  sombra.fill = report::kSilver;
  sombra.outline = 0;
  const report::Font t = fonte(6);
  label(h, "ppLabel93", "Contra Partida", 48.683, 13.758, 34.396, t, report::Align::Center);
  const struct {
    const char* nome;
    const char* texto;
    double left, width;
    report::Align a;
  } titulos[] = {{"ppLabel1", "O", 0, 2.646, report::Align::Center},
                 {"ppLabel2", "Data", 2.91, 7.673, report::Align::Left},
                 {"ppLabel3", "Seq.", 11.642, 8.996, report::Align::Right},
                 {"ppLabel4", "F.", 20.638, 3.969, report::Align::Right},
                 {"ppLabel891", "Conta", 28.31, 6.879, report::Align::Right},
                 {"ppLabel5", "Obj.", 35.983, 6.615, report::Align::Right},
                 {"ppLabel6", "Conta", 50.8, 5.556, report::Align::Right},
                 {"ppLabel92", "Obj.", 60.854, 4.233, report::Align::Right},
                 {"ppLabel30", "Documento", 73.29, 11.377, report::Align::Right},
                 {"ppLabel7", "Histórico", 85.196, 35.19, report::Align::Left},
                 {"ppLabel8", "Analítico", 129.911, 10.848, report::Align::Left},
                 {"ppLabel9", "Débito", 145.521, 15.875, report::Align::Right},
                 {"ppLabel10", "Crédito", 161.396, 14.817, report::Align::Right},
                 {"ppLabel11", "Saldo", 176.742, 20.373, report::Align::Right}};
  for (const auto& ti : titulos) label(h, ti.nome, ti.texto, ti.left, ti.width, 37.571, t, ti.a);
  linha(h, "ppLine1", 0, kWidth, 39.952);

  a.grupo = &r.addGroup(n == 0 ? "ppGroup1" : "ppGroup3", "DESCRICAO_QUEBRA");
  a.grupo->keepTogether = n == 0;
  a.atributo = &r.addGroup(n == 0 ? "ppGroup5" : "ppGroup6", "ATRIBUTO");
  a.dia = &r.addGroup(n == 0 ? "ppGroup2" : "ppGroup4", "DATA");
  a.dia->reprintHeader = true;

  report::Band& g1 = a.grupo->header;
  g1.height = 4.233;
  const report::Font b7 = fonte(7, true);
  a.legenda = &label(g1, "ppLabel12", "", 0.265, 16.129, 0.795, b7);
  campo(g1, "ppDBText1", "DESCRICAO_QUEBRA", 16.933, 130, 0.792, b7);
  label(g1, "ppLabel13", "Saldo Inicial:", 148.961, 15.081, 0.795, b7);
  a.LbSaldoAnterior =
      &label(g1, "LbSaldoAnterior", "", 168.011, 29.104, 0.795, b7, report::Align::Right);
  g1.beforePrint = [this, &a] { cabecalhoGrupo(a); };

  report::Band& g5 = a.atributo->header;
  g5.height = 4.498;
  linha(g5, "ppLine20", 0, kWidth, 0);
  label(g5, "ppLabel58", "Atributo:", 1.058, 11.377, 0.795, b7, report::Align::Right);
  campo(g5, "ppDBText42", "ATRIBUTO", 12.965, 131.234, 0.795, fonte(7));
  label(g5, "ppLabel60", "Saldo Inicial:", 148.961, 15.081, 0.795, b7);
  a.LbSaldoAnteriorAtributo =
      &label(g5, "LbSaldoAnteriorAtributo", "", 168.011, 29.104, 0.795, b7, report::Align::Right);
  linha(g5, "ppLine21", 0, kWidth, 4.233);
  g5.beforePrint = [this, &a] { cabecalhoAtributo(a); };

  report::Band& d = r.detail();
  d.height = 3.0;
  d.stretch = true;
  campo(d, "ppDBText2", "ORIGEM", 0, 2.646, 0, t, report::Align::Center);
  a.data = &label(d, "ppDBText3", "", 2.91, 8.202, 0, t);
  campo(d, "ppDBText4", "SEQUENCIAL_DIA", 11.642, 8.996, 0, t, report::Align::Right);
  campo(d, "ppDBText5", "CODIGO_FILIAL", 20.638, 3.969, 0, t, report::Align::Right);
  campo(d, "ppDBText49", "CONTA", 24.871, 10.319, 0, t, report::Align::Right).reprintOnOverflow =
      true;
  campo(d, "ppDBText6", "CODIGO_OBJETO_CUSTO", 35.983, 6.615, 0, t, report::Align::Right);
  campo(d, "ppDBText7", "CONTRA_PARTIDA", 43.656, 12.7, 0, t, report::Align::Right)
      .reprintOnOverflow = true;
  campo(d, "ppDBText8", "OBJ_CUSTO_CONTRA_PARTIDA", 56.886, 8.202, 0, t, report::Align::Right)
      .reprintOnOverflow = true;
  campo(d, "ppDBText22", "DOCUMENTO", 65.881, 18.785, 0, t, report::Align::Right);
  auto& memo = d.add<report::DBMemo>("ppDBMemo1", "HISTORICO");
  memo.setBounds(85.196, 0, 43.921, 2.6);
  memo.font = t;
  if (a.classificacao) memo.wrapMode = report::WrapMode::Anywhere;
  campo(d, "ppDBText9", "ANALITICO", 129.911, 14.817, 0, t);
  campo(d, "ppDBText10", "DEBITO", 145.521, 15.875, 0, t, report::Align::Right, kMoney);
  campo(d, "ppDBText11", "CREDITO", 161.396, 14.817, 0, t, report::Align::Right, kMoney);
  a.LbSaldo = &label(d, "LbSaldo", "", 176.477, 20.638, 0, t, report::Align::Right);
  a.contraPartida = &d.add<report::SubReport>("ppSubReport1");
  a.contraPartida->setBounds(0, 2.91, kWidth, 5.027);
  if (!a.classificacao) a.contraPartida->shiftRelativeTo = &memo;
  report::Report& sub = a.contraPartida->child();
  report::Band& d2 = sub.detail();
  d2.height = 2.381;
  const report::Font s5 = fonte(5);
  campo(d2, "ppDBText12", "CODIGO_FILIAL", 17.463, 9.79, 0, s5, report::Align::Right);
  campo(d2, "ppDBText13", "CODIGO_OBJETO_CUSTO", 26.988, 10.583, 0, s5, report::Align::Right);
  campo(d2, "ppDBText14", "CONTA", 38.629, 9.525, 0, s5, report::Align::Right);
  campo(d2, "ppDBText15", "DESCRICAO", 54.504, 34.396, 0, s5);
  campo(d2, "ppDBText16", "VALOR", 90.752, 17.198, 0, s5, report::Align::Right);
  campo(d2, "ppDBText17", "TIPO", 108.215, 4.763, 0.264, s5);
  d2.beforePrint = [this, &d2] { d2.visible = !(request && request->agruparTodos); };
  d.beforePrint = [this, &a] { detalhe(a); };

  // Day footer.
  report::Band& f2 = a.dia->footer;
  f2.height = 3.969;
  linha(f2, "ppLine5", 2.117, 35.719, 0.265);
  linha(f2, "ppLine4", 142.346, 54.769, 0.265);
  label(f2, "ppLabel34", "Lançamentos:", 4.498, 12.7, 0.529, t, report::Align::Right);
  calc(f2, "ppDBCalc6", report::Calc::Kind::Count, "ORIGEM", a.dia, 17.727, 17.198, 0.529, t,
       report::Align::Left);
  calc(f2, "ppDBCalc5", report::Calc::Kind::Sum, "DEBITO", a.dia, 142.346, 15.875, 0.529, t,
       report::Align::Right);
  calc(f2, "ppDBCalc4", report::Calc::Kind::Sum, "CREDITO", a.dia, 158.75, 17.463, 0.529, t,
       report::Align::Right);
  a.ppLbSubSaldoTotal =
      &label(f2, "ppLbSubSaldoTotal", "", 176.477, 20.638, 0.529, t, report::Align::Right);
  f2.beforePrint = [this, &a, &f2] {
    f2.visible = request && request->totalizarDia;
    a.ppLbSubSaldoTotal->caption = a.LbSaldo->caption;
  };

  // Attribute footer.
  report::Band& f5 = a.atributo->footer;
  f5.height = 4.233;
  linha(f5, "ppLine19", 2.117, 46.567, 0.529);
  linha(f5, "ppLine18", 135.732, 61.383, 0.529);
  label(f5, "ppLabel61", "Lançamentos:", 3.969, 13.229, 0.794, t, report::Align::Right);
  calc(f5, "ppDBCalc15", report::Calc::Kind::Count, "ORIGEM", a.atributo, 17.727, 17.198, 0.794, t,
       report::Align::Left);
  a.debitoAtributo = &calc(f5, "ppDBCalc13", report::Calc::Kind::Sum, "DEBITO", a.atributo, 142.346,
                           15.875, 0.794, t, report::Align::Right);
  a.creditoAtributo = &calc(f5, "ppDBCalc14", report::Calc::Kind::Sum, "CREDITO", a.atributo,
                            158.75, 17.463, 0.794, t, report::Align::Right);
  a.ppLbAtributoSaldoTotal =
      &label(f5, "ppLbAtributoSaldoTotal", "", 176.213, 20.902, 0.794, t, report::Align::Right);
  f5.beforePrint = [this, &a] { rodapeAtributo(a); };

  // Group footer.
  report::Band& f1 = a.grupo->footer;
  f1.height = 4.763;
  const report::Font b6 = fonte(6, true);
  linha(f1, "ppLine7", 0, kWidth, 0.265);
  label(f1, "ppLabel19", "Lançamentos :", 2.349, 14.732, 0.518, b6, report::Align::Right);
  calc(f1, "ppDBCalc1", report::Calc::Kind::Count, "ORIGEM", a.grupo, 17.727, 17.198, 0.529, b6,
       report::Align::Left);
  a.debitoGrupo = &calc(f1, "ppDBCalc3", report::Calc::Kind::Sum, "DEBITO", a.grupo, 141.023,
                        17.198, 0.529, b6, report::Align::Right);
  a.creditoGrupo = &calc(f1, "ppDBCalc2", report::Calc::Kind::Sum, "CREDITO", a.grupo, 158.486,
                         17.727, 0.529, b6, report::Align::Right);
  a.ppLbSaldoTotal =
      &label(f1, "ppLbSaldoTotal", "", 176.115, 21.0, 0.529, b6, report::Align::Right);
  f1.beforePrint = [this, &a] { rodapeGrupo(a); };

  a.ppQlPagina = rodape(r.pageFooter(), &a.usuario);
  r.pageFooter().beforePrint = [this, &a] { rodapePagina(*a.report, a.ppQlPagina); };
  // The summary band of the analytic ledgers never prints: "Agrupar todos"
  // makes the run print the summary report instead.
  r.summary().height = 3.969;
  r.summary().visible = false;
  r.beforePrint = [this, &a] {
    inicio(*a.report, a.regiao, a.atributoEscolhido, a.quebra);
    a.LbSaldo->caption = "0,00";
    a.LbSaldoAnterior->caption = a.saldoVazio;
    a.abertura = a.aberturaAtributo = {};
  };
}

void Layout::buildResumo() {
  report::Report& r = ppRelatorioResumo;
  pagina(r);
  Resumo& s = resumo;
  report::Band& h = r.pageHeader();
  h.height = 33.073;
  const Cabecalho c = cabecalho(h, "2");
  s.logo = c.logo;
  s.regiao = c.regiao;
  s.atributoEscolhido = c.escolhido;
  s.quebra = c.quebra;
  s.empresa = c.empresa, s.filial = c.filial, s.periodo = c.periodo, s.parametros = c.parametros,
  s.msg = c.msg;
  s.msg->top = 29.54;

  s.grupo = &r.addGroup("ppGroup8", "DESCRICAO_QUEBRA");
  report::Band& gh = s.grupo->header;
  gh.height = 5.027;
  const report::Font f7 = fonte(7);
  s.legenda = &label(gh, "ppLabel24", "", 0.265, 17.5, 1.058, f7);
  campo(gh, "ppDBText18", "DESCRICAO_QUEBRA", 17.992, 106.363, 1.058, f7);
  s.ppLbSaldoAnteriorResumo =
      &label(gh, "ppLbSaldoAnteriorResumo", "", 146.05, 29.369, 1.058, f7, report::Align::Right);
  gh.beforePrint = [this] { resumoCabecalho(); };

  report::Band& d = r.detail();
  d.height = 2.381;
  d.stretch = true;
  const report::Font f6 = fonte(6);
  campo(d, "ppDBText44", "ATRIBUTO", 10.054, 29.898, 0, f6);
  s.ppLbSaldoAnteriorResumoAtributo =
      &label(d, "ppLbSaldoAnteriorResumoAtributo", "", 55.298, 21.696, 0, f6, report::Align::Right);
  campo(d, "ppDBText45", "DEBITO", 87.048, 17.198, 0, f6, report::Align::Left, kMoney);
  campo(d, "ppDBText46", "CREDITO", 114.3, 17.198, 0, f6, report::Align::Left, kMoney);
  campo(d, "ppDBText47", "LANCAMENTOS", 147.902, 12.435, 0, f6);
  s.ppLbAtributoSaldoTotalResumo =
      &label(d, "ppLbAtributoSaldoTotalResumo", "", 175.419, 21.696, 0, f6, report::Align::Right);
  d.beforePrint = [this] { resumoDetalhe(); };

  report::Band& gf = s.grupo->footer;
  gf.height = 3.969;
  campo(gf, "ppDBText19", "LANCAMENTOS_QUEBRA", 18.521, 16.404, 0.529, f7);
  campo(gf, "ppDBText20", "DEBITO_QUEBRA", 45.244, 17.198, 0.529, f7, report::Align::Left, kMoney);
  campo(gf, "ppDBText21", "CREDITO_QUEBRA", 75.936, 17.198, 0.529, f7, report::Align::Left, kMoney);
  s.ppLbSaldoResumo =
      &label(gf, "ppLbSaldoResumo", "", 146.05, 29.369, 0.529, f7, report::Align::Right);
  gf.beforePrint = [this, &gf] { gf.visible = !resumo.oculto; };

  s.ppqlPaginaResumo = rodape(r.pageFooter(), &s.usuario);
  r.pageFooter().beforePrint = [this] { rodapePagina(ppRelatorioResumo, resumo.ppqlPaginaResumo); };

  report::Band& sb = r.summary();
  sb.height = 3.704;
  const report::Font b7 = fonte(7, true);
  label(sb, "ppLabel35", "Lançamentos:", 0.646, 16.552, 0.529, b7, report::Align::Right);
  s.ppQlLancamentosResumo = &label(sb, "ppQlLancamentosResumo", "", 17.727, 12.435, 0.529, b7);
  label(sb, "ppLabel36", "Saldo Geral:", 145.521, 14.436, 0.529, b7);
  s.ppQlSaldoGeralResumo = &label(sb, "ppQlSaldoGeralResumo", "", 161.132, 35, 0.529, b7);
  sb.beforePrint = [this] {
    resumo.ppQlLancamentosResumo->caption = report::formatNumber(xLancamentos, "0");
    resumo.ppQlSaldoGeralResumo->caption = textoSaldo(xSaldoGeral);
  };
  r.beforePrint = [this] {
    inicio(ppRelatorioResumo, resumo.regiao, resumo.atributoEscolhido, resumo.quebra);
    v_descricao_quebra.clear();
    resumo.oculto = false;
    report::Band& hh = ppRelatorioResumo.pageHeader();
    hh.height = resumo.msg->visible ? 33.073 : 33.073 - 3.003;
  };
}

void Layout::setCaptions(const QString& empresa, const QString& filial, const QString& periodo,
                         const QString& parametros, const QString& msg, const QString& legenda) {
  auto put = [&](report::Label* e, report::Label* f, report::Label* p, report::Label* pa,
                 report::Label* m) {
    e->caption = empresa.toStdString();
    f->caption = filial.toStdString();
    p->caption = periodo.toStdString();
    pa->caption = parametros.toStdString();
    m->caption = msg.toStdString();
    m->visible = !msg.isEmpty();
  };
  for (Analitico& a : analitico) {
    put(a.empresa, a.filial, a.periodo, a.parametros, a.msg);
    a.legenda->caption = a.classificacao ? "Classificação:  " : legenda.toStdString();
  }
  put(resumo.empresa, resumo.filial, resumo.periodo, resumo.parametros, resumo.msg);
  resumo.legenda->caption = legenda.toStdString();
}

void Layout::setUsuario(const QString& usuario) {
  for (Analitico& a : analitico) a.usuario->caption = usuario.toStdString();
  resumo.usuario->caption = usuario.toStdString();
}

void Layout::setLogo(const std::string& bytes) {
  logo_ = bytes.empty() ? nullptr : report::ImageData::fromBytes(bytes);
  for (Analitico& a : analitico) a.logo->picture = logo_;
  resumo.logo->picture = logo_;
}

void Layout::setSaldoVazio(report::Decimal saldo) {
  for (Analitico& a : analitico) a.saldoVazio = textoSaldo(saldo);
}

void Layout::inicio(report::Report&, report::Region* regiao, report::Label* escolhido,
                    report::CheckBox* quebra) {
  const Request& r = *request;
  regiao->visible = r.painelAtributo;
  if (r.painelAtributo && r.atributo >= 0 && r.atributo < 3) {
    escolhido->caption = r.nomeAtributo[static_cast<std::size_t>(r.atributo)].toStdString() + ": " +
                         report::plainNumber(r.codigoAtributo[r.atributo]) + " - " +
                         r.descricaoAtributo[static_cast<std::size_t>(r.atributo)].toStdString();
  }
  quebra->checked = r.quebraAtributo[0] || r.quebraAtributo[1] || r.quebraAtributo[2];
  xLancamentos = xSaldoGeral = {};
  saldo_anterior = saldo_anterior_quebra = {};
  numero_livro = numeracaoInicial.numero_livro;
  pagina_livro = numeracaoInicial.pagina_livro;
  pagina_maxima = numeracaoInicial.pagina_maxima;
  consultasSaldo = 0;
}

report::Decimal Layout::saldoAnterior(report::Pipeline& p, bool atributoDaLinha,
                                      const char* campoCodigo) {
  const Request& r = *request;
  GrupoSaldo g;
  if (r.especie == CodigoAnalitico)
    g.chave = numero(campoLinha(p, "CODIGO_ANALITICO"));
  else if (r.especie == Classificacao && p.fieldIndex("QUEBRA") < 0)
    g.chave = numero(campoLinha(p, "CONTA"));
  else
    g.chave = numero(campoLinha(p, "QUEBRA"));
  if (atributoDaLinha) g.codigoAtributo = numero(campoLinha(p, campoCodigo));
  LedgerQueries::bind(queries->Q_Saldo_Anterior, parametrosSaldoGrupo(r, g));
  queries->abreSaldoAnterior();
  ++consultasSaldo;
  return report::Decimal::fromDouble(
      queries->Q_Saldo_Anterior.fieldByName("SALDO_ANTERIOR").asFloat());
}

void Layout::cabecalhoGrupo(Analitico& a) {
  report::Pipeline* p = a.report->pipeline;
  a.grupo->header.visible = !request->agruparTodos || !a.classificacao;
  if (!p || p->isEmpty()) return;
  a.abertura = saldoAnterior(*p, false, nullptr);
  a.aberturaAtributo = a.abertura;
  a.LbSaldoAnterior->caption = textoSaldo(a.abertura);
  saldo_anterior_quebra = saldo_anterior = a.abertura;
}

void Layout::cabecalhoAtributo(Analitico& a) {
  report::Band& b = a.atributo->header;
  if (!quebraAtributo()) {
    b.visible = false;
    return;
  }
  report::Pipeline* p = a.report->pipeline;
  if (!p || p->isEmpty()) {
    a.LbSaldoAnteriorAtributo->caption = a.LbSaldoAnterior->caption;
    return;
  }
  b.visible = true;
  static const char* const kCodigo[3] = {"CODIGO_ATRIBUTO_UM_OBJETO", "CODIGO_ATRIBUTO_DOIS_OBJETO",
                                         "CODIGO_ATRIBUTO_TRES_OBJETO"};
  a.aberturaAtributo = saldoAnterior(*p, true, kCodigo[request->atributoAtivo()]);
  a.LbSaldoAnteriorAtributo->caption = textoSaldo(a.aberturaAtributo);
  saldo_anterior = a.aberturaAtributo;
}

void Layout::detalhe(Analitico& a) {
  report::Pipeline* p = a.report->pipeline;
  if (!p) return;
  const bool lista =
      request->detalhesContraPartida && texto(campoLinha(*p, "CONTRA_PARTIDA")) == "DIVERSOS";
  if (lista) {
    queries->abreDetalhe(numero(campoLinha(*p, "ID_LANCAMENTO_CONTABIL")),
                         numero(campoLinha(*p, "ID_ITEM_LANCAMENTO")));
    if (!detalhePipeline_)
      detalhePipeline_ = std::make_unique<report::QueryPipeline>(queries->Q_detalhe);
    a.contraPartida->child().pipeline = detalhePipeline_.get();
  }
  a.contraPartida->visible = lista;
  a.data->caption = dataCurta(campoLinha(*p, "DATA"));
  // The running sum inside the innermost group that prints its own opening
  // balance: the attribute value's, or the whole group's.
  const bool atributo = quebraAtributo();
  const char* corrente = a.classificacao ? (atributo ? "SALDO_atributo" : "SALDO_QUEBRA")
                                         : (atributo ? "SALDO_QUEBRA" : "SALDO");
  const report::Decimal movimento = report::Decimal::fromDouble(numero(campoLinha(*p, corrente)));
  a.LbSaldo->caption = textoSaldo((atributo ? a.aberturaAtributo : a.abertura) + movimento);
}

void Layout::rodapeAtributo(Analitico& a) {
  a.atributo->footer.visible = quebraAtributo();
  report::Pipeline* p = a.report->pipeline;
  if (!p || p->isEmpty()) {
    a.ppLbAtributoSaldoTotal->caption = a.LbSaldoAnteriorAtributo->caption;
    return;
  }
  a.ppLbAtributoSaldoTotal->caption =
      textoSaldo(a.aberturaAtributo + a.debitoAtributo->value() - a.creditoAtributo->value());
}

void Layout::rodapeGrupo(Analitico& a) {
  a.grupo->footer.visible = !request->agruparTodos;
  report::Pipeline* p = a.report->pipeline;
  if (!p || p->isEmpty()) {
    a.ppLbSaldoTotal->caption = a.LbSaldoAnterior->caption;
    return;
  }
  a.ppLbSaldoTotal->caption =
      textoSaldo(a.abertura + a.debitoGrupo->value() - a.creditoGrupo->value());
}

void Layout::rodapePagina(report::Report& r, report::Label* rotulo) {
  if (pagina_maxima > 0 && pagina_livro > pagina_maxima) {
    pagina_livro = 2;
    numero_livro += 1;
  }
  rotulo->caption = report::formatNumber(double(r.pageNumber()) + pagina_livro, "###,###");
}

void Layout::resumoCabecalho() {
  report::Pipeline* p = ppRelatorioResumo.pipeline;
  report::Decimal fechamento;
  if (p && !p->isEmpty()) {
    const report::Decimal abertura = saldoAnterior(*p, false, nullptr);
    resumo.ppLbSaldoAnteriorResumo->caption = textoSaldo(abertura);
    fechamento =
        abertura + report::Decimal::fromDouble(numero(campoLinha(*p, "SALDO_ATUAL_QUEBRA")));
    resumo.ppLbSaldoResumo->caption = textoSaldo(fechamento);
  } else {
    resumo.ppLbSaldoAnteriorResumo->caption = resumo.ppLbSaldoResumo->caption = "0,00";
  }
  resumo.oculto = request->ocultarSaldoZero && fechamento.isZero() && p && !p->isEmpty();
  resumo.grupo->header.visible = !resumo.oculto;
  ppRelatorioResumo.detail().visible = !resumo.oculto;
  if (resumo.oculto || !p || p->isEmpty()) return;
  const std::string descricao = texto(campoLinha(*p, "DESCRICAO_QUEBRA"));
  if (descricao != v_descricao_quebra) {
    xLancamentos += report::Decimal::fromDouble(numero(campoLinha(*p, "LANCAMENTOS_QUEBRA")));
    xSaldoGeral += fechamento;
    v_descricao_quebra = descricao;
  }
}

void Layout::resumoDetalhe() {
  report::Band& d = ppRelatorioResumo.detail();
  if (resumo.oculto) {
    d.visible = false;
    return;
  }
  report::Pipeline* p = ppRelatorioResumo.pipeline;
  if (!p || p->isEmpty()) {
    d.visible = false;
    return;
  }
  if (quebraAtributo()) {
    d.visible = true;
    saldo_anterior = saldoAnterior(*p, true, "CODIGO_ATRIBUTO_OBJETO");
    resumo.ppLbSaldoAnteriorResumoAtributo->caption = textoSaldo(saldo_anterior);
  } else {
    d.visible = false;
  }
  resumo.ppLbAtributoSaldoTotalResumo->caption = textoSaldo(
      saldo_anterior + report::Decimal::fromDouble(numero(campoLinha(*p, "SALDO_ATUAL"))));
}

}  // namespace ledger
