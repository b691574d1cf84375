#pragma once
// The pieces every window of the module shares: the flat toolbar button with
// its click binding, the white toolbar panel at the top of a window, the
// Enter key rule and the one way event handlers are run.

#include <QDialog>
#include <QFrame>
#include <QPointer>
#include <QToolButton>

#include <functional>
#include <memory>
#include <utility>

class QHBoxLayout;
class QKeyEvent;

// Flat toolbar button, navy bold caption under its glyph. OnClick is its
// binding (the window sets it, as a form's layout would); a click runs it
// through the module's one place for event handlers, with the button as sender.
class TSpeedButton : public QToolButton {
  Q_OBJECT
 public:
  using ClickHandler = std::function<void(QObject* sender)>;

  explicit TSpeedButton(QWidget* parent = nullptr);
  ClickHandler OnClick;

 protected:
  // Glyph over caption packed into the button's height, so that a caption's
  // descenders are not cut off by the style's margins.
  void paintEvent(QPaintEvent* event) override;
};

// The white band at the top of a window: a 5-pixel strip, the toolbar row and
// a bottom line. Buttons are added left to right; hidden ones take no room.
class ToolBarPanel {
 public:
  explicit ToolBarPanel(QWidget* window);

  TSpeedButton* addButton(const char* name, const QString& caption, const QString& hint,
                          const QIcon& glyph, QSize size = {65, 26});
  QWidget* addDivider(const char* name, int width = 8);

  QFrame* Panel_ToolBar;
  QFrame* Panel_TopToolBar;
  QWidget* ToolBar1;
  QFrame* Bevel_Panel;
  QFrame* Panel_Separator_1 = nullptr;

 private:
  QHBoxLayout* row_;
};

// Glyphs of the toolbar buttons, by the button's purpose.
enum class Glyph {
  Close,
  Find,
  Details,
  Print,
  Chart,
  Preview,
  Export,
  Mail,
  First,
  Prior,
  Next,
  Last
};
QIcon glyph(Glyph which);

// Marks a grid as one of the control library's grids (not a data grid): the
// Enter rule treats it as a cell area, not as a row of fields to step through.
void markControlGrid(QWidget* grid);
bool isControlGrid(const QWidget* widget);

// What the Enter key does in the focused control of a window that sees every
// key first.
enum class EnterAction { PassOn, NextControl, NextGridColumn };
// gridCellsExempt: whether Enter in a cell editor inside a grid passes on
// (the plain windows) or moves to the next control (the report windows).
EnterAction enterActionFor(QWidget* focused, bool gridCellsExempt);
// Selects the next column of a grid, or its first after the last one.
void selectNextGridColumn(QWidget* grid);
// The Enter rule of a window that sees every key first: Enter in a field moves
// to the next control in tab order (focusNext) and is swallowed (true); in a
// grid it selects the next column and passes on; in a memo it passes on.
bool applyEnterRule(QKeyEvent* event, bool gridCellsExempt, const std::function<void()>& focusNext);
// Whether `event` is a key press reaching, for the first time, the focused
// control inside `window` (parents it propagates to are offered it again).
bool isKeyForFocusedControlOf(const QWidget* window, const QObject* watched, const QEvent* event);

// Links a window to the module's translation dispatcher, once all its
// widgets exist (call from its first show).
void linkTranslation(QWidget* window);
// Centres a top-level window on its screen.
void centreOnScreen(QWidget* window);
// Moves a window down and right until no other shown window of its class
// stands at the same place, so a second window of a report does not hide
// the first.
void cascadeFromTwins(QWidget* window);
// The module's window font: the free face and size nearest to "MS Sans Serif"
// 8 point that fits the windows' pixel places.
QFont windowFont();

// A window with the toolbar band: the common start of the root window and of
// the report window base. Fixed size until a descendant says otherwise;
// centred on the screen and linked to the translation dispatcher when first
// shown.
class ToolBarForm : public QDialog {
  Q_OBJECT
 public:
  explicit ToolBarForm(QWidget* parent = nullptr);

  QFrame* Panel_ToolBar;
  QFrame* Panel_TopToolBar;
  QWidget* ToolBar1;
  QFrame* Bevel_Panel;

 protected:
  void showEvent(QShowEvent* event) override;
  // Black text, as the windows of the chain below the root have.
  void setBlackText();
  ToolBarPanel toolbar_;

 private:
  bool shown_ = false;
};

// Creates a window in two phases: builds it completely, then points
// `reference` (its unit's module-wide reference) at it, then runs its
// creation step FormCreate, which lets waiting messages through: code they
// run reaches the window through the reference, and never a half-built one.
// When the creation step fails the window is destroyed and the reference
// cleared again.
template <class W, class Referencia, class... Args>
W* criaJanelaEm(Referencia& reference, Args&&... args) {
  std::unique_ptr<W> janela(new W(std::forward<Args>(args)...));
  reference = janela.get();
  try {
    janela->FormCreate(janela.get());
  } catch (...) {
    if (reference == janela.get()) reference = nullptr;
    throw;
  }
  return janela.release();
}
template <class W, class... Args>
W* criaJanela(W*& reference, Args&&... args) {
  return criaJanelaEm<W>(reference, std::forward<Args>(args)...);
}
template <class W, class... Args>
W* criaJanela(QPointer<W>& reference, Args&&... args) {
  return criaJanelaEm<W>(reference, std::forward<Args>(args)...);
}

// Key preview: a key for the focused control of `window` (the window itself
// or a control inside it) goes to `handler` first, which swallows it by
// answering true. One filter on the application serves every window; the
// window's destruction ends its preview.
void previewKeys(QWidget* window, std::function<bool(QObject* watched, QKeyEvent* key)> handler);
