// Saves offscreen pictures of the framework's windows into the folder given
// as the first argument, to compare their layout with the intended one.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QThread>

#include "framework/C_Consult_Form5.h"
#include "framework/C_Print_Form5.h"
#include "framework/NumEdit.h"
#include "framework/U_Exportar.h"
#include "framework/U_RelatorioExportar.h"
#include "framework/U_Preview.h"
#include "report/report.h"
#include "report/viewer.h"

namespace {

// Shows the window and handles the pending events before grabbing it, so that layout and painting
// have happened when the picture is taken. The name gets its extension here: "global" ends up as
// global.png in the folder.
void save(QWidget& window, const QString& folder, const QString& name) {
  window.show();
  QApplication::processEvents();
  window.grab().save(QDir(folder).filePath(name + ".png"));
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the QApplication is constructed, because Qt chooses its platform plugin
  // there. It also replaces a value already set in the environment, so no display is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  {
    TF_Global_Form5 window;
    save(window, folder, "global");
  }
  {
    TF_Single_Form5 window;
    save(window, folder, "single");
  }
  {
    TF_Consult_Form5 window;
    window.resize(500, 210);
    save(window, folder, "consult");
  }
  {
    TF_Print_Form5 window;
    // This button is hidden in a freshly shown report window, so it is shown here to get it into
    // the picture.
    window.B_Exportar->show();
    auto* field = new TNumEdit(&window);
    field->setGeometry(20, 60, 120, 21);
    field->setValue(1234567.5);
    auto* page = new TNumEdit(&window);
    page->setGeometry(20, 90, 34, 21);
    page->setDecimals(0);
    page->setAlignment(Qt::AlignCenter);
    page->setValue(1);
    save(window, folder, "print");
  }
  {
    TF_Exportar window;
    window.caminho->setText(QStringLiteral("/home/contador/Relatorio.csv"));
    save(window, folder, "exportar");
  }
  {
    TF_RelatorioExportar window;
    window.show();
    window.cxComboFormaExportar->setCurrentIndex(1);
    window.caminho->setText(QStringLiteral("/home/contador/diario"));
    save(window, folder, "relatorio_exportar");
  }
  {
    // Declared ahead of the report and the preview, which reach it through plain pointers: locals
    // are destroyed in reverse order, so the rows outlive both. Row 1 carries 1234.5 and row 120
    // carries 148140.
    report::MemoryPipeline rows({"N", "HISTORICO", "VALOR"});
    for (int n = 1; n <= 120; ++n)
      rows.addRow(
          {static_cast<double>(n), "Lançamento de teste número " + std::to_string(n), n * 1234.5});
    report::Report report;
    report.pipeline = &rows;
    auto& title = report.pageHeader().add<report::Label>("titulo", "Diário Geral");
    title.setBounds(0, 2, 100, 8);
    title.font.size = 14;
    title.font.bold = true;
    report.pageHeader().height = 14;
    report.detail().height = 5;
    report.detail().add<report::DBText>("n", "N").setBounds(0, 0, 15, 4);
    report.detail().add<report::DBText>("h", "HISTORICO").setBounds(20, 0, 120, 4);
    auto& valor = report.detail().add<report::DBText>("v", "VALOR");
    valor.setBounds(150, 0, 40, 4);
    valor.displayFormat = "#,0.00;-#,0.00";
    valor.alignment = report::Align::Right;
    TF_Preview preview;
    preview.ppViewer1->setReport(&report);
    preview.resize(1000, 700);
    preview.show();
    // Handles events until three pages exist, but gives up after 50 rounds of 20 ms, about a
    // second of sleeping. With fewer pages by then, the picture is taken all the same.
    for (int i = 0; i < 50 && preview.ppViewer1->pageCount() < 3; ++i) {
      QApplication::processEvents();
      QThread::msleep(20);
    }
    QApplication::processEvents();
    preview.grab().save(QDir(folder).filePath("preview.png"));
  }
  return 0;
}
