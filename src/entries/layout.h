// The entries listing `ppRelatorio`: page header with the company and the
// filters, one line per item, a total per day, grand totals with the
// debit-minus-credit difference and the legend of origin codes as a section
// of its own. Geometry in millimetres on the band.
//
// The report stops after its page limit (1000). A listing cut there says so:
// the page footer of its last page carries a notice in red, and `cortado()`
// is true after the generation, for the preview's status and the run's outcome.
#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "report/pipeline.h"
#include "report/report.h"

namespace entries {

// The header captions the window prepares before the run (labels of the
// page header; an empty text prints nothing).
struct Cabecalho {
  QString empresa;            // ppLabel29: the company as its combo shows it
  QString cgc;                // company CGC
  QString inscricaoEstadual;  // company INSCRICAO_ESTADUAL
  QString filial;             // ppLabel21: branch caption
  QString periodo;            // ppLabel20
  QString origem;             // ppLabel35
  QString criacao;            // ppLabel24 (hidden when empty)
  QString documento;          // lbdocumento
  QString valor;              // lbValor
  QString usuario;            // ppLabel15
  QString exibir;             // ppLabel37
  QString aviso;              // ppLabel25: release warning; empty for the compact header
};

class Layout {
 public:
  static constexpr int kLimitePaginas = 1000;

  Layout();
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  report::Report& ppRelatorio() { return report_; }

  // The rows (the report query's pipeline; not owned).
  void setPipeline(report::Pipeline* rows) { report_.pipeline = rows; }
  // Captions and the header's re-layout (tall with a release warning).
  void setCabecalho(const Cabecalho& c);
  // Where the header logo comes from; asked once in the object's life, when a
  // page header first prints (null: no picture).
  void setFonteLogotipo(std::function<std::shared_ptr<const report::ImageData>()> fonte) {
    fonteLogo_ = std::move(fonte);
  }
  // The software maker's caption of the page footers.
  void setRodape(const QString& texto);

  // Whether the last generation stopped at the page limit with rows, totals
  // or the legend left unprinted.
  bool cortado() const { return cortado_; }
  // The notice the cut listing carries on its last page.
  static QString avisoCorte();

  // Header re-layout in the report's screen pixels: positions of the
  // compact header (no warning) or the tall one.
  struct Disposicao {
    int altura, linha1, titulos, linha2, moldura, exibir;
  };
  static Disposicao disposicao(bool aviso);

 private:
  void montaCabecalho();
  void montaDetalhe();
  void montaRodapes();
  void montaResumo();
  void montaLegenda();
  void carregaLogo();

  report::Report report_{"ppRelatorio"};
  report::MemoryPipeline empresa_{{"CGC", "INSCRICAO_ESTADUAL"}};
  std::function<std::shared_ptr<const report::ImageData>()> fonteLogo_;
  std::shared_ptr<const report::ImageData> logo_;
  bool logoCarregado_ = false;
  bool cortado_ = false;

  report::Group* ppGroup1 = nullptr;
  int mesMarcado_ = -1;  // the month of the last outline entry (year * 12 + month)
  report::Image* ppImage1 = nullptr;
  report::Image* ppImage2 = nullptr;
  report::Label *ppLabel29 = nullptr, *ppLabel21 = nullptr, *ppLabel20 = nullptr,
                *ppLabel35 = nullptr, *ppLabel24 = nullptr, *lbdocumento = nullptr,
                *lbValor = nullptr, *ppLabel15 = nullptr, *ppLabel25 = nullptr,
                *ppLabel37 = nullptr;
  report::Label *ppLabel70 = nullptr, *ppLabel71 = nullptr, *ppLabel68 = nullptr,
                *ppLabel73 = nullptr, *ppLabel69 = nullptr, *ppLabel75 = nullptr,
                *ppLabel76 = nullptr, *ppLabel74 = nullptr;
  report::Line *ppLine1 = nullptr, *ppLine2 = nullptr;
  report::Shape* ppShape1 = nullptr;
  std::vector<report::Label*> titulos_;
  report::Memo* ppMemo1 = nullptr;
  report::Calc *ppDBCalc4 = nullptr, *ppDBCalc5 = nullptr;
  report::Label* ppdiferenca = nullptr;
  report::Label *ppLabel16 = nullptr, *ppLabel77 = nullptr;
  report::Label* usuarioRodape_ = nullptr;  // ppDBText1
  // The cut notice and what it takes the place of on the last page.
  report::Label* lbCorte = nullptr;
  std::vector<report::Element*> cedemAoCorte_;
  report::SubReport* ppSubReport1 = nullptr;
};

}  // namespace entries
