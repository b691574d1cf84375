/*
 * Turns the fixed root window into a resizable one that closes by button, menu or Esc. The three
 * ways meet in B_Sair's click, so a handler bound there serves them all.
 */
#include "framework/C_Form5.h"

#include <QApplication>
#include <QKeyEvent>

#include "ui/application.h"

TF_Single_Form5::TF_Single_Form5(QWidget* parent) : TF_Global_Form5(parent) {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  // The root constructor fixed the size; both limits must be lifted for the window to be
  // resizable.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  resize(398, 210);
  setBlackText();

  B_Sair = toolbar_.addButton("B_Sair", QStringLiteral("&Sair"), QStringLiteral("Fechar a tela"),
                              glyph(Glyph::Close));
  B_Sair->OnClick = [this](QObject* sender) { B_SairClick(sender); };

  PopupMenu3 = new QMenu(this);
  PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
  Sair1 = PopupMenu3->addAction(QStringLiteral("&Sair"));
  Sair1->setObjectName(QStringLiteral("Sair1"));
  Sair1->setShortcut(Qt::Key_Escape);
  addAction(Sair1);  // the shortcut works anywhere in the window
  connect(Sair1, &QAction::triggered, this, ui::guarded(this, [this] { Sair1Click(Sair1); }));
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu3->popup(mapToGlobal(at)); });

  // The lambda calls the virtual FormKeyPress(), so a descendant's override sees the keys too.
  previewKeys(this, [this](QObject*, QKeyEvent* key) { return FormKeyPress(key); });
}

TF_Single_Form5::~TF_Single_Form5() = default;

void TF_Single_Form5::B_SairClick(QObject*) {
  close();
}

void TF_Single_Form5::Sair1Click(QObject*) {
  // Clicks the button instead of calling close(), so Esc also passes through whatever a descendant
  // put on B_Sair.
  B_Sair->click();
}

void TF_Single_Form5::FormCreate(QObject*) {
  QApplication::processEvents();
}

bool TF_Single_Form5::FormKeyPress(QKeyEvent* event) {
  // The exemption is asked at each key, so a descendant's answer may change while the window is
  // open.
  return applyEnterRule(event, gridCellsExemptFromEnter(), [this] { focusNextPrevChild(true); });
}
