// The module's error window: shows the database's user message for an error
// that escaped an event handler, and keeps the raw (technical) message for
// the clipboard. Its Translate is the module's exception hook once DBSync has
// installed it.
#pragma once

#include <QDialog>
#include <QString>

#include <exception>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;

class TF_Erro : public QDialog {
  Q_OBJECT

 public:
  explicit TF_Erro(QWidget* parent = nullptr);

  // The exception hook. Never throws. An error of the database's online
  // posting (its message holds "CTB_ONLINE") opens the inconsistency listing
  // instead of this window; any other error shows here, in the database's
  // user message, or raw when the database cannot give one.
  void Translate(QObject* sender, const std::exception& error) noexcept;

  void SpeedButton1Click();
  void Copiarinformaestcnicas1Click();

  // The text Copiarinformaestcnicas1Click puts on the clipboard.
  QString informacoesTecnicas() const;

  QLabel* Image1;
  QPushButton* SpeedButton1;
  QLabel* Image2;
  QPlainTextEdit* Memo1;
  QMenu* PopupMenu1;
  QAction* Copiarinformaestcnicas1;
  QAction* Fechar1;

 private:
  // The ordinary path: the database's user message in this window.
  void mostraErro(const QString& message);
  // A plain message box: what is left when the window itself fails.
  static void mostraSimples(const QString& message) noexcept;
  // The online posting's path: its inconsistencies recorded and listed.
  void listaInconsistencias();

  QString sMensagemTecnica;
};

// The module-wide instance (created at module start, destroyed by LibExit).
extern TF_Erro* F_Erro;
