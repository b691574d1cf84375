#pragma once
// The module's exports of a dataset's rows: the semicolon-separated file of a
// column list and the spreadsheet workbooks. No windows here: the report
// window base (C_Print_Form5) asks its questions and shows the outcome.
//
// A dataset is an open db::Query (rows in memory) or a db::Cursor (a large
// result read forward); DataSetRef takes either.

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "db/cursor.h"
#include "db/query.h"

// The current row's cells and the moves an export needs, over either kind of
// dataset.
class ExportRows {
 public:
  virtual ~ExportRows() = default;
  virtual int fieldCount() const = 0;
  virtual const std::string& fieldName(int c) const = 0;
  virtual db::FieldType fieldType(int c) const = 0;
  virtual void first() = 0;
  virtual void next() = 0;
  virtual bool eof() const = 0;
  virtual db::ResultSet::Tag tag(int c) const = 0;
  virtual double number(int c) const = 0;
  virtual db::DateTime dateTime(int c) const = 0;
  virtual std::string_view text(int c) const = 0;  // text and bytes
  // Every row is written and the file is about to be put in place: the last
  // moment to stop it (by throwing), however few rows there were.
  virtual void beforeSave() {}
};

class DataSetRef {
 public:
  DataSetRef() = default;
  DataSetRef(db::Query& query) : ref_(&query) {}     // NOLINT: either converts
  DataSetRef(db::Cursor& cursor) : ref_(&cursor) {}  // NOLINT
  bool empty() const { return std::holds_alternative<std::monostate>(ref_); }
  // Reads the dataset from its current row; db::Error when it is not open.
  std::unique_ptr<ExportRows> rows() const;

 private:
  std::variant<std::monostate, db::Query*, db::Cursor*> ref_;
};

// Every failure of the semicolon-separated export: "Erro ao Gerar Arquivo!",
// a carriage return and the cause.
class ExportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes the rows from the current one to the end as the semicolon-separated
// file of `columns` (a JSON array of {"campo", "descricao"}). The file takes
// its name only when complete. Throws ExportError.
void exportCsv(ExportRows& rows, const std::string& path, const QString& columns);

// Writes every row from the first as a workbook with one sheet "Relatório":
// the heading row, then one row per record with number, date-time or text
// cells by the field's type (nulls as 0 or empty text). `keep` chooses the
// fields by name (all when empty). The file takes its name only when
// complete. Throws std::runtime_error naming the cause.
void exportXlsx(ExportRows& rows, const std::string& path,
                const std::function<bool(const std::string& name)>& keep = {});

// The spreadsheet of the first `columns` fields (0: all) with widths from the
// texts, each cell a number when its text reads as one in the module's
// number format, else a date when it reads as one in the short date format,
// else text. Throws std::runtime_error.
void exportXlsxByText(ExportRows& rows, const std::string& path, int columns);

// The plain text of the current row's cell: numbers with the module's
// decimal separator and no grouping, dates in the short date format (with the
// time when not midnight), null as empty text.
void appendPlainText(const ExportRows& rows, int c, std::string& out);

// A path as the file system takes it.
std::string localPath(const QString& path);
