// The lookup dialog whose caller prepares the statement itself, with a text
// parameter named WordSearch compared with LIKE, and gets every column of the
// chosen row back.
#pragma once

#include <QVariantList>

#include "lookup/C_PesquisaGlobal5.h"

class TF_PesquisaGlobal : public TF_PesquisaGlobal5 {
  Q_OBJECT
 public:
  explicit TF_PesquisaGlobal(QWidget* parent = nullptr);

  // Set by the caller before Open: the 1-based column returned, and whether
  // the search panel is shown (the caller's statement then has :WordSearch).
  int ResultField = 1;
  bool WordSearch = false;

  // Shows the rows of the caller's statement in Query. Returns the value of
  // column ResultField of the chosen row, or an invalid QVariant on cancel;
  // on OK, Results holds every column of that row in column order.
  QVariant Open();
  QVariantList Results;
  // The 1-based entry of Results (invalid when there is none).
  QVariant GetResults(int numero) const;

  QRadioButton* RadioConteudo;
  QRadioButton* RadioIniciado;
  QRadioButton* RadioFinalizado;

  void B_LocalizaClick(QObject* sender) override;
  void DBGrid1TitleClick(int column) override;
  void FormShow(QObject* sender) override;

 private:
  void defineParametro();
};

// Sorts a query's rows by one of its columns by rewriting its statement: the
// condition is kept, the order replaced by the column ascending, or
// descending when it was already ascending by it. Bound values are kept.
// When the new statement fails, "Erro no filtro!" is shown, the old one runs
// again and the request ends silently.
void OrdenaPorTitulo(db::Query& query, int coluna);
