// The report window base's export routines.
#include <QApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

#include "db/error.h"
#include "framework/C_Print_Form5.h"
#include "framework/U_Exportar.h"
#include "framework/U_RelatorioExportar.h"
#include "report/report.h"
#include "ui/application.h"
#include "ui/messages.h"

namespace {

// Shared by the workbook and PDF routines that ask before replacing a file.
const QString kSucesso = QStringLiteral("Relatório exportado com sucesso");

// True when there is no file `caminho` or the user lets it be replaced.
bool podeSobrescrever(const QString& caminho) {
  // A new name is accepted without a question; on a refusal the callers return before touching
  // anything.
  if (!QFileInfo::exists(caminho)) return true;
  return ui::ask(QStringLiteral("O Arquivo informado já existe. \n"
                                "Deseja sobrescrever o arquivo existente?"),
                 {}, ui::Icon::Warning);
}

}  // namespace

void TF_Print_Form5::exportar_csv_filtro_fields(DataSetRef DataSet, const QString& caminho,
                                                const QString& pJsonArrayStr) {
  std::unique_ptr<ExportRows> rows;
  // Covers only the opening of the rows, giving a failure there the same type and prefix as a file
  // error. What exportCsv() throws passes unchanged.
  try {
    rows = DataSet.rows();
  } catch (const std::exception& e) {
    throw ExportError(std::string("Erro ao Gerar Arquivo!\r") + e.what());
  }
  exportCsv(*rows, localPath(caminho), pJsonArrayStr);
}

void TF_Print_Form5::exportar_excel2(DataSetRef Q_Registro, const QString& caminho) {
  // The empty function stands for "no filter": every field is kept.
  exportarPlanilha(Q_Registro, caminho, {});
}

void TF_Print_Form5::exportar_excel_filtro_fields(DataSetRef Q_Registro, const QString& pFields,
                                                  const QString& caminho) {
  const std::string filtro = pFields.toStdString();
  exportarPlanilha(Q_Registro, caminho, [filtro](const std::string& name) {
    // The commas on both sides make whole names match: in ",CONTA,DEBITO," the field CONTA is
    // found but CONT is not. The list therefore needs its first and last comma, and the case must
    // agree.
    return filtro.find("," + name + ",") != std::string::npos;
  });
}

void TF_Print_Form5::exportarPlanilha(DataSetRef Q_Registro, const QString& caminho,
                                      const std::function<bool(const std::string&)>& keep) {
  // The workbook is our own writer's: no office program is needed, so the
  // user is told what failed (the file, the disk). A database error while
  // reading the rows is no file problem and reaches the error window.
  try {
    exportXlsx(*Q_Registro.rows(), localPath(caminho), keep);
  } catch (const db::Error&) {
    // This handler must stay before the general one, which could otherwise take a database error
    // for a file problem. The bare throw keeps the exception's type.
    throw;
  } catch (const std::exception& e) {
    ui::information(QStringLiteral("Erro ao Gerar Arquivo!\r") + QString::fromUtf8(e.what()));
    return;
  }
  if (ui::ask(QStringLiteral("Exportação concluída! \nDeseja visualizar a planilha?"),
              QStringLiteral(".:: Processo Concluído ::.")))
    AbrePlanilha(caminho);
}

void TF_Print_Form5::exportar_excel(DataSetRef Q_Registro, const QString& caminho,
                                    int NumeroTotalColunas) {
  if (!podeSobrescrever(caminho)) return;
  {
    // The inner block ends before the success message, so the user answers it with the normal
    // cursor. The destructor also restores the cursor when the export throws.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
      ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    exportXlsxByText(*Q_Registro.rows(), localPath(caminho), NumeroTotalColunas);
  }
  ui::information(kSucesso);
}

void TF_Print_Form5::exportar_pdf(report::Report& ppRelatorio, const QString& caminho) {
  if (!podeSobrescrever(caminho)) return;
  // These settings stay on the caller's report after the call; a later preview or print must set
  // its own device again.
  ppRelatorio.deviceType = report::DeviceType::PdfFile;
  ppRelatorio.outputFileName = localPath(caminho);
  ppRelatorio.showPrintDialog = false;
  ppRelatorio.print();
  ui::information(kSucesso);
}

void TF_Print_Form5::exportar_relatorio(DataSetRef Q_Registro, report::Report* ppRelatorio,
                                        int NumeroTotalColunas) {
  auto* dialog = new TF_RelatorioExportar();
  // The dialog has no parent, so the application, when there is one, adopts it.
  if (ui::Application* app = ui::Application::instance()) app->adopt(dialog);
  struct Release {
    QWidget* w;
    // Deleted through the event loop, not at once, so events still under way can finish with the
    // dialog. This happens on an exception too.
    ~Release() { w->deleteLater(); }
  } release{dialog};
  // The dialog works on these during exec(), so they must be set first; the rows and the report
  // must outlive the call.
  dialog->Q_Registro = Q_Registro;
  dialog->ppRelatorio = ppRelatorio;
  dialog->NumeroTotalColunas = NumeroTotalColunas;
  dialog->exec();
}

void TF_Print_Form5::ExportarDados(DataSetRef DataSet, const QString& listaColunas) {
  QJsonParseError error{};
  // Parsed before the window is made, so a bad list, an empty text included, raises its error
  // without leaving a dialog behind.
  const QJsonDocument lista = QJsonDocument::fromJson(listaColunas.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError)
    throw std::runtime_error("Lista de colunas inválida: " + error.errorString().toStdString());
  criaJanela(F_Exportar, this);
  struct Release {
    QWidget* w;
    ~Release() { w->deleteLater(); }
  } release{F_Exportar};
  F_Exportar->prc_set_query(DataSet);
  // Reprinting the parsed list removes line breaks and indentation, so the dialog gets the same
  // single-line form however the report wrote it.
  F_Exportar->prc_set_JsonFields(QString::fromUtf8(lista.toJson(QJsonDocument::Compact)));
  F_Exportar->prc_set_formaExportacao(2);
  F_Exportar->exec();
}
