#pragma once
// The "Diário Geral" report: A4 portrait book pages with a page header
// (company, branches, period, the options as check marks, the release
// warning, column titles), the items grouped by day with a day total, and a
// page footer with the book's page number and, when a day goes on over the
// page break, the day's sums so far ("A Transportar ").
//
// The run (run.h) sets the captions, options and numbering before each
// request; the band handlers here keep the running state. One Layout lives
// as long as its window (the logo is read once in that life).
#include <QString>

#include <string>

#include "framework/TermosLivro.h"
#include "report/report.h"

namespace journal {

class Layout {
 public:
  Layout();
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  report::Report ppRelatorio;
  // The opening and closing terms of a numbered book (attached by the run).
  reportrun::TermosLivro termos;
  // The check of the sums printed by the last generation.
  reportrun::ConferenciaSomas conferencia;

  // Header settings of one request.
  void setCaptions(const QString& empresa, const QString& cgc, const QString& inscricao,
                   const QString& filial, const QString& periodo);
  void setOptions(bool x24, bool x28, bool x26, bool x27);
  // Shows the release warning and the tall header, or hides it and uses the
  // compact one (null `datas`).
  void setLiberacao(const QString& datas);
  // Optional columns; without the analytic column the narrative takes its room.
  void setColumns(bool objetoCusto, bool analitico);
  void setLogo(const std::string& pngOrJpegBytes);

  // The window fields the handlers use. The numbering is set by the run
  // before each request; the footer handler may change the book.
  double numero_livro = 0, pagina_livro = 0, pagina_maxima = 0;
  std::string guarda_data;
  double guarda_id_lancamento_contabil = 0;
  report::Value verifica_data;
  bool logoCarregado = false;

  // What the footer printed last: the book page number text and whether the
  // carried sums showed (tests read them through the pages too).
  int bookPageNumber(int reportPage) const { return reportPage + static_cast<int>(pagina_livro); }

  // Elements the handlers and the run change.
  report::Image* ppImage1;
  report::Label *ppLabel29, *ppLabel21, *ppLabel20, *ppLabel25, *ppLabel7, *ppLabel12, *ppLabel19,
      *qlPagina, *ppDBText3, *ppDBText4, *ppDBText1, *ppDBText5;
  report::CheckBox *x24, *x26, *x27, *x28;
  report::Line *ppLine1, *ppLine2, *ppLine5;
  report::DBText *ppDBText6, *ppDBText7, *ppDBText10, *ppDBText12;
  report::Memo* ppMemo1;
  report::Calc *ppDBCalc3, *ppDBCalc4;
  report::SystemVariable *ppSystemVariable1, *ppSystemVariable2;
  report::Group* ppGroup1;

 private:
  void build();
  void ppRelatorioBeforePrint();
  void ppGroupHeaderBand1BeforePrint();
  void ppDetailBand1BeforePrint();
  void ppDetailBand1AfterPrint();
  void ppFooterBand1BeforePrint();
  void placeFooterTexts(double topMm, double lineMm);
  void ppGroupFooterBand1AfterPrint();
  // Moves to the next book when the stored last page lies beyond the book's
  // size; once a request, before the first page that shows the numbering.
  void trocaLivro();

  std::vector<report::TextElement*> footerTexts_;
  std::vector<report::Element*> titles_;
  bool trocaLivroFeita_ = false;
  // Field indexes of the rows being printed, looked up at each generation.
  struct Fields {
    int id = -1, data = -1, h1 = -1, h2 = -1, h3 = -1, h4 = -1, usuario = -1, debito = -1,
        credito = -1;
  } f_;
  // The day's items as read from the rows, beside what the calculations print.
  report::Decimal diaDebito_, diaCredito_;
  bool linhaSomada_ = true;
  int mesMarcado_ = -1;  // the month of the last outline entry (year * 12 + month)
  report::Calc *ppDBCalc1_ = nullptr, *ppDBCalc2_ = nullptr;
  std::shared_ptr<const report::ImageData> logo_;
  friend class Run;
};

// Report units: positions are millimetres; the window's re-layouts are in
// screen pixels (1/96 inch).
constexpr double px(double pixels) {
  return pixels * 25.4 / 96.0;
}

}  // namespace journal
