/*
 * Lays out and prints the general journal: a group for each day with its totals, sums carried over
 * page breaks, and book page numbers. The constructor builds the bands once; the setters then
 * adjust texts, columns and header height for a run. While printing, the band callbacks share
 * running state: the detail callbacks add up the day's debit and credit, the group footer compares
 * them with the printed totals and clears them, and the page footer checks the carried sums
 * against them. Differences are collected in conferencia without stopping the printing. The
 * callbacks capture this, so a Layout must stay at one address.
 */
#include "journal/layout.h"

#include "framework/Desenho.h"
#include "framework/ReportRun.h"
#include "report/format.h"

namespace journal {

namespace {

// 210 - 6.35 - 11.642 leaves 192.008 mm, the length of the full lines.
constexpr double kPageWidth = 210 - 6.35 - 11.642;  // inside the margins
constexpr const char* kMoney = "#,0.00;-#,0.00";

using desenho::fonte;

template <class T>
T& text(report::Band& band, T& e, double left, double top, double width, double height,
        report::Font f, report::Align align = report::Align::Left) {
  (void)band;
  e.setBounds(left, top, width, height);
  e.font = f;
  e.alignment = align;
  return e;
}

// A caption of the design takes the width of its text, as the designer sized
// its box to it; a text set at run time keeps to its box.
report::Label& label(report::Band& band, const char* name, const char* caption, double left,
                     double top, double width, double height, report::Font f,
                     report::Align align = report::Align::Left) {
  auto& l = text(band, band.add<report::Label>(name, caption), left, top, width, height, f, align);
  l.autoSize = *caption != '\0';
  return l;
}

report::DBText& field(report::Band& band, const char* name, const char* fieldName, double left,
                      double top, double width, double height, report::Font f,
                      report::Align align = report::Align::Left) {
  return text(band, band.add<report::DBText>(name, fieldName), left, top, width, height, f, align);
}

report::Line& fullLine(report::Band& band, const char* name, double top) {
  return desenho::linha(band, name, 0, top, kPageWidth, 0.3);
}

std::string textOf(const report::Value& v) {
  return report::plainText(v);
}

// The date of a row as the header prints it, whether the field arrives as a
// date or as ISO text.
std::string dateText(const report::Value& v) {
  // Text that parses as ISO is put into day/month/year order; text that does not parse falls
  // through to formatValue, like the other kinds of value.
  if (const auto* s = std::get_if<std::string>(&v))
    if (auto dt = report::DateTime::parseIso(*s)) return report::formatDateTime(*dt, "dd/mm/yyyy");
  return report::formatValue(v, "dd/mm/yyyy");
}

// An amount of the current row, exactly (a null amount is zero).
report::Decimal amount(report::Pipeline& p, int field) {
  // A missing column has a negative index and counts as zero, as does a value not held as a
  // double. Decimal lets the totals be compared with != later, without the rounding residue that
  // sums of doubles gather.
  if (field < 0) return {};
  const report::Value v = p.value(field);
  const double* d = std::get_if<double>(&v);
  return d ? report::Decimal::fromDouble(*d) : report::Decimal{};
}

std::string fieldText(report::Pipeline& p, int field) {
  if (field < 0) return {};
  const report::Value v = p.value(field);
  return report::isNull(v) ? std::string() : textOf(v);
}

}  // namespace

Layout::Layout() : ppRelatorio("ppRelatorio") {
  build();
}

void Layout::build() {
  report::Report& r = ppRelatorio;
  r.page.paperWidth = 210;
  r.page.paperHeight = 297;
  r.page.marginTop = r.page.marginBottom = r.page.marginLeft = 6.35;
  r.page.marginRight = 11.642;
  r.passes = 2;
  r.units = report::Units::Millimetres;
  r.blankReport = true;  // without rows, a single blank page
  r.title = "Diário Geral";
  r.pageOfPagesText = "Página %1 de %2";
  r.beforePrint = [this] { ppRelatorioBeforePrint(); };

  // Page header ppHeaderBand1.
  report::Band& h = r.pageHeader();
  // This height and the px positions further down suit a header without the notice in ppLabel25;
  // setLiberacao moves them together when there is one.
  h.height = px(121);
  ppImage1 = &h.add<report::Image>("ppImage1");
  ppImage1->setBounds(1.32, 0.26, 38.37, 12.44);
  ppImage1->stretch = true;
  label(h, "ppLabel5", "Diário Geral", 159.81, 3.2, 29.10, 6.0, fonte(14, report::FontStyle::Bold),
        report::Align::Right);
  fullLine(h, "ppLine10", 13.23);
  const report::Font small = fonte(6, report::FontStyle::Italic);
  label(h, "ppLabel1", "Empresa:", 1.06, 14.29, 9.00, 2.65, small, report::Align::Right);
  ppLabel29 = &label(h, "ppLabel29", "", 10.32, 14.29, 83.08, 2.65, small);
  label(h, "ppLabel3", "CNPJ:", 97.37, 14.29, 6.09, 2.65, small);
  ppDBText3 = &label(h, "ppDBText3", "", 103.98, 14.29, 31.75, 2.65, small);
  label(h, "ppLabel4", "Inscr. Estadual:", 140.23, 14.29, 14.55, 2.65, small);
  ppDBText4 = &label(h, "ppDBText4", "", 155.31, 14.29, 27.78, 2.65, small);
  label(h, "ppLabel22", "Filial:", 5.29, 17.20, 4.76, 2.65, small, report::Align::Right);
  ppLabel21 = &label(h, "ppLabel21", "", 10.32, 17.20, 83.08, 2.65, small);
  label(h, "ppLabel2", "Período:", 2.12, 20.11, 7.94, 2.65, small, report::Align::Right);
  ppLabel20 = &label(h, "ppLabel20", "", 10.32, 20.11, 40.75, 2.65, small);
  auto check = [&](const char* box, const char* name, const char* caption, double boxLeft,
                   double labelLeft, double labelWidth) {
    auto& c = h.add<report::CheckBox>(box);
    c.setBounds(boxLeft, 23.28, 2.65, 2.65);
    label(h, name, caption, labelLeft, 23.28, labelWidth, 2.65, small);
    return &c;
  };
  x24 = check("x24", "ppLabel24", "Utilizar numeração automática", 1.59, 4.50, 28.58);
  x28 = check("x28", "ppLabel28", "Gravar numeração", 42.86, 45.51, 17.73);
  x26 = check("x26", "ppLabel26", "Imprime Objeto de Custo", 72.23, 75.14, 23.55);
  x27 = check("x27", "ppLabel27", "Imprime Código Analítico", 107.16, 110.07, 23.55);
  report::Font warning = fonte(7);
  warning.color = report::kRed;
  ppLabel25 = &label(h, "ppLabel25", "", 1.85, 26.99, 188.91, 6.88, warning);
  ppLabel25->wordWrap = true;
  ppLine1 = &fullLine(h, "ppLine1", px(104));
  const report::Font title = fonte(7);
  const struct {
    const char* name;
    const char* caption;
    double left, width;
    report::Align align;
  } titles[] = {{"ppLabel6", "Seq", 1.59, 4.36, report::Align::Left},
                {"ppLabel7", "O. Custo", 8.73, 9.53, report::Align::Left},
                {"ppLabel8", "F", 23.28, 1.59, report::Align::Left},
                {"ppLabel9", "Conta", 25.67, 11.11, report::Align::Right},
                {"ppLabel10", "Documento", 38.37, 12.44, report::Align::Left},
                {"ppLabel11", "Histórico", 56.89, 66.94, report::Align::Left},
                {"ppLabel12", "Analítico", 125.41, 16.67, report::Align::Left},
                {"ppLabel13", "Débito", 145.52, 22.23, report::Align::Right},
                {"ppLabel14", "Crédito", 168.54, 22.23, report::Align::Right}};
  for (const auto& t : titles)
    titles_.push_back(&label(h, t.name, t.caption, t.left, px(107), t.width, 3.2, title, t.align));
  // The indexes follow the order of the titles table: 1 is "O. Custo" and 6 is "Analítico". A
  // title inserted before them would make setColumns hide the wrong heading unless these change
  // too.
  ppLabel7 = static_cast<report::Label*>(titles_[1]);
  ppLabel12 = static_cast<report::Label*>(titles_[6]);
  ppLine2 = &fullLine(h, "ppLine2", px(120));

  // Group ppGroup1: one day.
  ppGroup1 = &r.addGroup("ppGroup1", "DATA");
  // The group breaks on DATA, so rows of one day must arrive together; otherwise that day would
  // get several headers and partial totals.
  report::Band& gh = ppGroup1->header;
  gh.height = 4.76;
  label(gh, "ppLabel15", "Data: ", 1.32, 0.6, 6.52, 3.2, fonte(7));
  ppDBText5 = &label(gh, "ppDBText5", "", 9.26, 0.6, 22.75, 3.2, fonte(7));
  fullLine(gh, "ppLine3", 4.46);
  gh.beforePrint = [this] { ppGroupHeaderBand1BeforePrint(); };

  // Detail ppDetailBand1: one item, growing with the narrative.
  report::Band& d = r.detail();
  d.height = 3.0;
  d.stretch = true;
  const report::Font line = fonte(6);
  ppDBText6 =
      &field(d, "ppDBText6", "SEQUENCIAL_DIA", 0, 0.2, 8.73, 2.65, line, report::Align::Right);
  ppDBText7 = &field(d, "ppDBText7", "CODIGO_OBJETO_CUSTO", 9.79, 0.2, 8.47, 2.65, line,
                     report::Align::Right);
  field(d, "ppDBText8", "CODIGO_FILIAL", 19.58, 0.2, 5.29, 2.65, line, report::Align::Right);
  field(d, "ppDBText9", "CONTA", 25.67, 0.2, 11.11, 2.65, line, report::Align::Right);
  ppDBText10 = &field(d, "ppDBText10", "DOCUMENTO", 38.37, 0.2, 16.93, 2.65, line);
  ppMemo1 = &d.add<report::Memo>("ppMemo1");
  ppMemo1->setBounds(56.62, 0.2, 66.94, 2.65);
  ppMemo1->font = line;
  ppDBText12 = &field(d, "ppDBText12", "ANALITICO", 125.15, 0.2, 19.32, 2.65, line);
  for (auto [name, fieldName, left] :
       {std::tuple{"ppDBText13", "DEBITO", 145.52}, std::tuple{"ppDBText14", "CREDITO", 168.54}}) {
    auto& t = field(d, name, fieldName, left, 0.2, 22.23, 2.65, line, report::Align::Right);
    t.displayFormat = kMoney;
    t.blankWhenZero = true;
  }
  d.beforePrint = [this] { ppDetailBand1BeforePrint(); };
  d.afterPrint = [this] { ppDetailBand1AfterPrint(); };

  // Group footer ppGroupFooterBand1: the day total.
  report::Band& gf = ppGroup1->footer;
  gf.height = 5.29;
  fullLine(gf, "ppLine4", 0.3);
  label(gf, "ppLabel23", "Total do Dia", 0, 1.2, 13.23, 3.2, fonte(7), report::Align::Right);
  for (auto [name, fieldName, left] :
       {std::tuple{"ppDBCalc1", "DEBITO", 145.52}, std::tuple{"ppDBCalc2", "CREDITO", 168.54}}) {
    // The debit total is stored first, while ppDBCalc1_ is still null, and the credit total then
    // goes to ppDBCalc2_. Reordering the pairs would swap the two in ppGroupFooterBand1AfterPrint.
    auto& c = gf.add<report::Calc>(name, report::Calc::Kind::Sum, fieldName, ppGroup1);
    text(gf, c, left, 1.2, 22.23, 3.2, fonte(7), report::Align::Right);
    c.displayFormat = kMoney;
    c.blankWhenZero = true;
    (ppDBCalc1_ ? ppDBCalc2_ : ppDBCalc1_) = &c;
  }
  gf.afterPrint = [this] { ppGroupFooterBand1AfterPrint(); };

  // Page footer ppFooterBand1.
  report::Band& f = r.pageFooter();
  f.height = 15.08;
  ppLine5 = &fullLine(f, "ppLine5", px(4));
  ppLabel19 = &label(f, "ppLabel19", "A Transportar", 0, 2.2, 38.37, 3.2, fonte(7));
  // These sums belong to the day's group, not to the page, so at a page end they stand for the day
  // so far. ppFooterBand1BeforePrint shows them only when the same day goes on overleaf.
  auto sum = [&](const char* name, const char* fieldName, double left) {
    auto& c = f.add<report::Calc>(name, report::Calc::Kind::Sum, fieldName, ppGroup1);
    text(f, c, left, 2.6, 22.23, 2.65, fonte(6), report::Align::Right);
    c.displayFormat = kMoney;
    c.blankWhenZero = true;
    return &c;
  };
  ppDBCalc3 = sum("ppDBCalc3", "DEBITO", 145.52);
  ppDBCalc4 = sum("ppDBCalc4", "CREDITO", 168.54);
  const report::Font foot = fonte(8);
  footerTexts_.push_back(&label(f, "ppLabel30", "Usuário:", 57.42, 0, 10.54, 3.7, foot));
  ppDBText1 = &label(f, "ppDBText1", "", 68.26, 0, 40.75, 3.7, foot);
  footerTexts_.push_back(ppDBText1);
  footerTexts_.push_back(&label(f, "ppLabel17", "Emissão:", 117.74, 0, 11.38, 3.7, foot));
  ppSystemVariable1 = &f.add<report::SystemVariable>("ppSystemVariable1",
                                                     report::SystemVariable::Kind::PrintDateTime);
  text(f, *ppSystemVariable1, 129.65, 0, 26.19, 3.7, foot);
  footerTexts_.push_back(ppSystemVariable1);
  footerTexts_.push_back(&label(f, "ppLabel18", "Página:", 169.60, 0, 9.14, 3.7, foot));
  qlPagina = &label(f, "qlPagina", "", 179.12, 0, 13.23, 3.7, foot);
  footerTexts_.push_back(qlPagina);
  ppSystemVariable2 = &f.add<report::SystemVariable>("ppSystemVariable2",
                                                     report::SystemVariable::Kind::PageOfPages);
  text(f, *ppSystemVariable2, 177.01, 0, 11.18, 3.7, foot);
  // Placed with the other footer texts, its box lies over "Página:" and the
  // book page number, the number that counts in a numbered book: it stays in
  // the layout but does not print over them.
  ppSystemVariable2->visible = false;
  footerTexts_.push_back(ppSystemVariable2);
  f.beforePrint = [this] { ppFooterBand1BeforePrint(); };
  placeFooterTexts(px(8), px(4));
}

void Layout::setCaptions(const QString& empresa, const QString& cgc, const QString& inscricao,
                         const QString& filial, const QString& periodo) {
  ppLabel29->caption = empresa.toStdString();
  ppDBText3->caption = cgc.toStdString();
  ppDBText4->caption = inscricao.toStdString();
  ppLabel21->caption = filial.toStdString();
  ppLabel20->caption = periodo.toStdString();
}

void Layout::setOptions(bool b24, bool b28, bool b26, bool b27) {
  x24->checked = b24;
  x28->checked = b28;
  x26->checked = b26;
  x27->checked = b27;
}

// With a notice, what lies below it moves down by 25: the header grows from 121 to 146 and the
// titles go from 107 to 132. Both cases assign the positions, so a run without a notice undoes an
// earlier shift.
void Layout::setLiberacao(const QString& datas) {
  const QString aviso = reportrun::avisoLiberacao(datas);
  const bool tall = !aviso.isEmpty();
  ppLabel25->caption = aviso.toStdString();
  ppLabel25->visible = tall;
  ppRelatorio.pageHeader().height = px(tall ? 146 : 121);
  ppLine1->top = px(tall ? 129 : 104);
  for (report::Element* t : titles_) t->top = px(tall ? 132 : 107);
  ppLine2->top = px(tall ? 145 : 120);
}

void Layout::setColumns(bool objetoCusto, bool analitico) {
  ppLabel7->visible = ppDBText7->visible = objetoCusto;
  ppLabel12->visible = ppDBText12->visible = analitico;
  // The memo starts at 56.62, so 66.94 ends it at 123.56, just before the ANALITICO field at
  // 125.15. With that column hidden, 83.61 takes it to 140.23, still short of the debit at 145.52.
  ppMemo1->width = analitico ? 66.94 : 83.61;
}

void Layout::setLogo(const std::string& bytes) {
  // Empty bytes clear the picture, so a logo from an earlier run does not linger.
  logo_ = bytes.empty() ? nullptr : report::ImageData::fromBytes(bytes);
  ppImage1->picture = logo_;
}

// Clears what an earlier printing left, since the layout is reused, and looks the columns up again
// because the pipeline may have changed. trocaLivroFeita_ is left alone here, so starting to print
// again does not change the book a second time.
void Layout::ppRelatorioBeforePrint() {
  mesMarcado_ = -1;
  guarda_data.clear();
  guarda_id_lancamento_contabil = 0;
  verifica_data = {};
  ppDBText1->caption.clear();
  f_ = {};
  if (report::Pipeline* p = ppRelatorio.pipeline) {
    f_.id = p->fieldIndex("ID_LANCAMENTO_CONTABIL");
    f_.data = p->fieldIndex("DATA");
    f_.h1 = p->fieldIndex("historico1");
    f_.h2 = p->fieldIndex("historico2");
    f_.h3 = p->fieldIndex("historico3");
    f_.h4 = p->fieldIndex("HISTORICO4");
    f_.usuario = p->fieldIndex("Usuario");
    f_.debito = p->fieldIndex("DEBITO");
    f_.credito = p->fieldIndex("CREDITO");
  }
  conferencia.reinicia();
  diaDebito_ = diaCredito_ = {};
  linhaSomada_ = true;
}

void Layout::ppGroupHeaderBand1BeforePrint() {
  report::Pipeline* p = ppRelatorio.pipeline;
  ppDBText5->caption = p && f_.data >= 0 ? dateText(p->value(f_.data)) : std::string();
  // The outline: months, each holding its days.
  if (!p || f_.data < 0) return;
  if (auto dia = report::dateOf(p->value(f_.data)))
    ppRelatorio.addDayBookmark(*dia, ppDBText5->caption, mesMarcado_);
}

void Layout::ppDetailBand1BeforePrint() {
  report::Pipeline* p = ppRelatorio.pipeline;
  if (!p) return;
  // Marks the row as begun but not yet summed. A page footer that prints before
  // ppDetailBand1AfterPrint then knows the row's amounts are missing from the day's sums.
  linhaSomada_ = false;
  // The narrative: the four texts joined with blanks, at most 350 characters.
  QString narrativa =
      QString::fromStdString(fieldText(*p, f_.h1) + ' ' + fieldText(*p, f_.h2) + ' ' +
                             fieldText(*p, f_.h3) + ' ' + fieldText(*p, f_.h4));
  // Empty texts still leave their blanks: "A", "", "B", "" gives "A  B ". The cut is made on the
  // QString, not on UTF-8 bytes, where it could split an accented letter.
  ppMemo1->lines = narrativa.left(350).toStdString();
  // The next row's date, for the footer's carry-forward test.
  if (f_.data >= 0) {
    report::Value next = p->peek(1, f_.data);
    if (!report::isNull(next)) verifica_data = std::move(next);
  }
  // Sequence and document once per entry: on the first item line.
  bool same = false;
  // Compares with the id and date stored when the row before was printed. Ids 10, 10, 11 on one
  // day show sequence and document on the first and third lines. guarda_data is empty before the
  // first row, which therefore counts as new.
  if (f_.id >= 0 && f_.data >= 0 && !guarda_data.empty()) {
    const report::Value id = p->value(f_.id);
    const double* d = std::get_if<double>(&id);
    same = d && *d == guarda_id_lancamento_contabil && textOf(p->value(f_.data)) == guarda_data;
  }
  ppDBText6->visible = ppDBText10->visible = !same;
}

// Adds the row up apart from the report's own Calc elements, so the footers can check one against
// the other. The id and date are stored only now because ppDetailBand1BeforePrint needs those of
// the previous row.
void Layout::ppDetailBand1AfterPrint() {
  report::Pipeline* p = ppRelatorio.pipeline;
  if (!p) return;
  const report::Decimal debito = amount(*p, f_.debito), credito = amount(*p, f_.credito);
  diaDebito_ += debito;
  diaCredito_ += credito;
  conferencia.debitoItens += debito;
  conferencia.creditoItens += credito;
  ++conferencia.itens;
  linhaSomada_ = true;
  if (f_.data < 0 || f_.id < 0) return;
  guarda_data = textOf(p->value(f_.data));
  const report::Value id = p->value(f_.id);
  const double* d = std::get_if<double>(&id);
  guarda_id_lancamento_contabil = d ? *d : 0;
  // The first non-empty user name found is kept for the rest of the printing; later rows do not
  // replace it.
  if (ppDBText1->caption.empty() && f_.usuario >= 0) ppDBText1->caption = fieldText(*p, f_.usuario);
}

void Layout::placeFooterTexts(double topMm, double lineMm) {
  for (report::TextElement* t : footerTexts_) t->top = topMm;
  ppLine5->top = lineMm;
}

void Layout::trocaLivro() {
  // Looked at once a request, so a second pass or a page made again for the
  // preview cannot move to yet another book.
  if (!trocaLivroFeita_ && pagina_maxima > 0 && pagina_livro > pagina_maxima) {
    // With a maximum of 500, a stored page of 500 keeps the book, while 501 moves to the next book
    // and restarts at 2, so page 1 of the report is numbered 3.
    pagina_livro = 2;
    numero_livro += 1;
  }
  trocaLivroFeita_ = true;
}

void Layout::ppGroupFooterBand1AfterPrint() {
  if (!ppGroup1->footer.visible) return;
  const report::Decimal d = ppDBCalc1_->value(), c = ppDBCalc2_->value();
  conferencia.debitoDias += d;
  conferencia.creditoDias += c;
  ++conferencia.dias;
  report::Pipeline* p = ppRelatorio.pipeline;
  const QString dia = QString::fromStdString(p && f_.data >= 0 ? dateText(p->value(f_.data)) : "");
  if (d != diaDebito_ || c != diaCredito_)
    conferencia.falhas.push_back(QStringLiteral("o total impresso do dia %1 difere da soma dos "
                                                "seus itens")
                                     .arg(dia));
  // A day that does not balance is noted with debit minus credit: 100.00 against 90.00 records
  // 10.00, and a negative difference means more credit.
  if (d != c) conferencia.diasDesiguais.push_back({dia, d - c});
  diaDebito_ = diaCredito_ = {};
}

void Layout::ppFooterBand1BeforePrint() {
  report::Report& r = ppRelatorio;
  // Book change: the stored last page already lies beyond the book's size.
  trocaLivro();
  // Has to follow trocaLivro, which may lower pagina_livro: with 500 stored, the report's page 3
  // is numbered 503.
  qlPagina->caption = report::formatNumber(double(r.pageNumber()) + pagina_livro, "###,###");

  // The last row printed on this page, and the one after it.
  report::Pipeline* p = r.pipeline;
  bool carry = false;
  if (p && !p->isEmpty() && f_.data >= 0) {
    report::Value last, next;
    // A current row that has printed is the last on this page, and the next is one ahead;
    // otherwise it opens the next page and the last printed is one back. Take days 5, 5, 6 with
    // the second row current: printed, it compares 5 with 6 and carries nothing; unprinted, it
    // compares 5 with 5 and carries. A null on either side also means no carry.
    if (r.currentRowPrinted()) {
      last = p->value(f_.data);
      next = report::isNull(last) ? report::Value{} : p->peek(1, f_.data);
    } else {
      last = p->peek(-1, f_.data);
      next = p->value(f_.data);
    }
    carry = !report::isNull(last) && !report::isNull(next) && last == next;
  }
  ppDBCalc3->visible = ppDBCalc4->visible = ppLabel19->visible = carry;
  if (carry) {
    // The sums carried are the day's so far: its items on the pages before
    // plus this page's, the row being broken over the page included.
    report::Decimal d = diaDebito_, c = diaCredito_;
    // A row broken over the page has begun but is not summed yet, so its full amount is added: 300
    // so far and a row of 50 give 350. Only the copies d and c take it, because
    // ppDetailBand1AfterPrint will still add the row to the day's sums.
    if (!linhaSomada_ && r.currentRowPrinted() && p) {
      d += amount(*p, f_.debito);
      c += amount(*p, f_.credito);
    }
    ++conferencia.paginas;
    if (ppDBCalc3->value() != d || ppDBCalc4->value() != c)
      conferencia.falhas.push_back(
          QStringLiteral("as somas a transportar da página %1 diferem das da página anterior "
                         "mais o movimento da página")
              .arg(report::formatNumber(double(r.pageNumber()) + pagina_livro, "###,###").c_str()));
  }
  ppLabel19->caption = carry ? "A Transportar " : "";
  // The line and texts move down to make room for the carried sums. The other branch is needed
  // too, because the same elements print on each page and would keep the lowered position.
  if (carry)
    placeFooterTexts(px(25), px(23));
  else
    placeFooterTexts(px(8), px(4));
}

}  // namespace journal
