/*
 * Feeds an open query's visible records to Qt views. The model keeps just the row and column
 * counts, which refresh() takes from the query; cell values and headers are read from the query's
 * result set whenever a view asks, so cached edits need no copying here. The query's change
 * listener calls refresh() on a reset and ignores plain cursor moves.
 */
#include "db/query_model.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include "db/result_set.h"

namespace db {

QVariant toVariant(const Value& v) {
  switch (v.type()) {
    case Value::Type::Null:
      return {};
    case Value::Type::Integer:
    case Value::Type::Float:
      return v.toFloat();
    case Value::Type::Text:
      return QString::fromStdString(v.textRaw());
    case Value::Type::DateTime: {
      const DateTime& d = v.dateTimeRaw();
      QDate date(d.year, d.month, d.day);
      if (!d.hasTime()) return date;
      return QDateTime(date, QTime(d.hour, d.minute, d.second));
    }
    case Value::Type::Blob:
      return QByteArray::fromStdString(v.blobRaw().bytes);
  }
  return {};
}

QueryModel::QueryModel(Query& query, QObject* parent) : QAbstractTableModel(parent), q_(query) {
  refresh();
  q_.setChangeListener([this](bool reset) {
    if (reset) refresh();
  });
}

QueryModel::~QueryModel() {
  // The listener captures this model's address, and the query outlives the model, so it must be
  // dropped here or the next reset would call into a destroyed object.
  q_.setChangeListener({});
}

void QueryModel::refresh() {
  beginResetModel();
  rows_ = static_cast<int>(q_.recordCount());
  cols_ = q_.fieldCount();
  endResetModel();
}

int QueryModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int QueryModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : cols_;
}

QVariant QueryModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  const ResultSet* rs = q_.resultSet();
  // Model rows count visible records, so the filter's mapping gives the real result set row, or -1
  // when there is none.
  std::ptrdiff_t row = q_.visibleRow(index.row());
  if (!rs || row < 0 || index.column() >= rs->columnCount()) return {};
  return toVariant(rs->value(static_cast<std::size_t>(row), index.column()));
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section + 1;
  const ResultSet* rs = q_.resultSet();
  if (!rs || section >= rs->columnCount()) return {};
  return QString::fromStdString(rs->column(section).name);
}

}  // namespace db
