/*
 * Builds the shared window furniture and decides what keys do in it. ToolBarForm makes a
 * ToolBarPanel inside itself, descendants add TSpeedButtons to it, and a click reaches the
 * button's OnClick through ui::run. For keys, one application-wide filter finds the focused
 * control's window and calls the handler that previewKeys stored for it; such a handler can use
 * applyEnterRule to move the focus or the grid column. First-show work runs in a fixed order:
 * centre, step away from twins, link the translation.
 */
#include "framework/ToolBar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/application.h"
#include "ui/language.h"

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent) {
  setAutoRaise(true);
  setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  setIconSize({12, 12});
  setFocusPolicy(Qt::NoFocus);  // speed buttons never take the focus
  // Only the weight is set, so the window's font still applies.
  QFont bold;
  bold.setBold(true);
  setFont(bold);
  // Navy while usable; a disabled button keeps the style's disabled text.
  QPalette navy = palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
    navy.setColor(group, QPalette::ButtonText, QColor(0, 0, 128));
  setPalette(navy);
  // OnClick is looked up at click time, so a window may assign or replace it after building the
  // button. While it is empty a click does nothing.
  connect(this, &QToolButton::clicked, this, [this] {
    if (OnClick) ui::run(this, [this] { OnClick(this); });
  });
}

// Only the caption-under-glyph style is painted by hand. A button switched to another style, such
// as the preview's icon-only page buttons, is left to the toolkit.
void TSpeedButton::paintEvent(QPaintEvent* event) {
  if (toolButtonStyle() != Qt::ToolButtonTextUnderIcon) {
    QToolButton::paintEvent(event);
    return;
  }
  QStylePainter painter(this);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  // The copy without text and icon makes the style draw just the button's frame and its hover or
  // pressed look. Leaving them in would paint the caption twice, at two different places.
  QStyleOptionToolButton panel = option;
  panel.text.clear();
  panel.icon = QIcon();
  painter.drawComplexControl(QStyle::CC_ToolButton, panel);

  const int iconHeight = iconSize().height();
  const int textHeight = fontMetrics().height();
  // Centres glyph and caption as one block. In a button 50 high with a 24-pixel glyph and a font
  // 13 high, top is (50 - 24 - 13) / 2 = 6. When both are taller than the button the result is
  // held at 0, so the glyph is not cut at the top.
  const int top = std::max(0, (height() - iconHeight - textHeight) / 2);
  const QPoint shift = isDown() ? QPoint(1, 1) : QPoint();
  icon().paint(&painter, QRect(QPoint(0, top) + shift, QSize(width(), iconHeight)), Qt::AlignCenter,
               isEnabled() ? QIcon::Normal : QIcon::Disabled);
  // One of the two flags must be given: without them the ampersand in a caption such as "&Sair"
  // would be drawn as a character.
  const int mnemonic = style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this)
                           ? Qt::TextShowMnemonic
                           : Qt::TextHideMnemonic;
  painter.drawItemText(QRect(QPoint(0, top + iconHeight) + shift, QSize(width(), textHeight)),
                       Qt::AlignHCenter | Qt::AlignTop | mnemonic, palette(), isEnabled(), text(),
                       QPalette::ButtonText);
}

namespace {

QFrame* whiteFrame(QWidget* parent, const char* name) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(QString::fromLatin1(name));
  // A plain child frame shows its parent's background; the white palette takes effect only with
  // this fill switched on.
  frame->setAutoFillBackground(true);
  QPalette white = frame->palette();
  white.setColor(QPalette::Window, Qt::white);
  frame->setPalette(white);
  return frame;
}

}  // namespace

// The members are initialised in the order the class declares them, and the other three take
// Panel_ToolBar as parent, so it must stay declared first.
ToolBarPanel::ToolBarPanel(QWidget* window)
    : Panel_ToolBar(whiteFrame(window, "Panel_ToolBar")),
      Panel_TopToolBar(whiteFrame(Panel_ToolBar, "Panel_TopToolBar")),
      ToolBar1(whiteFrame(Panel_ToolBar, "ToolBar1")),
      Bevel_Panel(new QFrame(Panel_ToolBar)) {
  // The band is exactly the sum of its rows, 5 + 29 + 3 = 37, with no margins or spacing between
  // them. Changing one height means changing this one too.
  Panel_ToolBar->setFixedHeight(37);
  Panel_TopToolBar->setFixedHeight(5);
  ToolBar1->setFixedHeight(29);
  Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
  Bevel_Panel->setFrameShape(QFrame::HLine);
  Bevel_Panel->setFrameShadow(QFrame::Sunken);
  Bevel_Panel->setFixedHeight(3);

  auto* column = new QVBoxLayout(Panel_ToolBar);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(Panel_TopToolBar);
  column->addWidget(ToolBar1);
  column->addWidget(Bevel_Panel);

  row_ = new QHBoxLayout(ToolBar1);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(0);
  // This stretch has to remain the last item of the row: it pushes the buttons to the left, and
  // addButton and addDivider count on it being there.
  row_->addStretch(1);

  // The band runs across the top of the window whatever its size.
  auto* top = qobject_cast<QVBoxLayout*>(window->layout());
  // A window without a vertical layout gets one here, with the band first and a stretch below it
  // that holds the band against the top edge.
  if (!top) {
    top = new QVBoxLayout(window);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->addWidget(Panel_ToolBar);
    top->addStretch(1);
  }
}

TSpeedButton* ToolBarPanel::addButton(const char* name, const QString& caption, const QString& hint,
                                      const QIcon& icon, QSize size) {
  auto* button = new TSpeedButton(ToolBar1);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(caption);
  button->setToolTip(hint);
  button->setIcon(icon);
  button->setFixedSize(size);
  // Inserts just before the closing stretch. The first button finds a count of 1 and goes to index
  // 0, the second finds 2 and goes to index 1, so call order is the order on screen.
  row_->insertWidget(row_->count() - 1, button);
  return button;
}

QWidget* ToolBarPanel::addDivider(const char* name, int width) {
  auto* divider = new QWidget(ToolBar1);
  divider->setObjectName(QString::fromLatin1(name));
  divider->setFixedWidth(width);
  row_->insertWidget(row_->count() - 1, divider);
  return divider;
}

QIcon glyph(Glyph which) {
  QStyle* style = QApplication::style();
  switch (which) {
    case Glyph::Close:
      return style->standardIcon(QStyle::SP_DialogCloseButton);
    case Glyph::Find:
      return style->standardIcon(QStyle::SP_FileDialogContentsView);
    case Glyph::Details:
      return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    case Glyph::Print:
      return QIcon::fromTheme(QStringLiteral("document-print"),
                              style->standardIcon(QStyle::SP_ComputerIcon));
    case Glyph::Chart:
      return style->standardIcon(QStyle::SP_FileDialogInfoView);
    case Glyph::Preview:
      return QIcon::fromTheme(QStringLiteral("document-print-preview"),
                              style->standardIcon(QStyle::SP_DesktopIcon));
    case Glyph::Export:
      return style->standardIcon(QStyle::SP_DialogSaveButton);
    case Glyph::Mail:
      return style->standardIcon(QStyle::SP_MessageBoxInformation);
    case Glyph::First:
      return style->standardIcon(QStyle::SP_MediaSkipBackward);
    case Glyph::Prior:
      return style->standardIcon(QStyle::SP_MediaSeekBackward);
    case Glyph::Next:
      return style->standardIcon(QStyle::SP_MediaSeekForward);
    case Glyph::Last:
      return style->standardIcon(QStyle::SP_MediaSkipForward);
  }
  // Reached only by a value outside the enumeration, since each enumerator returns above; the
  // caller then gets a null icon.
  return {};
}

void markControlGrid(QWidget* grid) {
  grid->setProperty("_controlGrid", true);
}

// A widget without the property yields an invalid variant, which reads as false: a grid counts as
// a data grid until it is marked.
bool isControlGrid(const QWidget* widget) {
  return widget->property("_controlGrid").toBool();
}

// The order of the tests matters. Memos come first, so one used as a cell editor still gets its
// Enter; then the grid itself; then the controls inside a grid. A line edit in a cell has the
// viewport as parent and the grid above that, so the walk upwards finds the grid. The walk ends at
// the window, so a grid beyond it has no say.
EnterAction enterActionFor(QWidget* focused, bool gridCellsExempt) {
  if (!focused) return EnterAction::PassOn;
  if (qobject_cast<QTextEdit*>(focused) || qobject_cast<QPlainTextEdit*>(focused))
    return EnterAction::PassOn;
  const EnterAction inCells = gridCellsExempt ? EnterAction::PassOn : EnterAction::NextControl;
  if (qobject_cast<QAbstractItemView*>(focused))
    return isControlGrid(focused) ? inCells : EnterAction::NextGridColumn;
  // A cell editor lives inside its grid's viewport.
  for (QWidget* up = focused->parentWidget(); up && !up->isWindow(); up = up->parentWidget())
    if (qobject_cast<QAbstractItemView*>(up)) return inCells;
  return EnterAction::NextControl;
}

void selectNextGridColumn(QWidget* grid) {
  auto* view = qobject_cast<QAbstractItemView*>(grid);
  if (!view || !view->model()) return;
  const QModelIndex current = view->currentIndex();
  if (!current.isValid()) return;
  const int columns = view->model()->columnCount(current.parent());
  // With four columns, column 1 goes to 2 and column 3 wraps to 0. The row does not change.
  const int next = current.column() < columns - 1 ? current.column() + 1 : 0;
  view->setCurrentIndex(view->model()->index(current.row(), next, current.parent()));
}

bool applyEnterRule(QKeyEvent* event, bool gridCellsExempt,
                    const std::function<void()>& focusNext) {
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
  QWidget* focused = QApplication::focusWidget();
  switch (enterActionFor(focused, gridCellsExempt)) {
    case EnterAction::NextControl:
      focusNext();
      return true;
    case EnterAction::NextGridColumn:
      // The column moves first and the answer is false, so the grid still receives the Enter.
      selectNextGridColumn(focused);
      return false;
    case EnterAction::PassOn:
      break;
  }
  return false;
}

namespace {

// The one application filter behind previewKeys: a key pressed in a
// previewing window reaches that window's handler before its control. It is
// on the application only while a window previews keys, and belongs to this
// code, not to the application: a host may unload the module before its
// application ends.
class KeyPreview : public QObject {
 public:
  using Handler = std::function<bool(QObject*, QKeyEvent*)>;
  static KeyPreview& instance() {
    static KeyPreview filter;
    return filter;
  }
  void add(QWidget* window, Handler handler) {
    // The clean-up is connected only on a window's first registration. A second call for the same
    // window merely replaces its handler, without a second connection.
    if (handlers_.find(window) == handlers_.end())
      connect(window, &QObject::destroyed, this, [this, window] {
        handlers_.erase(window);
        // The filter stays while another window still previews keys. A null app_ means the
        // application ended first and there is nothing to take it off.
        if (!handlers_.empty() || !app_) return;
        app_->removeEventFilter(this);
        app_ = nullptr;
      });
    handlers_[window] = std::move(handler);
    // Installs once per application. If an earlier application has ended, app_ is null and the
    // filter goes onto the new one.
    if (app_ != qApp) {
      app_ = qApp;
      app_->installEventFilter(this);
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // An application filter sees the same press again for each parent it propagates to; requiring
    // the focused widget offers it to the handler at the control alone. The test also proves that
    // watched is a widget, which the cast below relies on.
    if (event->type() != QEvent::KeyPress || watched != QApplication::focusWidget()) return false;
    const auto it = handlers_.find(static_cast<QWidget*>(watched)->window());
    if (it == handlers_.end()) return false;
    // A copy: the handler may close and destroy its window.
    const Handler handler = it->second;
    return handler(watched, static_cast<QKeyEvent*>(event));
  }

 private:
  std::unordered_map<QWidget*, Handler> handlers_;
  // Turns null by itself when the application is destroyed, which the checks in add depend on.
  QPointer<QCoreApplication> app_;
};

}  // namespace

void previewKeys(QWidget* window, std::function<bool(QObject* watched, QKeyEvent* key)> handler) {
  KeyPreview::instance().add(window, std::move(handler));
}

bool isKeyForFocusedControlOf(const QWidget* window, const QObject* watched, const QEvent* event) {
  if (event->type() != QEvent::KeyPress || watched != QApplication::focusWidget()) return false;
  auto* widget = static_cast<const QWidget*>(watched);
  // isAncestorOf holds only within one window, so a key typed in a dialog opened from this window
  // does not count as its own.
  return widget == window || window->isAncestorOf(widget);
}

void linkTranslation(QWidget* window) {
  if (ui::LanguageDispatcher* dispatcher = ui::languageDispatcher()) dispatcher->link(window);
}

void centreOnScreen(QWidget* window) {
  QScreen* screen = window->screen() ? window->screen() : QApplication::primaryScreen();
  if (!screen) return;
  QRect frame = window->frameGeometry();
  // Centres on the area that taskbars leave free. For an area of 1920 by 1040 at the origin and a
  // frame of 458 by 162, the centre is (959, 519) and the window goes to (731, 439).
  frame.moveCenter(screen->availableGeometry().center());
  window->move(frame.topLeft());
}

QFont windowFont() {
  // The windows' pixel places were drawn for "MS Sans Serif" 8 point, a
  // bitmap face 11 pixels high and narrower than the free faces at that size.
  // Liberation Sans at 10 pixels is the nearest that keeps every caption
  // inside its place; pixels, not points, so a screen's DPI cannot undo it.
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(10);
  return font;
}

ToolBarForm::ToolBarForm(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      toolbar_(this) {
  // These are copies of the panel's pointers, so descendants reach the same widgets without going
  // through toolbar_. The widgets belong to the window through their parents.
  Panel_ToolBar = toolbar_.Panel_ToolBar;
  Panel_TopToolBar = toolbar_.Panel_TopToolBar;
  ToolBar1 = toolbar_.ToolBar1;
  Bevel_Panel = toolbar_.Bevel_Panel;
  setFont(windowFont());
}

void ToolBarForm::setBlackText() {
  QPalette black = palette();
  black.setColor(QPalette::WindowText, Qt::black);
  black.setColor(QPalette::Text, Qt::black);
  setPalette(black);
}

// Linking waits for the first show because descendants add their controls after this class's
// constructor has run. Centring comes before cascading, which compares final positions. A window
// with a parent keeps the place it was given, and later shows move nothing.
void ToolBarForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!shown_) {
    if (!parentWidget()) {
      centreOnScreen(this);
      cascadeFromTwins(this);
    }
    linkTranslation(this);
  }
  shown_ = true;
}

void cascadeFromTwins(QWidget* window) {
  // Each step moves by about a title bar's height, as window managers cascade.
  constexpr int kStep = 24;
  const QList<QWidget*> windows = QApplication::topLevelWidgets();
  auto taken = [&](QPoint at) {
    return std::any_of(windows.begin(), windows.end(), [&](QWidget* other) {
      return other != window && other->isVisible() && other->metaObject() == window->metaObject() &&
             other->pos() == at;
    });
  };
  QPoint at = window->pos();
  // With twins at (731, 439) and (755, 463), a third window settles at (779, 487). The limit of
  // 100 steps ends the search even if each place is taken.
  for (int step = 0; step < 100 && taken(at); ++step) at += QPoint(kStep, kStep);
  window->move(at);
}
