/*
 * Shows a report in a modal window with page, zoom and search controls around a viewer. Execute
 * gives the viewer the report, and the first focus on the page field starts the rendering.
 * Buttons, menu shortcuts and the page field's keys all call ppViewer1, which answers through
 * signals that refresh the page number and the status line. The flag Executed allows one rendering
 * per showing, so FormShow has to clear it before the page field takes the focus.
 */
#include "framework/U_Preview.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

#include "framework/C_Print_Form5.h"
#include "report/page_navigator.h"
#include "report/viewer.h"
#include "ui/application.h"
#include "ui/language.h"
#include "ui/messages.h"

// Points at the preview created last and turns null by itself once that window is deleted.
QPointer<TF_Preview> F_Preview;

namespace {

// Zoom list items and the viewer setting each selects: a percentage, or 0
// for page width and -1 for the whole page. The setting travels with the
// item, so a translated list still zooms right.
constexpr int kPageWidth = 0;
constexpr int kWholePage = -1;
// Page width must stay first: FormShow selects index 0, and the constructor starts the viewer at
// that same zoom. Two items carry 100, so a setting does not lead back to a single item.
const struct {
  const char* text;
  int setting;
} kZoomItems[] = {
    {"Largura da Página", kPageWidth},
    {"Página Inteira", kWholePage},
    {"Tamanho Normal", 100},
    {"10%", 10},
    {"25%", 25},
    {"50%", 50},
    {"75%", 75},
    {"100%", 100},
    {"150%", 150},
};

QFrame* loweredPanel(QWidget* parent, const char* name, QRect geometry) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setFrameShape(QFrame::StyledPanel);
  panel->setFrameShadow(QFrame::Sunken);
  panel->setGeometry(geometry);
  return panel;
}

TSpeedButton* pageButton(QWidget* parent, const char* name, const char* hint, Glyph icon,
                         int left) {
  auto* button = new TSpeedButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setToolTip(QString::fromUtf8(hint));
  button->setIcon(glyph(icon));
  button->setIconSize({16, 16});
  // Leaving the caption-under-glyph style makes TSpeedButton::paintEvent hand the drawing to the
  // toolkit.
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // The top of 20 clears the panel's caption, which ends at 3 + 15 = 18.
  button->setGeometry(left, 20, 25, 25);
  return button;
}

}  // namespace

TF_Preview::TF_Preview(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("F_Preview"));
  setWindowTitle(QStringLiteral("Visualização"));
  setFont(windowFont());

  ToolBar1 = new QFrame(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setFixedHeight(55);
  static_cast<QFrame*>(ToolBar1)->setFrameShape(QFrame::NoFrame);
  auto* bar = new QHBoxLayout(ToolBar1);
  bar->setContentsMargins(0, 2, 0, 3);
  bar->setSpacing(0);
  auto addButton = [&](const char* name, const char* caption, const char* hint, Glyph icon) {
    auto* button = new TSpeedButton(ToolBar1);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QString::fromUtf8(caption));
    button->setToolTip(QString::fromUtf8(hint));
    button->setIcon(glyph(icon));
    button->setIconSize({24, 24});
    button->setFixedSize(65, 50);
    bar->addWidget(button);
    return button;
  };
  B_Sair = addButton("B_Sair", "&Sair", "Fechar a janela", Glyph::Close);
  B_Imprime = addButton("B_Imprime", "&Imprime", "Imprimir o relatório", Glyph::Print);
  ToolButton7 = new QWidget(ToolBar1);
  ToolButton7->setObjectName(QStringLiteral("ToolButton7"));
  ToolButton7->setFixedWidth(8);
  bar->addWidget(ToolButton7);

  Panel4 = new QFrame(ToolBar1);
  Panel4->setObjectName(QStringLiteral("Panel4"));
  // Has to hold the three panels below, which span 0 to 155, 160 to 298 and 303 to 538. Widening
  // one means moving those after it and enlarging this frame.
  Panel4->setFixedSize(543, 50);
  bar->addWidget(Panel4);
  bar->addStretch(1);

  Panel2 = loweredPanel(Panel4, "Panel2", {0, 0, 155, 50});
  Label2 = new QLabel(QStringLiteral("Paginação"), Panel2);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setGeometry(6, 3, 140, 15);
  SpeedButton3 = pageButton(Panel2, "SpeedButton3", "Primeira página", Glyph::First, 4);
  SpeedButton4 = pageButton(Panel2, "SpeedButton4", "Página anterior", Glyph::Prior, 30);
  NumEdit1 = new TNumEdit(Panel2);
  NumEdit1->setObjectName(QStringLiteral("NumEdit1"));
  NumEdit1->setGeometry(58, 21, 34, 23);
  NumEdit1->setAlignment(Qt::AlignCenter);
  NumEdit1->setDecimals(0);
  QFont bold = windowFont();
  // A point size replaces windowFont's pixel size in this copy, so the number is larger than the
  // captions around it and grows with the screen's DPI.
  bold.setPointSize(10);
  bold.setBold(true);
  NumEdit1->setFont(bold);
  NumEdit1->setShowSeparator(true);
  NumEdit1->setValue(1);
  NumEdit1->setToolTip(QStringLiteral("Ir para a página ..."));
  SpeedButton5 = pageButton(Panel2, "SpeedButton5", "Próxima página", Glyph::Next, 96);
  SpeedButton6 = pageButton(Panel2, "SpeedButton6", "Última página", Glyph::Last, 122);

  Panel3 = loweredPanel(Panel4, "Panel3", {160, 0, 138, 50});
  Label3 = new QLabel(QStringLiteral("Zoom"), Panel3);
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->setGeometry(6, 3, 120, 15);
  AdrockComboBox1 = new QComboBox(Panel3);
  AdrockComboBox1->setObjectName(QStringLiteral("AdrockComboBox1"));
  AdrockComboBox1->setGeometry(7, 21, 124, 23);
  AdrockComboBox1->setToolTip(QStringLiteral("Zoom"));
  for (const auto& item : kZoomItems)
    AdrockComboBox1->addItem(QString::fromUtf8(item.text), item.setting);

  Panel5 = loweredPanel(Panel4, "Panel5", {303, 0, 235, 50});
  Label5 = new QLabel(QStringLiteral("Localizar"), Panel5);
  Label5->setObjectName(QStringLiteral("Label5"));
  Label5->setGeometry(6, 3, 150, 15);
  EditLocalizar = new QLineEdit(Panel5);
  EditLocalizar->setObjectName(QStringLiteral("EditLocalizar"));
  EditLocalizar->setGeometry(7, 21, 150, 23);
  EditLocalizar->setToolTip(QStringLiteral("Texto a localizar nas páginas"));
  SpeedButton7 = pageButton(Panel5, "SpeedButton7", "Localizar anterior", Glyph::Prior, 162);
  SpeedButton8 = pageButton(Panel5, "SpeedButton8", "Localizar próximo", Glyph::Next, 190);

  ppViewer1 = new report::Viewer(this);
  ppViewer1->setObjectName(QStringLiteral("ppViewer1"));
  ppViewer1->setBackgroundColor(palette().color(QPalette::Dark));
  ppViewer1->setDeadSpace(30);
  ppViewer1->setPageColor(palette().color(QPalette::Base));
  // Matches the zoom list's first item, because filling or resetting that list does not set the
  // viewer's zoom.
  ppViewer1->setZoomSetting(report::Viewer::ZoomSetting::PageWidth);
  // The viewer takes no focus, so the scrolling keys stay with the page field, whose
  // NumEdit1KeyDown moves the page.
  ppViewer1->setFocusPolicy(Qt::NoFocus);
  // The texts are matched by position, so their order counts. A translation has to keep the %1 and
  // %2 marks.
  ppViewer1->setStatusTexts({ui::tr(QStringLiteral("Gerando página %1...")),
                             ui::tr(QStringLiteral("Página %1 de %2")),
                             ui::tr(QStringLiteral("Nenhuma página")),
                             ui::tr(QStringLiteral(" - relatório interrompido no limite de %1 "
                                                   "páginas; há dados não impressos")),
                             ui::tr(QStringLiteral("Gerando página %1... a última página será "
                                                   "mostrada ao terminar"))});

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFixedHeight(15);
  L_Status = new QLabel(QStringLiteral("..."), Panel1);
  L_Status->setObjectName(QStringLiteral("L_Status"));
  QFont statusFont = windowFont();
  statusFont.setBold(true);
  L_Status->setFont(statusFont);
  auto* statusRow = new QHBoxLayout(Panel1);
  statusRow->setContentsMargins(2, 0, 2, 0);
  statusRow->addWidget(L_Status);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(ToolBar1);
  auto* edge = new QFrame(this);
  edge->setFrameShape(QFrame::HLine);
  edge->setFrameShadow(QFrame::Sunken);
  column->addWidget(edge);
  // The outline and the thumbnails beside the page, as narrow as they read.
  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  // The navigator is given the viewer, which therefore has to exist by now. Adding the viewer to
  // the splitter below also makes the splitter its parent.
  Navegador = new report::PageNavigator(ppViewer1, ui::tr(QStringLiteral("Estrutura")),
                                        ui::tr(QStringLiteral("Miniaturas")),
                                        ui::tr(QStringLiteral("Página %1")), Splitter1);
  Splitter1->addWidget(Navegador);
  Splitter1->addWidget(ppViewer1);
  // Extra width goes to the page alone when the window grows; the navigator keeps its own.
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  // The 1000 is a proportion rather than a real width: the splitter fits both sizes to the room it
  // has.
  Splitter1->setSizes({report::PageNavigator::kThumbnailWidth + 60, 1000});
  column->addWidget(Splitter1, 1);
  column->addWidget(Panel1);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  auto addItem = [this](const char* name, const char* caption, const QKeySequence& shortcut) {
    QAction* action = PopupMenu1->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(shortcut);
    addAction(action);  // shortcuts work anywhere in the window
    return action;
  };
  Imprime1 = addItem("Imprime1", "Imprime", QKeySequence(Qt::CTRL | Qt::Key_P));
  PopupMenu1->addSeparator();
  Irparapgina1 = addItem("Irparapgina1", "Ir para página ...", QKeySequence(Qt::CTRL | Qt::Key_G));
  Zoom1 = addItem("Zoom1", "Zoom", QKeySequence(Qt::CTRL | Qt::Key_Z));
  PopupMenu1->addSeparator();
  Sair1 = addItem("Sair1", "Sair", QKeySequence(Qt::Key_Escape));
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(mapToGlobal(at)); });

  // The handlers take no arguments, so what a signal carries, such as the index from activated, is
  // dropped and they read the widgets instead.
  auto bind = [this](auto* object, auto signal, void (TF_Preview::*handler)()) {
    connect(object, signal, this, ui::guarded(this, [this, handler] { (this->*handler)(); }));
  };
  // No guard is needed on these bindings, since TSpeedButton already runs OnClick through ui::run.
  B_Sair->OnClick = [this](QObject*) { B_SairClick(); };
  B_Imprime->OnClick = [this](QObject*) { B_ImprimeClick(); };
  SpeedButton3->OnClick = [this](QObject*) { SpeedButton3Click(); };
  SpeedButton4->OnClick = [this](QObject*) { SpeedButton4Click(); };
  SpeedButton5->OnClick = [this](QObject*) { SpeedButton5Click(); };
  SpeedButton6->OnClick = [this](QObject*) { SpeedButton6Click(); };
  SpeedButton7->OnClick = [this](QObject*) { Localiza(false); };
  SpeedButton8->OnClick = [this](QObject*) { Localiza(true); };
  connect(EditLocalizar, &QLineEdit::returnPressed, this,
          ui::guarded(this, [this] { Localiza(true); }));
  // Localiza ignores an empty text, so emptying the field has to clear the previous find here.
  connect(EditLocalizar, &QLineEdit::textChanged, this, [this](const QString& texto) {
    if (texto.isEmpty()) ppViewer1->clearFind();
  });
  auto* localizar = new QAction(this);
  localizar->setShortcut(QKeySequence::Find);
  addAction(localizar);
  connect(localizar, &QAction::triggered, this, [this] {
    EditLocalizar->setFocus();
    EditLocalizar->selectAll();
  });
  // Going through the button's click means that a disabled button also stops its menu item and
  // shortcut.
  connect(Imprime1, &QAction::triggered, this, [this] { B_Imprime->click(); });
  connect(Irparapgina1, &QAction::triggered, this, [this] { NumEdit1->setFocus(); });
  connect(Zoom1, &QAction::triggered, this, [this] { AdrockComboBox1->setFocus(); });
  connect(Sair1, &QAction::triggered, this, [this] { B_Sair->click(); });
  // An open drop-down takes Esc first: it closes, the window stays.
  AdrockComboBox1->view()->installEventFilter(this);
  bind(NumEdit1, &TNumEdit::entered, &TF_Preview::NumEdit1Enter);
  bind(NumEdit1, &TNumEdit::exited, &TF_Preview::NumEdit1Exit);
  // Connected apart from bind because this handler needs the key and the modifiers.
  connect(NumEdit1, &TNumEdit::keyDown, this, [this](int key, Qt::KeyboardModifiers shift) {
    ui::run(this, [&] { NumEdit1KeyDown(key, shift); });
  });
  bind(ppViewer1, &report::Viewer::pageChanged, &TF_Preview::ppViewer1PageChange);
  bind(ppViewer1, &report::Viewer::statusChanged, &TF_Preview::ppViewer1StatusChange);
  // The activated signal comes only from a choice by the user, also when the same item is picked
  // again, so selecting an item in code does not change the zoom.
  bind(AdrockComboBox1, &QComboBox::activated, &TF_Preview::AdrockComboBox1Change);

  setTabOrder(NumEdit1, AdrockComboBox1);
  resize(800, 600);
}

TF_Preview::~TF_Preview() = default;

// The toolkit offers a key as a shortcut override before it tries shortcuts, and an accepted one
// arrives as an ordinary key press. The type is tested first because the cast to a key event
// depends on it. The event is still passed on, so the drop-down can close.
bool TF_Preview::eventFilter(QObject* watched, QEvent* event) {
  // Esc in the zoom list's open drop-down: claiming the key keeps the
  // window's Esc shortcut from running once the drop-down has closed on it.
  if (event->type() == QEvent::ShortcutOverride && QApplication::activePopupWidget() &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
    event->accept();
  return QDialog::eventFilter(watched, event);
}

// The viewer gets a pointer to the report, so the report must live at least until exec returns,
// which is when the window closes. The window opens maximised; the 800 by 600 set in the
// constructor is the size it returns to when restored.
void TF_Preview::Execute(report::Report& report) {
  ppViewer1->setReport(&report);
  setWindowState(windowState() | Qt::WindowMaximized);
  exec();
}

void TF_Preview::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Restoring a minimised window is no showing: zoom and pages stay.
  if (event->spontaneous()) return;
  if (!linked_) linkTranslation(this);
  linked_ = true;
  // Must run before the focus call below. In the reverse order it would clear Executed after the
  // rendering had been requested, and the next entry into the page field would render again.
  ui::run(this, [this] { FormShow(); });
  // The page field is the first control: it takes the focus as the window
  // opens, which renders the report.
  if (!NumEdit1->hasFocus()) NumEdit1->setFocus(Qt::ActiveWindowFocusReason);
}

void TF_Preview::FormShow() {
  Executed = false;
  // Holds back the list's signals until the end of this method.
  const QSignalBlocker quiet(AdrockComboBox1);
  AdrockComboBox1->setCurrentIndex(0);
}

void TF_Preview::NumEdit1Enter() {
  // Later entries into the field, for example by Ctrl+G, stop here and only move the focus.
  if (Executed) return;
  // Set first: the viewer lets window events through while it renders, and a
  // focus change meanwhile must not start a second rendering.
  Executed = true;
  // Rendered once the focus change is over, not inside it.
  QMetaObject::invokeMethod(
      this, [this] { ui::run(this, [this] { ppViewer1->render(); }); }, Qt::QueuedConnection);
}

// Runs when the page field loses the focus and also on Enter. The page buttons do not take the
// focus, so clicking one moves on from the page shown, not from a number still being typed. The
// field holds a double, and rounding rather than truncating turns 2.9999 into page 3.
void TF_Preview::NumEdit1Exit() {
  const int page = static_cast<int>(std::lround(NumEdit1->Value()));
  ppViewer1->gotoPage(page);
}

// Writes the viewer's page back into the field, so that leaving the field later asks for the page
// already shown.
void TF_Preview::ppViewer1PageChange() {
  NumEdit1->setValue(ppViewer1->absolutePageNo());
}

void TF_Preview::ppViewer1StatusChange() {
  L_Status->setText(ppViewer1->statusText());
}

void TF_Preview::AdrockComboBox1Change() {
  const int setting = AdrockComboBox1->currentData().toInt();
  // The two special settings are tested first, because 0 and -1 would otherwise be passed on as
  // percentages. An item such as "75%" falls through with 75.
  if (setting == kPageWidth)
    ppViewer1->setZoomSetting(report::Viewer::ZoomSetting::PageWidth);
  else if (setting == kWholePage)
    ppViewer1->setZoomSetting(report::Viewer::ZoomSetting::WholePage);
  else
    ppViewer1->setZoomPercentage(setting);
  // Back to the page field, where the scrolling keys work.
  NumEdit1->setFocus();
}

void TF_Preview::NumEdit1KeyDown(int key, Qt::KeyboardModifiers shift) {
  report::Viewer& viewer = *ppViewer1;
  const int step = viewer.scrollIncrement(Qt::Vertical);
  const int vertical = viewer.scrollPosition(Qt::Vertical);
  // The scroll position at which the page's lower edge is in view: a range of 1500 in a client
  // height of 600 gives 900. A page that fits entirely gives 0 or less, so both paging keys then
  // turn the page at once.
  const int bottom = viewer.scrollRange(Qt::Vertical) - viewer.clientHeight();
  // The keypad flag is masked out, so Ctrl+End on the numeric keypad counts as well, while
  // Ctrl+Shift+End does not.
  const bool onlyCtrl = (shift & ~Qt::KeypadModifier) == Qt::ControlModifier;
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      NumEdit1Exit();
      break;
    case Qt::Key_PageUp:
      // Scrolls up by ten steps until the top is reached, and only then turns back a page, landing
      // at its lower edge so that reading upwards continues.
      if (vertical != 0) {
        viewer.setScrollPosition(Qt::Vertical, vertical - 10 * step);
      } else {
        viewer.priorPage();
        // The range is read again because the page has changed; bottom was worked out for the page
        // just left.
        viewer.setScrollPosition(Qt::Vertical,
                                 viewer.scrollRange(Qt::Vertical) - viewer.clientHeight());
      }
      break;
    case Qt::Key_PageDown:
      // With a step of 20 and a bottom of 900, position 300 goes to 500, and position 900 turns to
      // the top of the next page.
      if (vertical < bottom) {
        viewer.setScrollPosition(Qt::Vertical, vertical + 10 * step);
      } else {
        viewer.nextPage();
        viewer.setScrollPosition(Qt::Vertical, 0);
      }
      break;
    case Qt::Key_End:
      // With Ctrl the key goes to the last page of the report, otherwise to the end of the current
      // page. Home mirrors this.
      if (onlyCtrl)
        viewer.lastPage();
      else
        viewer.setScrollPosition(Qt::Vertical, bottom);
      break;
    case Qt::Key_Home:
      if (onlyCtrl)
        viewer.firstPage();
      else
        viewer.setScrollPosition(Qt::Vertical, 0);
      break;
    case Qt::Key_Left:
      viewer.setScrollPosition(Qt::Horizontal, viewer.scrollPosition(Qt::Horizontal) -
                                                   viewer.scrollIncrement(Qt::Horizontal));
      break;
    case Qt::Key_Right:
      viewer.setScrollPosition(Qt::Horizontal, viewer.scrollPosition(Qt::Horizontal) +
                                                   viewer.scrollIncrement(Qt::Horizontal));
      break;
    case Qt::Key_Up:
      viewer.setScrollPosition(Qt::Vertical, vertical - step);
      break;
    case Qt::Key_Down:
      viewer.setScrollPosition(Qt::Vertical, vertical + step);
      break;
    default:
      break;
  }
}

void TF_Preview::B_ImprimeClick() {
  ppViewer1->print();
}
// Closing ends the modal loop in Execute, and the window is then released by the method that
// created it.
void TF_Preview::B_SairClick() {
  close();
}
void TF_Preview::SpeedButton3Click() {
  ppViewer1->firstPage();
}
void TF_Preview::SpeedButton4Click() {
  ppViewer1->priorPage();
}
void TF_Preview::SpeedButton5Click() {
  ppViewer1->nextPage();
}
void TF_Preview::SpeedButton6Click() {
  ppViewer1->lastPage();
}

// Enter in the field and SpeedButton8 search forwards, SpeedButton7 backwards. A search without a
// match only beeps.
void TF_Preview::Localiza(bool proximo) {
  if (EditLocalizar->text().isEmpty()) return;
  if (!ppViewer1->findText(EditLocalizar->text(), proximo)) ui::beep();
}

// Blocks until the preview is closed, so the caller's report has to last only for this call. The
// releasing pointer is set up before Execute, which is what makes it work when an exception leaves
// that call.
void TF_Print_Form5::Preview(QObject*, report::Report& report) {
  auto* window = new TF_Preview();
  F_Preview = window;
  if (ui::Application* app = ui::Application::instance()) app->adopt(window);
  // Released once its pending events are handled, also when showing fails.
  const std::unique_ptr<TF_Preview, void (*)(TF_Preview*)> release(
      window, [](TF_Preview* w) { w->deleteLater(); });
  window->Execute(report);
}
