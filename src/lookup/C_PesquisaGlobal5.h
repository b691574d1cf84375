// The single-pick lookup dialogs: the user narrows and sorts the rows of a
// caller's statement and picks one; the dialog hands back one column of it.
//
// TF_PesquisaGlobal5 and TF_PesquisaGlobal2 are one implementation with a few
// settings (operator order, where the search button sits, ROWID handling, the
// one-row shortcut, size). The search value always reaches the database as a
// bound text parameter; a column name comes only from the result's own
// columns, written as a quoted identifier.
//
// One shared instance of each lookup dialog lives from module start to module
// exit (criaPesquisas / liberaPesquisas); the search text and the case mode
// stay from one use to the next.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QStringList>
#include <QTableView>
#include <QVariant>

#include <memory>
#include <string>

#include "db/query.h"
#include "db/query_model.h"
#include "framework/ToolBar.h"

namespace ui {
class Application;
}

enum pgStyle { pgSingle, pgWordSearch };

// Where the search controls and the grid of a lookup dialog differ.
struct VariantePesquisa {
  QStringList operadores;
  bool botaoNoPainel = false;     // "&Pesquisar" in the search panel, always enabled
  bool escondeRowid = true;       // ROWID neither offered nor shown
  bool escolheLinhaUnica = true;  // a one-row search result is chosen at once
  QSize cliente{540, 438};
  // The lines around the caller's statement.
  std::string cabeca = "SELECT * FROM (";
  std::string pe = ")";
};

class TF_PesquisaGlobal5 : public ToolBarForm {
  Q_OBJECT
 public:
  explicit TF_PesquisaGlobal5(QWidget* parent = nullptr);
  ~TF_PesquisaGlobal5() override;

  // Shows the rows of `SQL` modally. Returns the value of column `ResultField`
  // (1-based) of the chosen row, or an invalid QVariant when the user cancels.
  // `DefaultField` and `DefaultOperator` (1-based) preselect the search column
  // and operator; `OrderField`, when not empty, sorts by that column at start.
  QVariant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                pgStyle Style, const QString& OrderField = QString());

  // The comparison of a search condition for an operator and a value (the
  // value trimmed, the LIKE wildcards added): the SQL text with `parametro`
  // in the value's place, and the value to bind.
  struct Comparacao {
    std::string sql;
    std::string valor;
  };
  static Comparacao Predicado(const QString& operador, const QString& valor,
                              const std::string& parametro);
  // A column name as a double-quoted identifier, quotes doubled.
  static std::string nomeColuna(const QString& nome);
  // The letters a to z (only) in upper or lower case: accented letters stay.
  static QString caixaAscii(const QString& texto, bool alta);

  // The hourglass cursor for as long as it lives, also when a search fails.
  struct Ampulheta {
    Ampulheta();
    ~Ampulheta();
    Ampulheta(const Ampulheta&) = delete;
    Ampulheta& operator=(const Ampulheta&) = delete;
  };

  TSpeedButton* B_OK;
  TSpeedButton* B_Cancela;
  TSpeedButton* B_Localiza;  // in the toolbar; or "&Pesquisar" in the panel
  QWidget* Panel1;
  QComboBox* ComboBox1;
  QComboBox* ComboBox2;
  QLineEdit* Word_Search;
  QRadioButton* RadioMaiuscula;
  QRadioButton* RadioMinuscula;
  QRadioButton* RadioIdentico;
  QTableView* DBGrid1;
  QMenu* PopupMenu1;
  QAction* Pesquisar1;
  QAction* OK1;
  QAction* Cancela1;
  db::Query Query;

  void B_OKClick(QObject* sender);
  void B_CancelaClick(QObject* sender);
  virtual void B_LocalizaClick(QObject* sender);
  virtual void DBGrid1DblClick(QObject* sender);
  virtual void DBGrid1TitleClick(int column);
  void Localizar1Click(QObject* sender);
  virtual void FormShow(QObject* sender);
  void QueryAfterOpen();
  // Columns sized to their contents within the grid, the last stretched.
  virtual void ajustaColunas();

 protected:
  TF_PesquisaGlobal5(const VariantePesquisa& variante, QWidget* parent);
  void showEvent(QShowEvent* event) override;
  // F3 searches, Enter takes the row (in the search field: searches), Esc
  // cancels, before the focused control sees the key (previewKeys).
  bool teclaPrevia(QObject* watched, QKeyEvent* key);

  void abreQuery();
  // Hooks of the search: whether it may run, a fresh statement first, and a
  // line added after the condition.
  virtual bool podePesquisar() { return true; }
  virtual void reiniciaConsulta() {}
  virtual std::string condicaoExtra() const { return {}; }
  // Grid columns kept out of sight after every open.
  virtual bool escondeColuna(const QString& nome) const;
  const VariantePesquisa& variante() const { return variante_; }
  // The value of a column (0-based) of the grid's current row.
  db::Value valorAtual(int coluna);
  db::QueryModel* model_;

 private:
  int linhaDoMarcador(const char* marcador) const;

  VariantePesquisa variante_;
  int tag_ = 0;
};

// The same dialog without an order argument, its operators led by
// "Contendo", its search button in the panel, ROWID kept and no one-row
// shortcut.
class TF_PesquisaGlobal2 : public TF_PesquisaGlobal5 {
  Q_OBJECT
 public:
  explicit TF_PesquisaGlobal2(QWidget* parent = nullptr);
  QVariant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                pgStyle Style) {
    return TF_PesquisaGlobal5::Open(SQL, ResultField, DefaultField, DefaultOperator, Style);
  }
};

class TF_PesquisaGlobal;

// The shared instances (null before module start and after module exit).
extern TF_PesquisaGlobal* F_PesquisaGlobal;
extern TF_PesquisaGlobal2* F_PesquisaGlobal2;
extern TF_PesquisaGlobal5* F_PesquisaGlobal5;

// Module start and exit: creates and frees every shared lookup dialog, in
// the order TF_PesquisaGlobal, TF_PesquisaGlobal2, TF_PesquisaGlobal5,
// TF_PesquisaGlobal5Report; each reference is cleared before its dialog goes.
void criaPesquisas(ui::Application& application);
void liberaPesquisas();
