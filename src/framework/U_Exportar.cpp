/*
 * Lets the user choose a path and writes the dataset there as a workbook or a separated text file.
 * The opener hands over the dataset, the field list and the form through the prc_set_ methods
 * before the export button is clicked, since B_ExportarClick reads them at that moment. The free
 * functions build the path line and the save dialog, and work on whichever widgets they are given.
 */
#include "framework/U_Exportar.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

#include "ui/application.h"
#include "ui/messages.h"

QPointer<TF_Exportar> F_Exportar;

QFileDialog* novoDialogoSalvar(QWidget* parent, const QString& suffix) {
  auto* d = new QFileDialog(parent);
  d->setObjectName(QStringLiteral("SaveDialog1"));
  d->setAcceptMode(QFileDialog::AcceptSave);
  d->setFileMode(QFileDialog::AnyFile);
  // The toolkit's own dialog: the same on every desktop, and testable.
  d->setOption(QFileDialog::DontUseNativeDialog, true);
  d->setOption(QFileDialog::ReadOnly, false);
  d->setSizeGripEnabled(true);
  d->setDefaultSuffix(suffix);
  return d;
}

void escolheArquivo(QFileDialog* dialog, QLineEdit* target) {
  // Cancelling leaves a path already typed in the field as it was.
  if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
    target->setText(dialog->selectedFiles().front());
}

bool caminhoInformado(QLineEdit* caminho) {
  if (!caminho->text().isEmpty()) return true;
  ui::information(
      QStringLiteral("Não foi informado o caminho para salvar o arquivo. Por favor, verifique!"));
  caminho->setFocus();
  return false;
}

// The three pointers are set for the caller, while parent owns the widgets. The edit ends at 62 +
// 331 = 393, two pixels before the button.
void linhaCaminho(QWidget* parent, int y, QLabel*& label, QLineEdit*& edit, QToolButton*& button) {
  label = new QLabel(QStringLiteral("Caminho"), parent);
  label->setObjectName(QStringLiteral("Label11"));
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setGeometry(8, y, 50, 21);
  edit = new QLineEdit(parent);
  edit->setObjectName(QStringLiteral("caminho"));
  edit->setGeometry(62, y, 331, 21);
  button = new QToolButton(parent);
  button->setObjectName(QStringLiteral("b_arquivo"));
  button->setAutoRaise(true);
  button->setIcon(parent->style()->standardIcon(QStyle::SP_DirOpenIcon));
  button->setGeometry(395, y - 1, 20, 22);
}

TF_Exportar::TF_Exportar(QWidget* parent) : TF_Print_Form5(parent) {
  setObjectName(QStringLiteral("F_Exportar"));
  setWindowTitle(QStringLiteral("Exportação"));
  setFixedSize(458, 162);
  // The base window's toolbar is reused, with only its export button showing.
  B_Visualiza->hide();
  B_Imprime->hide();
  B_Exportar->show();
  bindClick(B_Exportar, [this](QObject* sender) { B_ExportarClick(sender); });
  linhaCaminho(this, 64, Label11, caminho, b_arquivo);
  SaveDialog1 = novoDialogoSalvar(this, QStringLiteral("csv"));
  SaveDialog1->selectFile(QStringLiteral("Relatorio"));
  connect(b_arquivo, &QToolButton::clicked, this,
          ui::guarded(this, [this] { b_arquivoClick(b_arquivo); }));
}

void TF_Exportar::b_arquivoClick(QObject*) {
  escolheArquivo(SaveDialog1, caminho);
}

void TF_Exportar::B_ExportarClick(QObject*) {
  // The default is stored, so it also holds for later clicks.
  if (_formaExportacao == 0) _formaExportacao = 2;
  // The path as typed: no extension is added here.
  const QString path = caminho->text();
  if (!caminhoInformado(caminho)) return;
  if (_formaExportacao == 1) {
    // An exception from the workbook export leaves this method; one from the text export is shown
    // below, and the return there skips the success message.
    exportar_excel2(_Query, path);
  } else if (_formaExportacao == 2) {
    try {
      exportar_csv_filtro_fields(_Query, path, _JArrayStr);
    } catch (const std::exception& e) {
      // The cause follows a carriage return, which a message box shows as
      // a line break only when it is one.
      ui::error(QString::fromUtf8(e.what()).replace(u'\r', u'\n'));
      return;
    }
    ui::information(QStringLiteral("Exportação realizada com sucesso."));
  }
}
