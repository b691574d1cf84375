/*
 * Drives a report window from click to output. A click on preview or print goes through a fixed
 * outer handler, which commits the pending edit, refuses a second click and then calls the
 * replaceable inner one. That handler is expected to build a run and pass it to
 * executaRelatorio(), which picks the output from the sender. The remaining code covers keys,
 * showing the window and opening a written spreadsheet.
 */
#include "framework/C_Print_Form5.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPrintDialog>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include "ui/application.h"
#include "ui/messages.h"

// True means only that the program was started: it runs detached, and a later failure to open the
// file is not noticed here.
std::function<bool(const QString&, const QStringList&)> TF_Print_Form5::startProgram =
    [](const QString& program, const QStringList& arguments) {
      return QProcess::startDetached(program, arguments);
    };

TF_Print_Form5::TF_Print_Form5(QWidget* parent) : ToolBarForm(parent) {
  B_Visualiza =
      toolbar_.addButton("B_Visualiza", QStringLiteral("&Visualiza"),
                         QStringLiteral("Exibir o relatório em vídeo"), glyph(Glyph::Preview));
  B_Imprime = toolbar_.addButton("B_Imprime", QStringLiteral("&Imprime"),
                                 QStringLiteral("Imprimir o relatório"), glyph(Glyph::Print));
  B_Exportar = toolbar_.addButton("B_Exportar", QStringLiteral("E&xportar"),
                                  QStringLiteral("Exportar"), glyph(Glyph::Export));
  B_Exportar->hide();
  B_Envia = toolbar_.addButton("B_Envia", QStringLiteral("&Envia"), QStringLiteral("Enviar E-mail"),
                               glyph(Glyph::Mail));
  B_Envia->hide();
  B_Sair = toolbar_.addButton("B_Sair", QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"),
                              glyph(Glyph::Close));
  ToolButton1 = toolbar_.addDivider("ToolButton1");

  setWindowTitle(QStringLiteral("Relatorio"));
  setBlackText();
  setFixedSize(481, 199);

  B_Sair->OnClick = [this](QObject* sender) { B_SairClick(sender); };
  // The layout's bindings: descendants replace them through bindClick().
  EventoVisualizaFilho = [this](QObject* sender) { B_VisualizaClick(sender); };
  EventoImprimeFilho = [this](QObject* sender) { B_ImprimeClick(sender); };
  // These two stay on the outer handlers for good; replacing OnClick directly would bypass the
  // guard.
  B_Visualiza->OnClick = [this](QObject* sender) { EventoVisualizaPai(sender); };
  B_Imprime->OnClick = [this](QObject* sender) { EventoImprimePai(sender); };
  previewKeys(this, [this](QObject*, QKeyEvent* key) { return FormKeyPress(key); });
}

TF_Print_Form5::~TF_Print_Form5() = default;

void TF_Print_Form5::FormCreate(QObject*) {
  QApplication::processEvents();
}

// For the two guarded buttons only the inner handler changes. Any other button, B_Exportar
// included, gets the handler directly, without the focus step or the check of BotaoClicado.
void TF_Print_Form5::bindClick(TSpeedButton* button, ClickHandler handler) {
  if (button == B_Visualiza)
    EventoVisualizaFilho = std::move(handler);
  else if (button == B_Imprime)
    EventoImprimeFilho = std::move(handler);
  else
    button->OnClick = std::move(handler);
}

void TF_Print_Form5::EventoVisualizaPai(QObject* sender) {
  guardedCall(EventoVisualizaFilho, sender);
}

void TF_Print_Form5::EventoImprimePai(QObject* sender) {
  guardedCall(EventoImprimeFilho, sender);
}

void TF_Print_Form5::guardedCall(const ClickHandler& handler, QObject* sender) {
  // Comes before the handler so that it reads committed values from the controls.
  if (QWidget* focused = focusWidget()) focused->clearFocus();
  // The handler lets messages through (message boxes, the modal preview), so
  // a further click can arrive while it runs.
  if (BotaoClicado) ui::abortSilently();
  BotaoClicado = true;
  // Clears the flag on every way out, exceptions included; otherwise one failed report would block
  // both buttons until the window is made again. It is built after the check, so a refused click
  // does not clear the flag of the one still running.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{BotaoClicado};
  if (handler) handler(sender);
}

void TF_Print_Form5::B_VisualizaClick(QObject*) {}
void TF_Print_Form5::B_ImprimeClick(QObject*) {}
void TF_Print_Form5::FormShow(QObject*) {}
void TF_Print_Form5::B_SairClick(QObject*) {
  close();
}

QPrintDialog* TF_Print_Form5::PrintDialog1() {
  // The window is the dialog's parent and deletes it. Later calls return the same dialog, so the
  // choices made in it remain.
  if (!printDialog_) {
    printDialog_ = new QPrintDialog(this);
    printDialog_->setOption(QAbstractPrintDialog::PrintPageRange, true);
  }
  return printDialog_;
}

void TF_Print_Form5::B_ConfiguraClick(QObject*) {
  PrintDialog1()->exec();
}

bool TF_Print_Form5::FormKeyPress(QKeyEvent* event) {
  // With false, grid cell editors get no exemption from the Enter rule, unlike in the single
  // windows.
  return applyEnterRule(event, false, [this] { focusNextPrevChild(true); });
}

void TF_Print_Form5::keyPressEvent(QKeyEvent* event) {
  // Only the bare key is held back; Esc with a modifier goes on to the base class.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->ignore();
    return;
  }
  ToolBarForm::keyPressEvent(event);
}

void TF_Print_Form5::showEvent(QShowEvent* event) {
  ToolBarForm::showEvent(event);
  // Restoring a minimised window is no showing: what the user typed stays.
  if (!event->spontaneous()) ui::run(this, [this] { FormShow(this); });
}

QString TF_Print_Form5::enderecoArquivo(const QString& fileName) {
  QString path = fileName;
  path.replace(u'\\', u'/');
  // A drive-letter path keeps its form; anything else is a path of this machine.
  static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:/"));
  if (drive.match(path).hasMatch())
    return QStringLiteral("file:///") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/:"));
  return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

void TF_Print_Form5::AbrePlanilha(const QString& fileName) {
  // Addresses, not bare names, so that no file name is ever taken for an option.
  if (startProgram(QStringLiteral("soffice"),
                   {QStringLiteral("--calc"), enderecoArquivo(fileName)}))
    return;
  // The second attempt gets a plain path; being absolute, it starts with a slash and cannot look
  // like an option.
  if (startProgram(QStringLiteral("xdg-open"), {QFileInfo(fileName).absoluteFilePath()})) return;
  ui::warning(QStringLiteral("Não foi possível iniciar o Microsoft Excel ou o OpenOffice.\n"
                             "Verifique se algum destes softwares estão instalado!"),
              QStringLiteral(".:: Advertência ::."));
}

void TF_Print_Form5::executaRelatorio(reportrun::ReportRun& run, QObject* sender) {
  reportrun::Output saida;
  // The sender must be the button itself: a null or unknown sender falls through to the printer.
  if (sender == B_Exportar) {
    saida.target = reportrun::Target::Csv;
    // The run hands over its rows and column list, and the dialog takes over from there.
    saida.exportDialog = [this](DataSetRef dados, const QString& colunas) {
      ExportarDados(dados, colunas);
    };
  } else if (sender == B_Visualiza) {
    saida.target = reportrun::Target::Screen;
    // The run calls this back with its report; Preview() returns only when the user closes the
    // window, so the run is still alive while the pages are shown.
    saida.screen = [this, sender](report::Report& r) { Preview(sender, r); };
  } else {
    saida.target = reportrun::Target::Printer;
  }
  // Only these two outcomes are told here, an empty listing (SemDados) among them as a
  // ReportCheckFailed. Any other exception, such as a database error, goes on to the caller.
  try {
    run.run(saida);
  } catch (const ReportCheckFailed& falha) {
    mostraFalha(this, falha);
  } catch (const reportrun::NumeracaoMovida& movida) {
    mostraFalha(this, ReportCheckFailed(movida.message()));
  }
}
