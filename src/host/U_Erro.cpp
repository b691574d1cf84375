#include "host/U_Erro.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <memory>
#include <string>
#include <vector>

#include "db/query.h"
#include "host/U_ProcessarContabilizacaoInconsistencia.h"
#include "session/routines.h"
#include "ui/application.h"
#include "ui/language.h"
#include "ui/messages.h"

TF_Erro* F_Erro = nullptr;

namespace {

const QColor kNavy(0, 0, 128);

// Background: white with a blue band on the left and a thin navy frame,
// since the window has no border of its own.
QPixmap background(QSize size) {
  QPixmap pixmap(size);
  pixmap.fill(Qt::white);
  QPainter p(&pixmap);
  QLinearGradient band(0, 0, 150, 0);
  band.setColorAt(0, QColor(30, 60, 140));
  band.setColorAt(1, QColor(120, 150, 210));
  p.fillRect(QRect(0, 0, 150, size.height()), band);
  p.setPen(QPen(kNavy, 1));
  p.drawRect(QRect(QPoint(0, 0), size - QSize(1, 1)));
  return pixmap;
}

}  // namespace

TF_Erro::TF_Erro(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("F_Erro"));
  setWindowTitle(QStringLiteral("Mensagem"));
  setFixedSize(479, 208);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setAutoFillBackground(true);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(0, 0, 479, 208);
  Image1->setPixmap(background(size()));

  Image2 = new QLabel(this);
  Image2->setObjectName(QStringLiteral("Image2"));
  Image2->setGeometry(164, 14, 53, 57);
  Image2->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));
  Image2->setAlignment(Qt::AlignCenter);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setGeometry(159, 71, 305, 90);
  Memo1->setFrameShape(QFrame::NoFrame);
  Memo1->setReadOnly(true);
  QPalette memoPal = Memo1->palette();
  memoPal.setColor(QPalette::Text, kNavy);
  memoPal.setColor(QPalette::Base, Qt::white);
  Memo1->setPalette(memoPal);

  SpeedButton1 = new QPushButton(QStringLiteral("&OK"), this);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setGeometry(270, 169, 100, 25);
  SpeedButton1->setFlat(true);
  SpeedButton1->setAutoDefault(false);
  SpeedButton1->setFocusPolicy(Qt::NoFocus);
  SpeedButton1->setCursor(Qt::PointingHandCursor);
  QFont bold = SpeedButton1->font();
  bold.setBold(true);
  SpeedButton1->setFont(bold);
  QPalette buttonPal = SpeedButton1->palette();
  buttonPal.setColor(QPalette::ButtonText, kNavy);
  SpeedButton1->setPalette(buttonPal);
  connect(SpeedButton1, &QPushButton::clicked, this,
          ui::guarded(this, [this] { SpeedButton1Click(); }));

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  Copiarinformaestcnicas1 = PopupMenu1->addAction(QStringLiteral("Copiar informações técnicas"));
  Copiarinformaestcnicas1->setObjectName(QStringLiteral("Copiarinformaestcnicas1"));
  Fechar1 = PopupMenu1->addAction(QStringLiteral("Fechar"));
  Fechar1->setObjectName(QStringLiteral("Fechar1"));
  // Enter first: the menu shows the first one.
  Fechar1->setShortcuts({QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Return)});
  Fechar1->setShortcutContext(Qt::WindowShortcut);
  addAction(Fechar1);  // Enter closes the window wherever the focus is
  connect(Copiarinformaestcnicas1, &QAction::triggered, this,
          ui::guarded(this, [this] { Copiarinformaestcnicas1Click(); }));
  connect(Fechar1, &QAction::triggered, this, ui::guarded(this, [this] { SpeedButton1Click(); }));
  Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Memo1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    ui::run(this, [&] { PopupMenu1->popup(Memo1->viewport()->mapToGlobal(pos)); });
  });
}

void TF_Erro::SpeedButton1Click() {
  done(QDialog::Accepted);
}

QString TF_Erro::informacoesTecnicas() const {
  const QString crlf = QStringLiteral("\r\n");
  // The memo's text as the memo holds it: every line ended by CR LF.
  QString memo;
  const QString shown = Memo1->toPlainText().remove(u'\r');
  if (!shown.isEmpty()) {
    for (const QString& line : shown.split(u'\n')) memo += line + crlf;
  }
  return QStringLiteral("****** Mensagem Exibida ******") + crlf + memo + crlf + crlf +
         QStringLiteral("****** Mensagem Técnica ******") + crlf + sMensagemTecnica + crlf;
}

void TF_Erro::Copiarinformaestcnicas1Click() {
  QApplication::clipboard()->setText(informacoesTecnicas());
}

void TF_Erro::Translate(QObject* sender, const std::exception& error) noexcept {
  try {
    if (isVisible()) {
      // An error raised while this one is shown (by a window behind it) gets
      // a window of its own instead of replacing the message being read.
      TF_Erro another;
      if (ui::LanguageDispatcher* dispatcher = ui::languageDispatcher()) dispatcher->link(&another);
      another.Translate(sender, error);
      return;
    }
    const QString message = QString::fromUtf8(error.what());
    if (message.contains(QStringLiteral("CTB_ONLINE")))
      listaInconsistencias();
    else
      mostraErro(message);
  } catch (const std::exception& failure) {
    // The window itself failed: a plain box still tells the user both.
    mostraSimples(QString::fromUtf8(error.what()) + QStringLiteral("\n\n") +
                  QString::fromUtf8(failure.what()));
  } catch (...) {
    mostraSimples(QString::fromUtf8(error.what()));
  }
}

void TF_Erro::mostraSimples(const QString& message) noexcept {
  try {
    ui::error(message);
  } catch (...) {
    // Nothing is left to show it with; the hook must not throw.
  }
}

void TF_Erro::mostraErro(const QString& message) {
  sMensagemTecnica = message;
  QString shown;
  try {
    shown = MensagemErro(message);
  } catch (const db::Error&) {
    // The database cannot say it in the user's words: say it in its own.
    shown = message;
  }
  Memo1->setPlainText(ui::systemErrorTexts(shown));
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  exec();
}

void TF_Erro::listaInconsistencias() {
  auto executa = [](std::vector<std::string> block) {
    db::Query q("Data_Base");
    std::string text;
    for (const std::string& line : block) text += line;
    q.setSql(std::string_view(text));
    q.execSql();
  };
  // What fails on the way reaches the user through this window, after the
  // listing has gone and the database's state has been reset.
  QString failure;
  try {
    executa({"BEGIN", "  ZEFRA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;", "END;"});
    TF_ProcessarContabilizacaoInconsistencia* criada = nullptr;
    std::unique_ptr<TF_ProcessarContabilizacaoInconsistencia> listing(criaJanela(criada));
    listing->Reabre();
    if (!listing->Q_Inconsistencia.isEmpty()) listing->exec();
  } catch (const ui::SilentAbort&) {
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  try {
    executa({"BEGIN", "  ZEFRA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;",
             "  DELETE ZEFRA_FIS.INCONSISTENCIA_CONTABILIZACAO;", "END;"});
  } catch (const std::exception& e) {
    if (failure.isEmpty()) failure = QString::fromUtf8(e.what());
  }
  if (!failure.isEmpty()) mostraErro(failure);
}
