#pragma once
// The consultation window: search and sort over a grid.

#include <string>
#include <vector>

#include "framework/C_Form5.h"

class QPrintDialog;
class QTableView;

class TF_Consult_Form5 : public TF_Single_Form5 {
  Q_OBJECT
 public:
  explicit TF_Consult_Form5(QWidget* parent = nullptr);

  QWidget* ToolButton1;
  TSpeedButton* B_Localiza;
  TSpeedButton* b_detalhe;
  TSpeedButton* b_imprime;
  TSpeedButton* b_grafico;
  // The platform's print dialog, made on first use.
  QPrintDialog* PrintDialog1();

  // Takes the focus away from the focused control, so that its pending edit
  // is committed and its exit handler runs. Descendants call it first.
  virtual void B_LocalizaClick(QObject* sender);
  // Sorts the grid's rows by one of its columns, for a grid whose model is a
  // db::QueryModel; meant for the grid's title clicks.
  void CliqueTitulo(QTableView* grid, int column);

 private:
  QPrintDialog* printDialog_ = nullptr;
};

// Rewrites a statement's lines to sort by `fieldName`: everything from the
// last "/* Clausula ORDER BY */" marker on is replaced (a marker on the first
// line does not count; without one a "/* Clausula WHERE */" line is added),
// then the marker and "ORDER BY" with the name quoted, quotes doubled.
void ordenaPorCampo(std::vector<std::string>& lines, const std::string& fieldName);
