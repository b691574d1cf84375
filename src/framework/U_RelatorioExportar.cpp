/*
 * Builds a fixed-size export dialog on the consult form base and hands the actual export to a
 * hidden print form that it owns. The caller fills Q_Registro, or ppRelatorio for a PDF, before
 * the save button is pressed. The save click checks the path, then the format shown in the combo
 * decides which exporter runs.
 */
#include "framework/U_RelatorioExportar.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "framework/C_Print_Form5.h"
#include "framework/U_Exportar.h"
#include "ui/application.h"
#include "ui/messages.h"

TF_RelatorioExportar::TF_RelatorioExportar(QWidget* parent) : TF_Consult_Form5(parent) {
  setObjectName(QStringLiteral("F_RelatorioExportar"));
  setWindowTitle(QStringLiteral("Exportar"));
  setFixedSize(489, 168);
  B_Localiza->setText(QStringLiteral("&Salvar"));
  B_Localiza->setToolTip(QStringLiteral("Salvar"));
  b_detalhe->hide();
  b_imprime->hide();
  Label1 = new QLabel(QStringLiteral("Formato"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label1->setGeometry(8, 56, 50, 21);
  cxComboFormaExportar = new QComboBox(this);
  cxComboFormaExportar->setObjectName(QStringLiteral("cxComboFormaExportar"));
  cxComboFormaExportar->addItems({QStringLiteral("Excel"), QStringLiteral("PDF")});
  cxComboFormaExportar->setGeometry(62, 56, 219, 21);
  linhaCaminho(this, 92, Label11, caminho, b_arquivo);
  SaveDialog1 = novoDialogoSalvar(this, QStringLiteral("xlsx"));
  connect(b_arquivo, &QToolButton::clicked, this,
          ui::guarded(this, [this] { b_arquivoClick(b_arquivo); }));
  // Created without a Qt parent, so the destructor has to delete it.
  trabalho_ = new TF_Print_Form5();
  trabalho_->setObjectName(QStringLiteral("F_Print_Form5"));
  if (ui::Application* app = ui::Application::instance()) app->adopt(trabalho_);
}

TF_RelatorioExportar::~TF_RelatorioExportar() {
  delete trabalho_;
}

// Each showing starts again at Excel, whatever format was chosen the last time.
void TF_RelatorioExportar::showEvent(QShowEvent* event) {
  TF_Consult_Form5::showEvent(event);
  cxComboFormaExportar->setCurrentIndex(0);
}

void TF_RelatorioExportar::b_arquivoClick(QObject*) {
  escolheArquivo(SaveDialog1, caminho);
}

void TF_RelatorioExportar::B_LocalizaClick(QObject* sender) {
  TF_Consult_Form5::B_LocalizaClick(sender);
  const QString path = caminho->text();
  if (!caminhoInformado(caminho)) return;
  // The format is compared by its text, so this literal must match the combo item; other text
  // takes the workbook branch. A path of out becomes out.pdf here, while the workbook export gets
  // it unchanged.
  if (cxComboFormaExportar->currentText() == QLatin1String("PDF")) {
    if (!ppRelatorio) throw std::runtime_error("Nenhum relatório para exportar");
    trabalho_->exportar_pdf(*ppRelatorio, path + QStringLiteral(".pdf"));
  } else {
    trabalho_->exportar_excel2(Q_Registro, path);
  }
}
