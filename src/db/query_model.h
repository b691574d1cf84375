#pragma once

#include <QAbstractTableModel>

#include "db/query.h"

namespace db {

// A read-only table model over an open Query for QTableView: one row per
// record that the query's filter lets through, one column per field, headed
// by the field names. The query is not owned and must outlive the model;
// reopening, closing or filtering the query resets the model. Values are
// given as QVariant: double, QString, QDateTime (QDate when the time is
// midnight), QByteArray, or an invalid QVariant for null. Cached edits show.
class QueryModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit QueryModel(Query& query, QObject* parent = nullptr);
  ~QueryModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  Query& query() const { return q_; }
  // Row of the result set behind a model row (for bookmarks), or -1.
  std::ptrdiff_t sourceRow(int row) const { return q_.visibleRow(row); }
  // Call after the query's shape changed by other means.
  void refresh();

 private:
  Query& q_;
  int rows_ = 0;
  int cols_ = 0;
};

QVariant toVariant(const Value& v);

}  // namespace db
