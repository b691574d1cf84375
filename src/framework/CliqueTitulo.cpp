#include <QApplication>
#include <QTableView>

#include "db/query_model.h"
#include "framework/C_Consult_Form5.h"

namespace {

// The busy cursor for as long as the scope lasts, also when it ends in an error.
struct BusyCursor {
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

void TF_Consult_Form5::CliqueTitulo(QTableView* grid, int column) {
  BusyCursor busy;
  auto* model = grid ? qobject_cast<db::QueryModel*>(grid->model()) : nullptr;
  if (!model) return;
  db::Query& query = model->query();
  const std::string fieldName = query.field(column).name();
  std::vector<std::string> lines = query.sql().lines();
  ordenaPorCampo(lines, fieldName);
  query.sql().assign(std::move(lines));
  query.open();
}
