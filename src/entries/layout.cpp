/*
 * Builds the printed listing of accounting entries once, in the constructor; afterwards only
 * captions, positions and visibility change. Builder functions create the elements of each band
 * and keep plain pointers to those that are changed later. During a run, hooks fire as bands
 * print: the day header adds outline entries, the detail row composes the history memo and picks
 * up the user for the footers, the page footer detects the page limit, and the summary works out
 * the difference. The legend is a child report whose header and footer copy their captions from
 * the main one as they print.
 */
#include "entries/layout.h"

#include <algorithm>
#include <string>

#include "framework/Desenho.h"

namespace entries {

namespace {

using report::Align;
using report::Font;

constexpr double kLarguraUtil = 192.01;  // A4 less the left and right margins
constexpr double kDeslocaLegenda =
    2.12;                          // the legend's header and footer sit this far right and down
// The header arrangements of disposicao() are in pixels; this factor brings them to the
// millimetres of the bands: the compact height of 142 becomes 142 * 25.4 / 96 = 37.57 mm.
constexpr double kPx = 25.4 / 96;  // millimetres per report unit (screen pixel)

const Font k6Italico = desenho::fonte(6, report::FontStyle::Italic);
const Font k6 = desenho::fonte(6);
const Font k6Negrito = desenho::fonte(6, report::FontStyle::Bold);
const Font k7 = desenho::fonte(7);
const Font k8 = desenho::fonte(8);

std::string u8(const QString& s) {
  return s.toStdString();
}

// Passing an empty texto and assigning the caption later is not the same as passing the caption
// here: only the first keeps the given width, which right-aligned values and the wrapped warning
// rely on.
report::Label& rotulo(report::Band& b, const char* nome, const std::string& texto, double left,
                      double top, double width, double height, const Font& f,
                      Align a = Align::Left) {
  auto& l = b.add<report::Label>(nome, texto);
  l.setBounds(left, top, width, height);
  l.font = f;
  l.alignment = a;
  // A caption of the design takes the width of its text, as the designer
  // sized its box to it; a text set at run time keeps to its box.
  l.autoSize = !texto.empty();
  return l;
}

// The returned reference lets a caller chain the rarer settings, such as another pipeline or a
// display format.
report::DBText& campo(report::Band& b, const char* nome, const char* field, double left, double top,
                      double width, double height, const Font& f, Align a = Align::Left) {
  auto& t = b.add<report::DBText>(nome, field);
  t.setBounds(left, top, width, height);
  t.font = f;
  t.alignment = a;
  return t;
}

// The caption lines of the page headers: the main header's and, shifted,
// the legend's.
struct LinhasCabecalho {
  report::Label *empresa, *filial, *periodo, *origem, *criacao, *documento, *valor, *usuario;
};

// Lays out the caption lines of both page headers from one set of coordinates, so a column moved
// here moves in the listing and in the legend alike. nomes is read by position: company, branch,
// period, origin, creation, document, value, user. The legend passes 2.12 for dx and dy, which
// takes its fourth line from 23.28 to 25.40 mm.
LinhasCabecalho linhasCabecalho(report::Band& b, report::Pipeline* dadosEmpresa, double dx,
                                double dy, const char* nomes[8], const char* nomesDb[2]) {
  const double h = 2.65;
  const double r1 = 14.55 + dy, r2 = 17.46 + dy, r3 = 20.37 + dy, r4 = 23.28 + dy;
  LinhasCabecalho l{};
  rotulo(b, "", "Empresa:", 1.06 + dx, r1, 9.00, h, k6Italico, Align::Right);
  l.empresa = &rotulo(b, nomes[0], "", 10.32 + dx, r1, 83.08, h, k6Italico);
  rotulo(b, "", "CNPJ:", 97.37 + dx, r1, 6.09, h, k6Italico);
  // This field and the state registration read the one-row company pipeline instead of the
  // listing's rows.
  campo(b, nomesDb[0], "CGC", 103.98 + dx, r1, 31.75, h, k6Italico).pipeline = dadosEmpresa;
  rotulo(b, "", "Inscr. Estadual:", 140.23 + dx, r1, 14.55, h, k6Italico);
  campo(b, nomesDb[1], "INSCRICAO_ESTADUAL", 155.31 + dx, r1, 27.78, h, k6Italico).pipeline =
      dadosEmpresa;
  rotulo(b, "", "Filial:", 5.29 + dx, r2, 4.76, h, k6Italico, Align::Right);
  l.filial = &rotulo(b, nomes[1], "", 10.32 + dx, r2, 83.08, h, k6Italico);
  rotulo(b, "", "Período:", 2.12 + dx, r3, 7.94, h, k6Italico, Align::Right);
  l.periodo = &rotulo(b, nomes[2], "", 10.32 + dx, r3, 40.75, h, k6Italico);
  rotulo(b, "", "Origem:", 2.65 + dx, r4, 7.41, h, k6Italico, Align::Right);
  l.origem = &rotulo(b, nomes[3], "", 10.32 + dx, r4, 31.75, h, k6Italico);
  l.criacao = &rotulo(b, nomes[4], "", 42.07 + dx, r4, 51.07, h, k6Italico);
  l.documento = &rotulo(b, nomes[5], "", 94.19 + dx, r4, 24.08, h, k6Italico);
  l.valor = &rotulo(b, nomes[6], "", 118.27 + dx, r4, 35.98, h, k6Italico);
  l.usuario = &rotulo(b, nomes[7], "", 154.52 + dx, r4, 35.72, h, k6Italico);
  return l;
}

// The page footer of the listing and of its legend: maker, user, printing
// time and page number, all 8 pt.
struct Rodape {
  report::Label *fabricante, *usuarioRotulo, *usuario;
};

Rodape rodape(report::Band& b, double dx, const char* nomeFabricante, const char* nomeUsuario) {
  b.height = 5.03;
  const double top = 1.06, h = 3.44;
  desenho::linha(b, "", dx, 0, kLarguraUtil - dx, 0.26);
  Rodape r{};
  r.fabricante = &rotulo(b, nomeFabricante, "", 0.27 + dx, top, 28.31, h, k8);
  r.usuarioRotulo = &rotulo(b, "", "Usuário:", 57.42 + dx, top, 10.58, h, k8);
  r.usuario = &rotulo(b, nomeUsuario, "", 68.26 + dx, top, 40.75, h, k8);
  rotulo(b, "", "Emissão:", 117.74 + dx, top, 11.38, h, k8);
  auto& quando = b.add<report::SystemVariable>("", report::SystemVariable::Kind::PrintDateTime);
  quando.setBounds(129.65 + dx, top, 22.01, h);
  quando.font = k8;
  quando.displayFormat = "dd/mm/yyyy hh:nn";
  rotulo(b, "", "Página:", 177.27 + dx, top, 9.53, h, k8);
  // The cap is 192.01 - 1.57 = 190.44 mm, just under the unshifted 190.52, so the number stands at
  // 190.44 in both footers.
  auto& pagina = b.add<report::SystemVariable>("", report::SystemVariable::Kind::PageNumber);
  // Shifted with the rest, the page number would end past the right margin:
  // it keeps its right edge there.
  pagina.setBounds(std::min(190.52 + dx, kLarguraUtil - 1.57), top, 1.57, h);
  pagina.font = k8;
  pagina.alignment = Align::Right;
  return r;
}

// The group decides the span of the sum: ppGroup1 gives the total of a day, a null grupo that of
// the whole listing.
report::Calc& soma(report::Band& b, const char* nome, const char* field, report::Group* grupo,
                   double left, double top, double width, double height, const Font& f) {
  auto& c = b.add<report::Calc>(nome, report::Calc::Kind::Sum, field, grupo);
  c.setBounds(left, top, width, height);
  c.font = f;
  c.alignment = Align::Right;
  c.displayFormat = "#,0.00;-#,0.00";
  return c;
}

}  // namespace

// The order of the calls matters: montaDetalhe fills the footer of ppGroup1, montaLegenda fills
// the subreport that montaResumo creates, and the two setters at the end write to labels that the
// builders have made.
Layout::Layout() {
  report_.page = {210, 297, 6.35, 6.35, 6.35, 11.642};
  report_.units = report::Units::Millimetres;
  // Nothing prints the page count, so one pass serves.
  report_.passes = 1;
  // The same constant goes into the text of avisoCorte(), so the notice and the real limit cannot
  // drift apart.
  report_.pageLimit = kLimitePaginas;
  report_.title = "Lançamentos Contábeis";
  // Runs at the start of each generation, as one Layout can print several times. The -1 matches no
  // year * 12 + month, so the first day opens a new month in the outline, and the emptied user
  // caption lets the new rows fill it again.
  report_.beforePrint = [this] {
    cortado_ = false;
    mesMarcado_ = -1;
    usuarioRodape_->caption.clear();
  };
  // The group breaks when DATA changes, so the rows of a day must arrive together; a day split in
  // two stretches would get two totals.
  ppGroup1 = &report_.addGroup("ppGroup1", "DATA");
  // The outline: months, each holding its days.
  ppGroup1->header.beforePrint = [this] {
    // Looked up when the header prints, because setPipeline is called after this hook is made.
    // Without a pipeline, or without a date in DATA, no outline entry is added.
    report::Pipeline* p = report_.pipeline;
    if (!p) return;
    if (auto dia = report::dateOf(p->value("DATA")))
      report_.addDayBookmark(*dia, report::formatDateTime(*dia, "dd/mm/yyyy"), mesMarcado_);
  };
  montaCabecalho();
  montaRodapes();
  montaDetalhe();
  montaResumo();
  montaLegenda();
  // Gives the movable header elements their first positions, those of the compact header, so the
  // layout is complete even before a request sets its captions.
  setCabecalho({});
  setRodape(QStringLiteral("Módulo Contábil"));
}

// Only the fixed part gets its final place here. The frame, the display caption, the two rules and
// the column titles are created at top 0 or without bounds and wait for setCabecalho, which places
// them according to the warning.
void Layout::montaCabecalho() {
  report::Band& b = report_.pageHeader();
  ppImage1 = &b.add<report::Image>("ppImage1");
  ppImage1->setBounds(1.32, 0.53, 38.37, 12.44);
  // The logo is fetched as the header prints, not here, since its source is set after
  // construction.
  b.beforePrint = [this] { carregaLogo(); };
  rotulo(b, "ppLabel5", "Lançamentos Contábeis", 126.47, 4.5, 64.29, 5.82, {14, true},
         Align::Right);
  desenho::linha(b, "ppLine10", 0, 13.76, kLarguraUtil, 0.26);
  const char* nomes[8] = {"ppLabel29", "ppLabel21",   "ppLabel20", "ppLabel35",
                          "ppLabel24", "lbdocumento", "lbValor",   "ppLabel15"};
  const char* nomesDb[2] = {"ppDBText3", "ppDBText4"};
  LinhasCabecalho l = linhasCabecalho(b, &empresa_, 0, 0, nomes, nomesDb);
  ppLabel29 = l.empresa, ppLabel21 = l.filial, ppLabel20 = l.periodo, ppLabel35 = l.origem;
  ppLabel24 = l.criacao, lbdocumento = l.documento, lbValor = l.valor, ppLabel15 = l.usuario;
  // The warning box covers 26.99 to 33.87 mm, where the compact header has its frame (28.58) and
  // first rule (33.07). It can therefore show only in the tall header, which puts them at 35.19
  // and 39.69.
  ppLabel25 =
      &rotulo(b, "ppLabel25", "", 1.85, 26.99, 188.91, 6.88, {7, false, false, report::kRed});
  ppLabel25->wordWrap = true;
  ppShape1 = &b.add<report::Shape>("ppShape1");
  ppLabel37 = &rotulo(b, "ppLabel37", "", 152.40, 0, 34.40, 3.18, k7, Align::Center);
  ppLine1 = &desenho::linha(b, "ppLine1", 0, 0, kLarguraUtil, 0.26);
  // These positions follow the detail fields, so a column moved here must be moved in montaDetalhe
  // too. The first "Data" heads the entry's date, the second its creation date.
  const struct {
    const char* texto;
    double left, width;
    Align a;
  } titulos[] = {
      {"Data", 0.27, 10.58, Align::Left},       {"Seq.", 11.38, 7.94, Align::Right},
      {"Obj. C.", 19.84, 9.00, Align::Right},   {"F.", 29.10, 3.18, Align::Right},
      {"Conta", 32.54, 7.14, Align::Left},      {"Doc.", 41.01, 11.11, Align::Left},
      {"Cód.", 52.39, 5.29, Align::Right},      {"Histórico", 58.21, 38.63, Align::Left},
      {"Analítico", 97.37, 16.14, Align::Left}, {"Débito", 118.80, 12.44, Align::Right},
      {"Crédito", 136.53, 11.64, Align::Right}, {"O.", 149.23, 2.65, Align::Left},
      {"Sub", 153.19, 4.76, Align::Left},       {"Data", 157.69, 12.97, Align::Left},
      {"Usuário", 177.54, 17.73, Align::Left},
  };
  // Kept in a list because the titles share one line and setCabecalho moves them together.
  for (const auto& t : titulos)
    titulos_.push_back(&rotulo(b, "", t.texto, t.left, 0, t.width, 2.91, k7, t.a));
  ppLine2 = &desenho::linha(b, "ppLine2", 0, 0, kLarguraUtil, 0.26);
}

// The values are altura, linha1, titulos, linha2, moldura, exibir. A warning lowers the rules,
// titles and frame by 25 pixels (6.61 mm) and the display caption by 26, and the band grows from
// 142 to 167. In both cases the second rule lies one pixel above the band's end.
Layout::Disposicao Layout::disposicao(bool aviso) {
  return aviso ? Disposicao{167, 150, 153, 166, 133, 138}
               : Disposicao{142, 125, 128, 141, 108, 112};
}

void Layout::montaDetalhe() {
  report::Band& b = report_.detail();
  b.height = 2.91;
  // A long history text needs more than one line, so 2.91 mm is only the row's starting height.
  b.stretch = true;
  const double top = 0.26, h = 2.65;
  campo(b, "ppDBText6", "DATA", 0.27, top, 10.58, h, k6).displayFormat = "dd/mm/yyyy";
  campo(b, "ppDBText15", "SEQUENCIAL_DIA", 10.85, top, 8.73, h, k6, Align::Right);
  campo(b, "ppDBText7", "CODIGO_OBJETO_CUSTO", 19.84, top, 9.00, h, k6, Align::Right);
  campo(b, "ppDBText8", "CODIGO_FILIAL", 29.10, top, 3.18, h, k6, Align::Right);
  campo(b, "ppDBText9", "CONTA_CONTABIL", 32.54, top, 8.20, h, k6);
  campo(b, "ppDBText10", "DOCUMENTO", 41.01, top, 11.11, h, k6);
  campo(b, "ppDBText2", "CODIGO_HISTORICO", 52.39, top, 5.29, h, k6, Align::Right);
  // The memo ends at 57.94 + 39.16 = 97.10 mm, just short of ANALITICO at 97.37; a wider one would
  // run into that column.
  ppMemo1 = &b.add<report::Memo>("ppMemo1");
  ppMemo1->setBounds(57.94, top, 39.16, h);
  ppMemo1->font = k6;
  campo(b, "ppDBText12", "ANALITICO", 97.37, top, 16.14, h, k6);
  for (auto* t : {&campo(b, "ppDBText13", "DEBITO", 114.04, top, 17.46, h, k6, Align::Right),
                  &campo(b, "ppDBText14", "CREDITO", 132.03, top, 16.40, h, k6, Align::Right)}) {
    t->displayFormat = "#,0.00;-#,0.00";
    // An entry with only a debit leaves its credit column blank instead of showing a zero, and the
    // other way round.
    t->blankWhenZero = true;
  }
  campo(b, "ppDBText11", "ORIGEM", 149.23, top, 3.18, h, k6);
  campo(b, "ppDBText5", "SUB_ORIGEM", 153.19, top, 4.23, h, k6);
  campo(b, "ppDBText16", "DATA_CRIACAO", 157.69, top, 19.84, h, k6);
  campo(b, "ppDBText17", "USUARIO_CRIACAO", 177.54, top, 14.55, h, k6);

  b.beforePrint = [this] {
    // The pipeline must be set by now; it is read at print time and stands on the row being
    // printed.
    report::Pipeline& p = *report_.pipeline;
    // Text fields arrive as they are stored; the memo breaks lines at "\n".
    auto texto = [&](const char* nome) {
      std::string s = report::plainText(p.value(nome));
      // Removes each carriage return, so "a\r\nb" becomes "a\nb" and a stored line end breaks the
      // memo once. The search starts over after each removal and stops when none is left.
      for (size_t i; (i = s.find('\r')) != std::string::npos;) s.erase(i, 1);
      return s;
    };
    // The separators are fixed text. Fields holding A, 12, B and C give "A 12B - C", so a space
    // between document and complement has to come from the data; with just DESCRICAO filled, the
    // dash still prints.
    ppMemo1->lines = texto("DESCRICAO") + " " + texto("DOCUMENTO") + texto("COMPLEMENTO") + " - " +
                     texto("COMPLEMENTO_ITEM");
    // The connected user, the same on every row, for the page footers.
    if (usuarioRodape_->caption.empty()) usuarioRodape_->caption = texto("USUARIO");
  };

  report::Band& f = ppGroup1->footer;
  f.height = 5.29;
  desenho::linha(f, "ppLine4", 100.28, 0.53, 46.57, 0.26);
  rotulo(f, "ppLabel23", "Total", 107.95, 1.06, 5.29, 2.65, k6Negrito, Align::Right);
  // The totals line up with their columns: the debit's right edge is 116.42 + 15.08 = 131.50 mm,
  // the same as 114.04 + 17.46 in the detail row.
  for (auto* c : {&soma(f, "ppDBCalc1", "DEBITO", ppGroup1, 116.42, 1.06, 15.08, 2.65, k6Negrito),
                  &soma(f, "ppDBCalc2", "CREDITO", ppGroup1, 133.62, 1.06, 14.55, 2.65, k6Negrito)})
    c->blankWhenZero = true;
}

// Keeps the user label in usuarioRodape_ for two later readers: the detail hook, which fills it,
// and the legend's footer, which copies it.
void Layout::montaRodapes() {
  Rodape r = rodape(report_.pageFooter(), 0, "ppLabel16", "ppDBText1");
  ppLabel16 = r.fabricante;
  usuarioRodape_ = r.usuario;
  // The notice spans 0.27 to 116.27 mm, over the maker and the user, which end at 109.01. They
  // have to give way to it, while the printing time from 117.74 on stays visible.
  lbCorte = &rotulo(report_.pageFooter(), "lbCorte", u8(avisoCorte()), 0.27, 1.06, 116.0, 3.44,
                    {7, true, false, report::kRed});
  lbCorte->visible = false;
  cedemAoCorte_ = {r.fabricante, r.usuarioRotulo, r.usuario};
  report_.pageFooter().beforePrint = [this] {
    // The limit's page is the last one; the legend always follows the main
    // pages, so a main page there always leaves something unprinted.
    const bool corte = report_.pageLimit > 0 && report_.absolutePageNumber() >= report_.pageLimit;
    // Only raised here: the flag must outlast the run for cortado(), and the report's own hook
    // lowers it at the next start. With a limit of 1000, page 999 does not count as cut and page
    // 1000 does.
    if (corte) cortado_ = true;
    // Both states are written on each main page, so a run after a cut one gets its maker and user
    // back.
    lbCorte->visible = corte;
    for (report::Element* e : cedemAoCorte_) e->visible = !corte;
  };
}

void Layout::montaResumo() {
  report::Band& b = report_.summary();
  b.height = 16.93;
  b.stretch = true;
  const double h = 3.44;
  desenho::linha(b, "ppLine6", 0, 0.53, kLarguraUtil, 0.26);
  rotulo(b, "ppLabel26", "Total", 0.79, 1.32, 6.31, h, k8);
  rotulo(b, "ppLabel19", "Lançamentos:", 140.23, 1.32, 17.99, h, k8);
  auto& itens = b.add<report::Calc>("ppDBCalc3", report::Calc::Kind::Count);
  itens.setBounds(159.28, 1.32, 13.23, h);
  itens.font = k8;
  rotulo(b, "ppLabel28", "Débito:", 149.23, 5.03, 9.00, h, k8);
  // This sum and the credit one are kept in members because the difference below is taken from
  // them.
  ppDBCalc4 = &soma(b, "ppDBCalc4", "DEBITO", nullptr, 160.34, 5.03, 19.84, h, k8);
  rotulo(b, "ppLabel31", "Crédito:", 148.43, 8.73, 9.79, h, k8);
  ppDBCalc5 = &soma(b, "ppDBCalc5", "CREDITO", nullptr, 160.34, 8.73, 19.84, h, k8);
  desenho::linha(b, "ppLine3", 158.75, 12.43, 21.43, 0.26);
  rotulo(b, "ppLabel36", "Diferença:", 145.26, 12.96, 12.91, h, k8);
  ppdiferenca = &rotulo(b, "ppdiferenca", "", 160.34, 12.96, 19.84, h, k8, Align::Right);
  // Worked out as the band prints, when both sums have taken in the rows. Debits of 1500 and
  // credits of 1200.50 give 299.50; more credit than debit gives a negative number.
  b.beforePrint = [this] {
    ppdiferenca->caption =
        report::formatNumber(ppDBCalc4->value() - ppDBCalc5->value(), "#,0.00;-#,0.00");
  };
  ppSubReport1 = &b.add<report::SubReport>("ppSubReport1");
  // Starts at the band's height of 16.93 with no height of its own, so it lies below the totals
  // and covers none of them.
  ppSubReport1->setBounds(0, 16.93, kLarguraUtil, 0);
  ppSubReport1->section = true;
}

// The child is a report of its own, so it takes page and units from the main one; the coordinates
// below are millimetres and would mean something else in another unit.
void Layout::montaLegenda() {
  report::Report& c = ppSubReport1->child();
  c.page = report_.page;
  c.units = report_.units;
  const double dx = kDeslocaLegenda, dy = kDeslocaLegenda;

  report::Band& h = c.pageHeader();
  h.height = 33.60;
  ppImage2 = &h.add<report::Image>("ppImage2");
  ppImage2->setBounds(3.44, 0.53 + dy, 38.37, 12.44);
  rotulo(h, "", "Lançamentos Contábeis", 127.27, 4.5 + dy, 64.29, 5.82, {14, true}, Align::Right);
  desenho::linha(h, "", dx, 13.76 + dy, kLarguraUtil - dx, 0.26);
  const char* nomes[8] = {"ppLabel70", "ppLabel71", "ppLabel68", "ppLabel73",
                          "ppLabel69", "ppLabel75", "ppLabel76", "ppLabel74"};
  const char* nomesDb[2] = {"", ""};
  LinhasCabecalho l = linhasCabecalho(h, &empresa_, dx, dy, nomes, nomesDb);
  ppLabel70 = l.empresa, ppLabel71 = l.filial, ppLabel68 = l.periodo, ppLabel73 = l.origem;
  ppLabel69 = l.criacao, ppLabel75 = l.documento, ppLabel76 = l.valor, ppLabel74 = l.usuario;
  desenho::linha(h, "", dx, 32.0, kLarguraUtil - dx, 0.26);
  // setCabecalho writes only to the main header, so the captions are copied as the legend prints.
  // A caption added to linhasCabecalho needs its own line here.
  h.beforePrint = [this] {
    carregaLogo();
    ppImage2->picture = logo_;
    ppLabel70->caption = ppLabel29->caption;
    ppLabel71->caption = ppLabel21->caption;
    ppLabel68->caption = ppLabel20->caption;
    ppLabel73->caption = ppLabel35->caption;
    ppLabel69->caption = ppLabel24->caption;
    ppLabel75->caption = lbdocumento->caption;
    ppLabel76->caption = lbValor->caption;
    ppLabel74->caption = ppLabel15->caption;
  };

  report::Band& d = c.detail();
  d.height = 105.83;
  // The title is inset by 1.32 mm on both sides, hence width - 2.64: the box of 30.16 leaves 27.52
  // for it.
  auto caixa = [&](double left, double width, double height, const char* titulo) {
    auto& s = d.add<report::Shape>("");
    s.setBounds(left, 0, width, height);
    rotulo(d, "", titulo, left + 1.32, 1.59, width - 2.64, 3.44, {8, true});
  };
  caixa(0, 30.16, 66.60, "Origem:");
  caixa(32.28, 160.07, 105.18, "Sub Origem:");
  // The three lists are fixed text, so a code that is new in the data has to be added here by
  // hand.
  static const char* const origens[] = {"0 = Lançamento Manual",
                                        "1 = Entradas",
                                        "2 = Pagar",
                                        "3 = Saídas",
                                        "4 = Receber",
                                        "5 = Bancário",
                                        "6 = Materiais",
                                        "10 = Patrimônio",
                                        "11 = Folha",
                                        "12 = Correção de Câmbio",
                                        "15 = Produção",
                                        "16 - Apuração ICMS"};
  static const char* const subOrigens1[] = {
      "FE = Entrada de Gado",
      "ES = Entrada Suprimento e Patrimônio Nota",
      "DS = Entrada Devolução",
      "ET = Entrada Títulos",
      "PL = Pagar Liquidação e Pagar Estorno",
      "PO = Pagar Ocorrência",
      "F = Saída Faturamento",
      "DE = Saídas de Devolução",
      "A = Saídas Operadoras e Saídas Avulsas",
      "FC = Custo Notas de Venda e NFe de Venda",
      "FR = Fretes de Notas de Venda",
      "ST = Saídas Títulos Avulso",
      "RB = Receber Banco",
      "RO = Receber Outros",
      "RC = Receber Cheque (Recebimento Cheque e Recebimento por Cancelamento)",
      "CC = Receber Cheque (Recebimento Cheque-Pré) e Cheque Devolução",
      "RI = Receber Identifica (Identificação de Crédito)",
      "DC = Receber Identifica (Devolução Identificação de Crédito)",
      "PF = Pagamento Fatura",
      "AI = Apuração ICMS"};
  static const char* const subOrigens2[] = {
      "RU = Receber Instrução",
      "CD = Cheque Depósito",
      "CU = Receber Instrução Cheque",
      "BM = Bancário Manual",
      "BC = Bancário Pré Pagar",
      "BA = Bançario Adiantamento",
      "BI = Bancário Identificação Adiantamento",
      "BB = Bancário Cambio",
      "MR = Materiais Requisição",
      "MA = Materiais Acerto",
      "MP = Materiais Requisição Produto",
      "ME = Materiais Entrada Produção",
      "MD = Materiais Devolução",
      "PB = Patrimônio Baixa, Baixa Depreciação e Baixa Reavaliação",
      "PN = Patrimônio Nota",
      "PD = Patrimônio Bem",
      "FO = Folha",
      "CPR = Produção (Abate e Produção)",
      "BT = Movimento Bancário Transferência"};
  // The boxes do not grow with their lists. The twelfth origin ends at 7.67 + 11 * 4.76 + 2.65 =
  // 62.68 of 66.60 mm, and the twentieth line of the first sub-origin column at 102.35 of 105.18.
  // One more line in either would cross the frame; the second sub-origin column has room for one.
  const double passo = 4.76;
  double top = 7.67;
  // The comma keeps the step inside the loop body, so top moves down after each label.
  for (const char* o : origens) rotulo(d, "", o, 1.32, top, 27.52, 2.65, k6), top += passo;
  top = 9.26;
  for (const char* o : subOrigens1) rotulo(d, "", o, 35.19, top, 85.2, 2.65, k6), top += passo;
  top = 9.26;
  for (const char* o : subOrigens2) rotulo(d, "", o, 121.71, top, 69.3, 2.65, k6), top += passo;

  Rodape r = rodape(c.pageFooter(), dx, "ppLabel77", "");
  ppLabel77 = r.fabricante;
  report::Label* usuario = r.usuario;
  // The label pointer is captured by value because r ends with this function. The caption is
  // copied at print time, since the user is known only after rows have printed.
  c.pageFooter().beforePrint = [this, usuario] { usuario->caption = usuarioRodape_->caption; };
}

// The flag is raised before the source is asked, so a null picture is not asked for again, and a
// source set after the first header has printed is never used. While ppImage1 is hidden, loading
// is put off.
void Layout::carregaLogo() {
  // Loaded once in the object's life: later reports reuse it.
  if (!logoCarregado_ && ppImage1->visible) {
    logoCarregado_ = true;
    if (fonteLogo_) logo_ = fonteLogo_();
  }
  ppImage1->picture = logo_;
}

// Writes the listing's and the legend's footer together; the text stays across runs until the next
// call.
void Layout::setRodape(const QString& texto) {
  ppLabel16->caption = ppLabel77->caption = u8(texto);
}

// Overwrites each caption and position, so nothing of an earlier request stays behind.
void Layout::setCabecalho(const Cabecalho& c) {
  ppLabel29->caption = u8(c.empresa);
  // The single row replaces the previous one; its values must keep the column order of empresa_,
  // CGC before INSCRICAO_ESTADUAL.
  empresa_.setRows({{report::Value(u8(c.cgc)), report::Value(u8(c.inscricaoEstadual))}});
  ppLabel21->caption = u8(c.filial);
  ppLabel20->caption = u8(c.periodo);
  ppLabel35->caption = u8(c.origem);
  ppLabel24->caption = u8(c.criacao);
  ppLabel24->visible = !c.criacao.isEmpty();
  lbdocumento->caption = u8(c.documento);
  lbValor->caption = u8(c.valor);
  ppLabel15->caption = u8(c.usuario);
  ppLabel37->caption = u8(c.exibir);
  ppLabel25->caption = u8(c.aviso);
  ppLabel25->visible = !c.aviso.isEmpty();

  // The presence of a warning alone chooses between the tall and the compact header.
  const Disposicao d = disposicao(!c.aviso.isEmpty());
  report_.pageHeader().height = d.altura * kPx;
  ppLine1->top = d.linha1 * kPx;
  for (report::Label* t : titulos_) t->top = d.titulos * kPx;
  ppLine2->top = d.linha2 * kPx;
  // The frame encloses the display caption and the titles of the last columns. Its 9.00 mm are
  // about 34 pixels, so it closes at the band's end: 108 + 34 = 142, or 133 + 34 = 167 with a
  // warning.
  ppShape1->setBounds(148.70, d.moldura * kPx, 43.92, 9.00);
  ppLabel37->top = d.exibir * kPx;
}

QString Layout::avisoCorte() {
  return QStringLiteral("Interrompido no limite de %1 páginas: há lançamentos não impressos.")
      .arg(kLimitePaginas);
}

}  // namespace entries
