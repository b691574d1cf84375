/*
 * Lists the rows of zefra_fis.inconsistencia_contabilizacao in a grid and prints the same rows as
 * a report. One query feeds both sides: Reabre puts a model and a formatting proxy between it and
 * the grid, while the report reads it through a pipeline bound in the constructor. The constructor
 * builds widgets and report layout without opening the query; FormCreate then sets the company and
 * period texts and calls Reabre. The models read from the query, so the grid must let go of them
 * before the query closes or is destroyed.
 */
#include "host/U_ProcessarContabilizacaoInconsistencia.h"

#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "db/query_model.h"
#include "framework/Desenho.h"
#include "report/format.h"
#include "session/routines.h"
#include "ui/application.h"
#include "ui/language.h"

namespace {

// The grid's columns, left to right: heading, field, width (0: the rest).
const struct {
  const char* name;
  const char* heading;
  const char* field;
  int width;
} kColunas[] = {
    {"cxGrid1DBTableView1CODIGO_EMPRESA", "Empresa", "CODIGO_EMPRESA", 76},
    {"cxGrid1DBTableView1DATA", "Data", "DATA", 74},
    {"cxGrid1DBTableView1CHAVE", "Chave", "CHAVE", 69},
    {"cxGrid1DBTableView1ESPECIE", "Espécie", "ESPECIE", 126},
    {"cxGrid1DBTableView1DOCUMENTO", "Documento", "DOCUMENTO", 146},
    {"cxGrid1DBTableView1DESCRICAO", "Descrição", "DESCRICAO", 0},
};

// The query's values as the grid shows them: dates "dd/mm/yyyy", numbers
// without grouping; headings centred.
class ColunasInconsistencia : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  // Changes the display text and passes other roles through as the source model gives them. A
  // date-time shows its day alone, and types without a case here come back unchanged.
  QVariant data(const QModelIndex& index, int role) const override {
    const QVariant v = QIdentityProxyModel::data(index, role);
    if (role != Qt::DisplayRole) return v;
    switch (v.typeId()) {
      case QMetaType::QDate:
        return ui::formatShortDate(v.toDate());
      case QMetaType::QDateTime:
        return ui::formatShortDate(v.toDateTime().date());
      case QMetaType::Double:
        return QString::fromStdString(report::plainNumber(v.toDouble()));
      default:
        return v;
    }
  }

  // The source model's heading is taken as the field name, matched against kColunas without regard
  // to case and replaced by the translated heading. `section` is the logical number, so headings
  // stay with their columns after Reabre moves the sections.
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
      return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < columnCount()) {
      const QString field = sourceModel()->headerData(section, orientation, role).toString();
      for (const auto& c : kColunas)
        if (field.compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0)
          return ui::tr(QString::fromUtf8(c.heading));
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
  }
};

using desenho::fonte;

// The height of a line of text of `size` points, in millimetres.
double alturaLinha(double size) {
  // A point is 1/72 inch, an inch is 25.4 mm, and 1.2 adds the line spacing. Size 8 gives 8 * 1.2
  // * 25.4 / 72 = 3.39 mm, which fits the detail band's 3.704.
  return size * 1.2 * 25.4 / 72;
}

report::Label& rotulo(report::Band& band, const char* name, const std::string& caption,
                      report::Font font, double left, double width, double top,
                      report::Align align = report::Align::Left) {
  auto& label = band.add<report::Label>(name, caption);
  label.font = font;
  label.alignment = align;
  label.setBounds(left, top, width, alturaLinha(font.size));
  // A caption of the design takes the width of its text, as the designer
  // sized its box to it; a text set at run time keeps to its box.
  label.autoSize = !caption.empty();
  return label;
}

}  // namespace

// Q_Relatorio can take Q_Inconsistencia here because the header declares the query first; swapping
// the two members would hand the pipeline an object not yet constructed.
TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget* parent)
    : TF_Single_Form5(parent), Q_Relatorio(Q_Inconsistencia), Relatorio("Relatorio") {
  setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
  setWindowTitle(QStringLiteral("Inconsistências Contábeis"));
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  resize(885, 560);

  ToolButton1 = toolbar_.addDivider("ToolButton1");
  B_Imprime = toolbar_.addButton("B_Imprime", QStringLiteral("&Imprime"),
                                 QStringLiteral("Imprimir o relatório"), glyph(Glyph::Print));
  B_Imprime->OnClick = [this](QObject* sender) { B_ImprimeClick(sender); };

  // The grid shows `descricao`, the first 250 characters of the error text, while i.* still brings
  // the full descricao_erro that the report's memo prints.
  Q_Inconsistencia.setSql(
      std::vector<std::string>{"select i.*,", "       substr(i.descricao_erro, 1, 250) descricao",
                               "  from zefra_fis.inconsistencia_contabilizacao i",
                               "order by i.data,", "         i.especie", " "});

  cxGrid1 = new QTableView(this);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  markControlGrid(cxGrid1);
  cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGrid1->setAlternatingRowColors(true);
  cxGrid1->verticalHeader()->hide();
  cxGrid1->horizontalHeader()->setStretchLastSection(true);
  cxGrid1Footer = new QLabel(this);
  cxGrid1Footer->setObjectName(QStringLiteral("cxGrid1Footer"));
  auto* footerRow = new QFrame(this);
  footerRow->setFixedHeight(20);
  footerRow->setFrameShape(QFrame::StyledPanel);
  cxGrid1Footer->setParent(footerRow);
  // Relies on the base window having a vertical layout whose last item is the stretch. takeAt
  // hands that item over to the caller, hence the delete.
  auto* column = static_cast<QVBoxLayout*>(layout());
  delete column->takeAt(column->count() - 1);  // the band's stretch: the grid fills the window
  column->addWidget(cxGrid1, 1);
  column->addWidget(footerRow);
  connect(cxGrid1->horizontalHeader(), &QHeaderView::sectionResized, this,
          [this] { posicionaRodape(); });
  connect(cxGrid1->horizontalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { posicionaRodape(); });

  montaRelatorio();
}

TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia() {
  // The model reads the query, which goes before the window's children.
  cxGrid1->setModel(nullptr);
  // The proxy is a child of the model and is destroyed with it. The exchange leaves model_ null
  // instead of pointing at a deleted object.
  delete std::exchange(model_, nullptr);
}

// Both ends of the period come from the server's current date, so the caption shows one day twice,
// joined by " a ".
void TF_ProcessarContabilizacaoInconsistencia::FormCreate(QObject* sender) {
  TF_Single_Form5::FormCreate(sender);
  sEmpresaContabil = NomeEmpresa(EmpresaAtual());
  sPeriodoContabil = ui::formatShortDate(DataServidor().date()) + QStringLiteral(" a ") +
                     ui::formatShortDate(DataServidor().date());
  Reabre();
}

// Takes things down from the top, view, then models, then query, since each reads the one below
// it. If open throws, the grid is left without a model and model_ is null, so the call can be
// repeated.
void TF_ProcessarContabilizacaoInconsistencia::Reabre() {
  cxGrid1->setModel(nullptr);
  delete std::exchange(model_, nullptr);
  Q_Inconsistencia.close();
  Q_Inconsistencia.open();
  model_ = new db::QueryModel(Q_Inconsistencia, this);
  auto* proxy = new ColunasInconsistencia(model_);
  proxy->setSourceModel(model_);
  cxGrid1->setModel(proxy);
  QHeaderView* header = cxGrid1->horizontalHeader();
  for (int c = 0; c < proxy->columnCount(); ++c) header->setSectionHidden(c, true);
  int visual = 0;
  for (const auto& c : kColunas) {
    const int logical = Q_Inconsistencia.findField(c.field);
    // A field the query does not return is skipped without using up a position: were CHAVE
    // missing, ESPECIE would take visual position 2 instead of 3.
    if (logical < 0) continue;
    header->setSectionHidden(logical, false);
    // moveSection wants visual positions while findField gives a logical one, hence the
    // conversion. Earlier turns have filled the positions to the left, and this move leaves them
    // in place.
    header->moveSection(header->visualIndex(logical), visual++);
    // DESCRICAO has width 0 and ends up as the last visible section, which the header stretches
    // over the remaining space.
    if (c.width > 0) header->resizeSection(logical, c.width);
  }
  cxGrid1Footer->setText(totalLinhas(proxy->rowCount()));
  posicionaRodape();
}

QString TF_ProcessarContabilizacaoInconsistencia::totalLinhas(long count) {
  return QStringLiteral("Total:") +
         QString::fromStdString(report::formatNumber(static_cast<double>(count), ",0"));
}

void TF_ProcessarContabilizacaoInconsistencia::posicionaRodape() {
  // Resize and scroll signals can arrive while the query is closed; the label then stays where it
  // was, as it does when the field is missing.
  const int empresa = Q_Inconsistencia.active() ? Q_Inconsistencia.findField("CODIGO_EMPRESA") : -1;
  if (empresa < 0) return;
  QHeaderView* header = cxGrid1->horizontalHeader();
  const int left =
      cxGrid1->viewport()->mapTo(cxGrid1, QPoint(header->sectionViewportPosition(empresa), 0)).x();
  // The column counts as at least 76 pixels wide: narrowed to 40 it still gives the label 72,
  // while 120 gives 116.
  cxGrid1Footer->setGeometry(left + 2, 2, std::max(header->sectionSize(empresa), 76) - 4, 16);
}

void TF_ProcessarContabilizacaoInconsistencia::resizeEvent(QResizeEvent* event) {
  TF_Single_Form5::resizeEvent(event);
  posicionaRodape();
}

void TF_ProcessarContabilizacaoInconsistencia::montaRelatorio() {
  report::Report& r = Relatorio;
  r.title = "Relação Inconsistências Contabilização";
  r.pipeline = &Q_Relatorio;
  r.page.paperWidth = 210.079;
  r.page.paperHeight = 296.863;
  r.page.marginTop = r.page.marginLeft = r.page.marginRight = 6.35;
  r.page.marginBottom = 19.05;
  r.beforePrint = [this] { RelatorioBeforePrint(); };

  report::Band& header = r.pageHeader();
  header.height = 38.1;
  rotulo(header, "ppLabel1", "Relação Inconsistências Contabilização",
         fonte(14, report::FontStyle::Bold), 99.748, 97.102, 11.377, report::Align::Right);
  desenho::linha(header, "ppLine1", 0.265, 18.256, 202.142, 0.265);
  const report::Font italico = fonte(9, report::FontStyle::Italic);
  rotulo(header, "ppLabel2", "Empresa:", italico, 0.794, 14.023, 20.638);
  // The empty caption turns autoSize off in rotulo, so the company name is held to this box when
  // it is filled in.
  pplbEmpresa = &rotulo(header, "pplbEmpresa", "", italico, 15.610, 113.242, 20.638);
  rotulo(header, "ppLabel3", "Período:", italico, 2.117, 12.700, 25.400);
  pplbPeriodo = &rotulo(header, "pplbPeriodo", "", italico, 15.610, 67.733, 25.400);
  desenho::linha(header, "ppLine2", 0, 32.808, 202.142, 0.265);
  const report::Font titulo = fonte(8);
  rotulo(header, "ppLabel4", "Empresa", titulo, 0.794, 11.113, 33.338);
  rotulo(header, "ppLabel5", "Data", titulo, 13.229, 5.821, 33.338);
  rotulo(header, "ppLabel6", "Chave", titulo, 40.217, 8.202, 33.338);
  rotulo(header, "ppLabel7", "Espécie", titulo, 49.477, 10.054, 33.338);
  rotulo(header, "ppLabel8", "Documento", titulo, 86.519, 14.288, 33.338);
  rotulo(header, "ppLabel9", "Descrição", titulo, 107.950, 12.965, 33.338);
  desenho::linha(header, "ppLine3", 0, 37.306, 202.142, 0.265);

  report::Band& detail = r.detail();
  detail.height = 3.704;
  detail.stretch = true;
  auto campo = [&](const char* name, const char* field, double left, double width,
                   report::Align align) {
    auto& text = detail.add<report::DBText>(name, field);
    text.font = titulo;
    text.alignment = align;
    text.setBounds(left, 0, width, alturaLinha(8));
  };
  campo("ppDBText1", "CODIGO_EMPRESA", 0.529, 11.113, report::Align::Right);
  campo("ppDBText2", "DATA", 13.229, 16.933, report::Align::Left);
  campo("ppDBText3", "CHAVE", 30.956, 17.463, report::Align::Right);
  campo("ppDBText4", "ESPECIE", 49.213, 35.983, report::Align::Left);
  campo("ppDBText5", "DOCUMENTO", 86.519, 20.638, report::Align::Left);
  auto& descricao = detail.add<report::DBMemo>("ppDBMemo1", "DESCRICAO_ERRO");
  descricao.font = titulo;
  descricao.setBounds(107.950, 0, 85.461, alturaLinha(8));

  report::Band& footer = r.pageFooter();
  footer.height = 5.027;
  desenho::linha(footer, "ppLine4", 0, 0, 202.142, 0.265);
  const report::Font rodape = fonte(9);
  rotulo(footer, "ppLabel10", "Emissão:", rodape, 138.377, 14.023, 0.529);
  auto& data = footer.add<report::SystemVariable>("ppSystemVariable1",
                                                  report::SystemVariable::Kind::PrintDate);
  data.font = rodape;
  data.setBounds(153.723, 0.529, 16.404, alturaLinha(9));
  rotulo(footer, "ppLabel11", "Pag.:", rodape, 178.859, 7.408, 0.529);
  auto& pagina = footer.add<report::SystemVariable>("ppSystemVariable2",
                                                    report::SystemVariable::Kind::PageNumber);
  pagina.font = rodape;
  pagina.alignment = report::Align::Right;
  pagina.setBounds(194.998, 0.529, 1.852, alturaLinha(9));
}

// Copies the texts at print time, so a value changed since FormCreate shows in the next printout.
void TF_ProcessarContabilizacaoInconsistencia::RelatorioBeforePrint() {
  pplbEmpresa->caption = sEmpresaContabil.toStdString();
  pplbPeriodo->caption = sPeriodoContabil.toStdString();
}

// The device has to be chosen before print. The rows come from Q_Inconsistencia, which this
// handler does not reopen; Reabre is what refreshes them.
void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick(QObject*) {
  Relatorio.deviceType = report::DeviceType::Printer;
  Relatorio.print();
}
