#pragma once
// The preview window: shows a finished report page by page, with a page
// field, zoom list, text search, an outline and thumbnails, keyboard paging
// and printing.

#include <QDialog>
#include <QPointer>

#include "framework/NumEdit.h"
#include "framework/ToolBar.h"

class QComboBox;
class QLineEdit;
class QLabel;
class QMenu;
class QSplitter;

namespace report {
class PageNavigator;
class Report;
class Viewer;
}  // namespace report

class TF_Preview : public QDialog {
  Q_OBJECT
 public:
  explicit TF_Preview(QWidget* parent = nullptr);
  ~TF_Preview() override;

  // Attaches the report (its device already set to the screen) and shows the
  // window modally, maximised; returns when the user closes it.
  void Execute(report::Report& report);

  report::Viewer* ppViewer1;
  // Beside the page: the report's outline and the page thumbnails.
  QSplitter* Splitter1;
  report::PageNavigator* Navegador;
  QFrame* Panel1;
  QLabel* L_Status;
  QWidget* ToolBar1;
  TSpeedButton* B_Sair;
  TSpeedButton* B_Imprime;
  QWidget* ToolButton7;
  QFrame* Panel4;
  QFrame* Panel2;
  QLabel* Label2;
  TSpeedButton* SpeedButton3;
  TSpeedButton* SpeedButton4;
  TNumEdit* NumEdit1;
  TSpeedButton* SpeedButton5;
  TSpeedButton* SpeedButton6;
  QFrame* Panel3;
  QLabel* Label3;
  QComboBox* AdrockComboBox1;
  // Text search across the pages: the text, previous and next.
  QFrame* Panel5;
  QLabel* Label5;
  QLineEdit* EditLocalizar;
  TSpeedButton* SpeedButton7;
  TSpeedButton* SpeedButton8;
  QMenu* PopupMenu1;
  QAction* Imprime1;
  QAction* Irparapgina1;
  QAction* Zoom1;
  QAction* Sair1;

  void FormShow();
  void NumEdit1Enter();
  void NumEdit1Exit();
  void NumEdit1KeyDown(int key, Qt::KeyboardModifiers shift);
  void ppViewer1PageChange();
  void ppViewer1StatusChange();
  void AdrockComboBox1Change();
  void B_ImprimeClick();
  void B_SairClick();
  void SpeedButton3Click();
  void SpeedButton4Click();
  void SpeedButton5Click();
  void SpeedButton6Click();
  // Finds the search field's text after (next) or before the one found last.
  void Localiza(bool proximo);

  // Whether the report has been rendered since the window was shown.
  bool executed() const { return Executed; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Executed = false;
  bool linked_ = false;
};

// The preview window being shown, if any.
extern QPointer<TF_Preview> F_Preview;
