/*
 * Turns a dataset's rows into a semicolon-separated text file or an xlsx workbook. The exporters
 * see the rows through ExportRows, implemented here by one adapter for a query and one for a
 * cursor. Both outputs go through ExportFile, which writes to a temporary and gives it the
 * target's name on commit. A workbook is closed, read back and checked first, and beforeSave()
 * runs just before the commit, so an exception in any of those steps leaves the target name alone.
 * Cells must reach the workbook in ascending row order.
 */
#include "framework/Exportacao.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include "db/number_format.h"
#include "report/format.h"
#include "ui/application.h"
#include "util/output_file.h"

namespace {

// Reads each cell straight from the query's result set at the query's current row. It keeps a
// reference, so the query must outlive it and its position moves with the export.
class QueryRows : public ExportRows {
 public:
  explicit QueryRows(db::Query& q) : q_(q) {
    if (!q.active()) throw db::Error("Query is not open");
  }
  int fieldCount() const override { return q_.fieldCount(); }
  const std::string& fieldName(int c) const override { return q_.resultSet()->column(c).name; }
  db::FieldType fieldType(int c) const override { return q_.resultSet()->column(c).type; }
  void first() override { q_.first(); }
  void next() override { q_.next(); }
  bool eof() const override { return q_.eof(); }
  db::ResultSet::Tag tag(int c) const override {
    const std::ptrdiff_t r = q_.currentRow();
    // A negative row means there is no current one. Reporting it as null keeps callers that look
    // at the tag first away from number(), dateTime() and text(), which cast the row to an
    // unsigned index without a check.
    return r < 0 ? db::ResultSet::kNull : q_.resultSet()->tag(static_cast<std::size_t>(r), c);
  }
  double number(int c) const override {
    return q_.resultSet()->number(static_cast<std::size_t>(q_.currentRow()), c);
  }
  db::DateTime dateTime(int c) const override {
    return q_.resultSet()->dateTime(static_cast<std::size_t>(q_.currentRow()), c);
  }
  std::string_view text(int c) const override {
    return q_.resultSet()->bytes(static_cast<std::size_t>(q_.currentRow()), c);
  }

 private:
  db::Query& q_;
};

// Forwards to the cursor, which must outlive this object.
class CursorRows : public ExportRows {
 public:
  explicit CursorRows(db::Cursor& c) : c_(c) {
    if (!c.active()) throw db::Error("Cursor is not open");
  }
  int fieldCount() const override { return c_.fieldCount(); }
  const std::string& fieldName(int c) const override { return c_.fieldName(c); }
  db::FieldType fieldType(int c) const override { return c_.fieldType(c); }
  void first() override { c_.first(); }
  void next() override { c_.next(); }
  bool eof() const override { return c_.eof(); }
  db::ResultSet::Tag tag(int c) const override { return c_.tag(c); }
  double number(int c) const override { return c_.number(c); }
  db::DateTime dateTime(int c) const override { return c_.dateTime(c); }
  std::string_view text(int c) const override { return c_.text(c); }

 private:
  db::Cursor& c_;
};

report::DateTime reportDate(const db::DateTime& d) {
  return {d.year, d.month, d.day, d.hour, d.minute, d.second};
}

[[noreturn]] void xlsxFailed(lxw_error err) {
  throw std::runtime_error(std::string("Erro do gerador de planilhas: ") + lxw_strerror(err));
}

void check(lxw_error err) {
  if (err != LXW_NO_ERROR) xlsxFailed(err);
}

// Built byte by byte, so it needs neither alignment nor a little-endian machine: 50 4b 01 02 gives
// 0x02014b50. The top byte is widened to unsigned first, because shifting a value of 0x80 or more
// by 24 would overflow an int.
uint32_t le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t le16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// The writer keeps a large sheet in temporary files and does not notice when
// the system refuses their bytes (a full disk): it would zip a cut sheet and
// report success. So the saved sheet is read back once, streaming: it must
// hold every row written and end as a sheet ends.
void verifySheet(const std::string& path, long rowsWritten) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("Planilha gravada não pôde ser relida: " + path);
  // Closes the descriptor on every way out, including the many throws below.
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } closer{fd};
  auto bad = [] { return std::runtime_error("Planilha gravada incompleta (disco cheio?)"); };
  const off_t size = ::lseek(fd, 0, SEEK_END);
  // The zip end record is 22 bytes plus a comment of at most 65535, so it must begin within the
  // last 65557 bytes.
  const std::size_t tailSize = static_cast<std::size_t>(std::min<off_t>(size, 65557));
  std::vector<unsigned char> tail(tailSize);
  if (::pread(fd, tail.data(), tailSize, size - static_cast<off_t>(tailSize)) !=
      static_cast<ssize_t>(tailSize))
    throw bad();
  // The end of the central directory, then the sheet's entry in it.
  std::size_t eocd = std::string::npos;
  // Searches backwards from the last place a 22-byte record fits. The index is unsigned, so the
  // loop has to break at 0 before the decrement wraps it. A file under 22 bytes fails the
  // condition at once and is reported as incomplete.
  for (std::size_t i = tailSize >= 22 ? tailSize - 22 : 0; i + 22 <= tailSize; --i) {
    if (le32(&tail[i]) == 0x06054b50) {
      eocd = i;
      break;
    }
    if (i == 0) break;
  }
  if (eocd == std::string::npos) throw bad();
  const uint32_t dirSize = le32(&tail[eocd + 12]), dirOffset = le32(&tail[eocd + 16]);
  std::vector<unsigned char> dir(dirSize);
  if (::pread(fd, dir.data(), dirSize, dirOffset) != static_cast<ssize_t>(dirSize)) throw bad();
  const std::string_view sheetName = "xl/worksheets/sheet1.xml";
  uint32_t compressed = 0, expanded = 0, local = 0;
  bool found = false;
  // A directory entry is 46 fixed bytes followed by its name, extra field and comment. For the
  // 24-character sheet name with neither of the other two, the next entry is 70 bytes further on.
  for (std::size_t p = 0; p + 46 <= dir.size() && le32(&dir[p]) == 0x02014b50;) {
    const uint16_t n = le16(&dir[p + 28]), extra = le16(&dir[p + 30]), comment = le16(&dir[p + 32]);
    // The name must lie inside the buffer before a view is made over it.
    if (p + 46 + n > dir.size()) break;
    if (std::string_view(reinterpret_cast<const char*>(&dir[p + 46]), n) == sheetName) {
      if (le16(&dir[p + 10]) != Z_DEFLATED) throw bad();
      compressed = le32(&dir[p + 20]);
      expanded = le32(&dir[p + 24]);
      local = le32(&dir[p + 42]);
      found = true;
      break;
    }
    p += 46u + n + extra + comment;
  }
  if (!found) throw bad();
  unsigned char header[30];
  if (::pread(fd, header, 30, local) != 30 || le32(header) != 0x04034b50) throw bad();
  // The local header carries its own name and extra lengths, and the extra field may differ from
  // the directory's, so the start of the data is worked out from here. With a 24-byte name and no
  // extra field it is 54 bytes after the header's start.
  off_t in = static_cast<off_t>(local) + 30 + le16(header + 26) + le16(header + 28);
  z_stream z{};
  // Negative window bits select raw deflate data, as zip entries hold it, without the zlib header
  // and checksum.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw bad();
  struct End {
    z_stream& z;
    // The guard is declared after inflateInit2 has succeeded, so it ends only a stream that was
    // set up.
    ~End() { inflateEnd(&z); }
  } ender{z};
  std::vector<unsigned char> input(1 << 16), output(1 << 18);
  // Cell text cannot add to the count, because a "<" inside it is written escaped.
  const std::string_view rowTag = "<row ";
  // The last four bytes of the output so far, then the new output: a tag cut
  // between two pieces is found once, and never twice (it is five long).
  std::string piece;
  std::string last;  // the last bytes of the output, for the end tag
  long rows = 0;
  uint64_t total = 0;
  uint32_t left = compressed;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (z.avail_in == 0) {
      if (left == 0) throw bad();
      const auto n = static_cast<uint32_t>(std::min<std::size_t>(left, input.size()));
      if (::pread(fd, input.data(), n, in) != static_cast<ssize_t>(n)) throw bad();
      in += n;
      left -= n;
      z.next_in = input.data();
      z.avail_in = n;
    }
    z.next_out = output.data();
    z.avail_out = static_cast<uInt>(output.size());
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) throw bad();
    const std::size_t got = output.size() - z.avail_out;
    total += got;
    piece.append(reinterpret_cast<const char*>(output.data()), got);
    for (std::size_t at = piece.find(rowTag); at != std::string::npos;
         at = piece.find(rowTag, at + 1))
      ++rows;
    last.append(piece, piece.size() > 16 ? piece.size() - 16 : 0);
    last.erase(0, last.size() > 16 ? last.size() - 16 : 0);
    piece.erase(0, piece.size() > 4 ? piece.size() - 4 : 0);
  }
  const std::string_view end = "</worksheet>";
  // The size matches the directory even for a sheet that was cut before it was zipped. The row
  // count is what ties the file to the cells that were sent to the writer.
  if (total != expanded || rows != rowsWritten || last.size() < end.size() ||
      std::string_view(last).substr(last.size() - end.size()) != end)
    throw bad();
}

// An export's file, written aside and put in place when complete, with the
// module's wording for what the system refused.
class ExportFile {
 public:
  explicit ExportFile(const std::string& path) : path_(path) {
    try {
      // The file is an optional so that it can be opened here, inside the try, with path_ already
      // set for the message.
      file_.emplace(path);
    } catch (const util::OutputError& e) {
      throw failure("Não foi possível criar o arquivo", e);
    }
  }
  void write(std::string_view bytes) {
    try {
      file_->write(bytes);
    } catch (const util::OutputError& e) {
      throw failure("Não foi possível gravar o arquivo", e);
    }
  }
  // The temporary, for the spreadsheet writer, which opens files by name.
  const std::string& writePath() const { return file_->path(); }
  void commit() {
    try {
      file_->install();
    } catch (const util::OutputError& e) {
      throw failure("Não foi possível gravar o arquivo", e);
    }
  }

 private:
  // Names the target the user chose, not the temporary that was really being written.
  std::runtime_error failure(const char* what, const util::OutputError& e) const {
    return std::runtime_error(std::string(what) + " \"" + path_ + "\": " + e.reason());
  }
  std::string path_;
  std::optional<util::OutputFile> file_;
};

// A workbook in constant-memory mode, written to a temporary beside the
// target that takes the target's name once the workbook is complete.
class Workbook {
 public:
  explicit Workbook(const std::string& path) : file_(path) {
    lxw_workbook_options options{};
    // In this mode the writer flushes a row once a later one begins, which keeps memory flat but
    // means an earlier row cannot be written to again.
    options.constant_memory = LXW_TRUE;
    wb_ = workbook_new_opt(file_.writePath().c_str(), &options);
    if (!wb_) throw std::runtime_error("Erro do gerador de planilhas: memória insuficiente");
    sheet = workbook_add_worksheet(wb_, "Relatório");
    date = workbook_add_format(wb_);
    format_set_num_format(date, "dd/mm/yyyy");
    dateTime = workbook_add_format(wb_);
    format_set_num_format(dateTime, "dd/mm/yyyy hh:mm:ss");
    if (!sheet || !date || !dateTime) {
      // The destructor does not run when the constructor throws, so the workbook has to be freed
      // here.
      lxw_workbook_free(wb_);
      throw std::runtime_error("Erro do gerador de planilhas: memória insuficiente");
    }
  }
  ~Workbook() {
    // Still set only when save() was not reached; the workbook is then dropped without being
    // written out.
    if (wb_) lxw_workbook_free(wb_);
  }
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  void text(lxw_row_t r, lxw_col_t c, std::string_view s) {
    if (s.empty()) return;  // an empty text cell is no cell
    count(r);
    // The writer wants a zero-terminated string, which a view does not promise. The buffer is a
    // member so that its memory is reused from cell to cell. A text beyond the format's 32,767
    // characters comes back as an error, and check() ends the export.
    scratch_.assign(s);
    check(worksheet_write_string(sheet, r, c, scratch_.c_str(), nullptr));
  }
  void number(lxw_row_t r, lxw_col_t c, double v, lxw_format* format = nullptr) {
    count(r);
    check(worksheet_write_number(sheet, r, c, v, format));
  }
  void when(lxw_row_t r, lxw_col_t c, const db::DateTime& d) {
    count(r);
    lxw_datetime dt{d.year, d.month, d.day, d.hour, d.minute, static_cast<double>(d.second)};
    // The format follows the value, not the column, so one column can show some cells with a time
    // and others without.
    check(worksheet_write_datetime(sheet, r, c, &dt, d.hasTime() ? dateTime : date));
  }
  // The order matters: closing writes the temporary, verifySheet() needs it complete, and
  // beforeSave() may still throw to stop the export before the name is taken. The workbook cannot
  // be used afterwards.
  void save(ExportRows& rows) {
    lxw_workbook* wb = wb_;
    wb_ = nullptr;  // workbook_close frees it, whatever it returns
    check(workbook_close(wb));
    verifySheet(file_.writePath(), rows_);
    rows.beforeSave();
    file_.commit();
  }

  lxw_worksheet* sheet = nullptr;
  lxw_format* date = nullptr;
  lxw_format* dateTime = nullptr;

 private:
  ExportFile file_;
  // Counts a row when its number differs from that of the previous cell: cells in rows 0, 0, 1, 1
  // make 2. Returning to an earlier row would count it twice, and verifySheet() would then reject
  // the file.
  void count(lxw_row_t r) {
    if (r != lastRow_) ++rows_;
    lastRow_ = r;
  }
  lxw_workbook* wb_ = nullptr;
  std::string scratch_;
  // One past the last valid row index, so no real row equals it and row 0 is counted.
  lxw_row_t lastRow_ = LXW_ROW_MAX;
  long rows_ = 0;  // rows with a cell: the rows the sheet holds
};

// Counts the bytes that do not continue a UTF-8 character, so "ção" is 5 bytes but 3 characters.
// Used for column widths.
std::size_t characters(std::string_view utf8) {
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char ch) { return (ch & 0xC0) != 0x80; }));
}

}  // namespace

// The adapter refers to the dataset without owning it. Its constructor is what refuses a dataset
// that is not open.
std::unique_ptr<ExportRows> DataSetRef::rows() const {
  if (auto* q = std::get_if<db::Query*>(&ref_)) return std::make_unique<QueryRows>(**q);
  if (auto* c = std::get_if<db::Cursor*>(&ref_)) return std::make_unique<CursorRows>(**c);
  throw db::Error("No dataset to export");
}

std::string localPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

void appendPlainText(const ExportRows& rows, int c, std::string& out) {
  // Chosen by the kind of the value itself, not of its column. The text is added to what `out`
  // already holds, so callers clear it when they need the cell alone. Blob bytes are copied as
  // they are, and a null adds nothing.
  switch (rows.tag(c)) {
    case db::ResultSet::kFloat:
      out += report::plainNumber(rows.number(c));
      break;
    case db::ResultSet::kDateTime:
      out += report::plainText(reportDate(rows.dateTime(c)));
      break;
    case db::ResultSet::kText:
    case db::ResultSet::kBlob:
      out += rows.text(c);
      break;
    default:
      break;
  }
}

void exportCsv(ExportRows& rows, const std::string& path, const QString& columns) {
  try {
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(columns.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
      throw std::runtime_error("Lista de colunas inválida: " +
                               parseError.errorString().toStdString());
    if (!doc.isArray()) throw std::runtime_error("Lista de colunas inválida: não é uma lista");
    // Field indexes in the order of the JSON list, which sets the column order of the file
    // whatever the dataset's own order is.
    std::vector<int> cells;
    std::string line;
    for (const QJsonValue& element : doc.array()) {
      const QJsonObject o = element.toObject();
      // An element that is not an object converts to an empty one and so fails here as well.
      if (!o.value(QLatin1String("campo")).isString())
        throw std::runtime_error("Lista de colunas inválida: elemento sem \"campo\"");
      const std::string campo = o.value(QLatin1String("campo")).toString().toStdString();
      for (int c = 0; c < rows.fieldCount(); ++c) {
        // The match is exact, case included, and the first field of that name wins. A name the
        // dataset lacks is passed over without an error, leaving neither heading nor cells.
        if (rows.fieldName(c) != campo) continue;
        if (!o.value(QLatin1String("descricao")).isString())
          throw std::runtime_error("Lista de colunas inválida: \"" + campo +
                                   "\" sem \"descricao\"");
        cells.push_back(c);
        line += o.value(QLatin1String("descricao")).toString().toStdString();
        line += ';';
        break;
      }
    }
    // Created only after the column list has been accepted, so a bad list leaves nothing on disk.
    ExportFile file(path);
    // The UTF-8 byte order mark, which lets spreadsheet programs recognise the encoding; it must
    // be the first thing written.
    file.write("\xEF\xBB\xBF");
    line += "\r\n";
    file.write(line);
    for (; !rows.eof(); rows.next()) {
      line.clear();
      for (int c : cells) {
        // Semicolons are removed only from here on, the part this cell added, so the separators of
        // earlier cells stay. A text "A;B" goes out as "AB;".
        const std::size_t start = line.size();
        appendPlainText(rows, c, line);
        line.erase(std::remove(line.begin() + static_cast<std::ptrdiff_t>(start), line.end(), ';'),
                   line.end());
        line += ';';
      }
      line += "\r\n";
      file.write(line);
    }
    rows.beforeSave();
    file.commit();
  } catch (const std::exception& e) {
    // Exceptions from the dataset or from beforeSave() are turned into ExportError too, so the
    // caller sees the original message but not the original type.
    throw ExportError(std::string("Erro ao Gerar Arquivo!\r") + e.what());
  }
}

void exportXlsx(ExportRows& rows, const std::string& path,
                const std::function<bool(const std::string&)>& keep) {
  rows.first();
  // Sheet column i shows dataset field fields[i], so fields that are left out make no gaps.
  std::vector<int> fields;
  for (int c = 0; c < rows.fieldCount(); ++c)
    if (!keep || keep(rows.fieldName(c))) fields.push_back(c);
  Workbook book(path);
  for (std::size_t i = 0; i < fields.size(); ++i)
    book.text(0, static_cast<lxw_col_t>(i), rows.fieldName(fields[i]));
  std::string text;
  lxw_row_t r = 1;
  for (; !rows.eof(); rows.next(), ++r) {
    // Row 0 is the heading, which leaves room for 1,048,575 records. One more stops the export
    // with an error instead of cutting the sheet short.
    if (r >= LXW_ROW_MAX) xlsxFailed(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const int c = fields[i];
      const auto col = static_cast<lxw_col_t>(i);
      const db::ResultSet::Tag tag = rows.tag(c);
      // In this switch `continue` means the cell is done and moves to the next field, while
      // `break` falls to the text cell below it.
      switch (rows.fieldType(c)) {
        case db::FieldType::Float:
          if (tag == db::ResultSet::kFloat || tag == db::ResultSet::kNull) {
            book.number(r, col, tag == db::ResultSet::kNull ? 0 : rows.number(c));
            continue;
          }
          break;
        case db::FieldType::DateTime:
          if (tag == db::ResultSet::kDateTime) {
            book.when(r, col, rows.dateTime(c));
            continue;
          }
          if (tag == db::ResultSet::kNull) {
            book.number(r, col, 0, book.date);
            continue;
          }
          break;
        case db::FieldType::Blob:
          // What a large-object field shows as its display text.
          book.text(r, col, tag == db::ResultSet::kNull ? "(blob)" : "(BLOB)");
          continue;
        case db::FieldType::String:
          break;
      }
      // A text cell with the field's display text (also for a value whose
      // kind differs from its column's, which the database allows).
      text.clear();
      appendPlainText(rows, c, text);
      book.text(r, col, text);
    }
  }
  book.save(rows);
}

void exportXlsxByText(ExportRows& rows, const std::string& path, int columns) {
  // The range is checked before the workbook is created, so a wrong count makes no file.
  const int n = columns == 0 ? rows.fieldCount() : columns;
  if (n < 0 || n > rows.fieldCount())
    throw std::runtime_error("A consulta não tem " + std::to_string(n) + " campos");
  // Has to be the separator that appendPlainText() puts in numbers, or their text would not be
  // read back as numbers below.
  const char decimal = report::formatSettings().decimalSeparator;
  rows.first();
  Workbook book(path);
  std::vector<double> widths(static_cast<std::size_t>(n), 8.43);  // the sheet's default
  std::string text;
  lxw_row_t r = 1;
  // The heading is written in the first pass, so a dataset without rows gives a sheet without a
  // heading.
  for (; !rows.eof(); rows.next(), ++r) {
    if (r >= LXW_ROW_MAX) xlsxFailed(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
    // With the first row, the heading (rows go to the writer in order).
    for (int c = 0; r == 1 && c < n; ++c) {
      const std::string& name = rows.fieldName(c);
      double& width = widths[static_cast<std::size_t>(c)];
      if (width < static_cast<double>(characters(name)))
        width = static_cast<double>(characters(name) + 3);
      book.text(0, static_cast<lxw_col_t>(c), name);
    }
    for (int c = 0; c < n; ++c) {
      const auto col = static_cast<lxw_col_t>(c);
      // Widths only grow, with 3 spare characters for a heading and 5 for a value. A 10-character
      // heading sets 13; a 12-character value then changes nothing, and one of 14 raises it to 19.
      double& width = widths[static_cast<std::size_t>(c)];
      const db::ResultSet::Tag tag = rows.tag(c);
      text.clear();
      appendPlainText(rows, c, text);
      if (tag != db::ResultSet::kNull && width < static_cast<double>(characters(text)))
        width = static_cast<double>(characters(text) + 5);
      // The text decides before the kind does, so a text column holding "12,5" becomes the number
      // 12.5 when the decimal separator is a comma. A value that is already a number is written
      // from the dataset, not from its text, so no digits are lost on the way.
      if (auto v = db::parseOracleNumber(text, decimal)) {
        book.number(r, col, tag == db::ResultSet::kFloat ? rows.number(c) : *v);
        continue;
      }
      if (tag == db::ResultSet::kDateTime) {
        book.when(r, col, rows.dateTime(c));
        continue;
      }
      const QString q = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
      // Reached by values that are neither numbers nor dates by kind; a text that reads as a short
      // date becomes a real date cell.
      if (const QDate d = ui::parseShortDate(q); d.isValid()) {
        book.when(r, col, db::DateTime::date(d.year(), d.month(), d.day()));
        continue;
      }
      book.text(r, col, text);
    }
  }
  for (int c = 0; c < n; ++c)
    check(worksheet_set_column(book.sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                               widths[static_cast<std::size_t>(c)], nullptr));
  // The widths are final only after the last row, so they are set just before this call closes the
  // workbook.
  book.save(rows);
}
