/*
 * Reads a translation file into one hash per language section and answers look-ups from the
 * selected one. load() hands the file's text to parse(), which fills languages_ and sections_ in
 * step, so one index serves both; selectLanguage() must come after it, since parsing clears the
 * selection. The free functions reach a shared instance through a plain pointer that is not owned
 * here and may be null.
 */
#include "ui/localizer.h"

#include <QFile>

#include <stdexcept>

#include "ui/escapes.h"

namespace ui {

namespace {

Localizer* theLocalizer = nullptr;

std::runtime_error malformed(const QString& origin, qsizetype line, const char* what) {
  return std::runtime_error(origin.toStdString() + ", line " + std::to_string(line) + ": " + what);
}

// Splits "key=value" at the first unescaped '=' and resolves escapes.
bool splitEntry(const QString& line, QString& key, QString& value) {
  // A backslash takes the next character with it: in a\=b=c the scan visits 0, 1, 3 and 4 and
  // splits at 4. A line ending in a backslash steps past the end, hence the >= below.
  qsizetype eq = 0;
  while (eq < line.size() && line[eq] != u'=') eq += line[eq] == u'\\' ? 2 : 1;
  if (eq >= line.size()) return false;
  key = unescapeText(QStringView(line).left(eq)).trimmed();
  value = unescapeText(QStringView(line).mid(eq + 1)).trimmed();
  return !key.isEmpty();
}

}  // namespace

void Localizer::load(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("Cannot read " + path.toStdString() + ": " +
                             file.errorString().toStdString());
  parse(QString::fromUtf8(file.readAll()), path);
}

void Localizer::parse(const QString& text, const QString& origin) {
  languages_.clear();
  sections_.clear();
  // Nothing is selected until selectLanguage() runs again, so after a parse that throws halfway
  // text() returns its keys unchanged.
  selected_ = -1;
  const QStringList lines = text.split(u'\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QString line = lines[i].trimmed();
    if (i == 0 && line.startsWith(QChar(0xFEFF))) line.remove(0, 1);
    if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
    if (line.startsWith(u'[')) {
      if (!line.endsWith(u']') || line.size() < 3)
        throw malformed(origin, i + 1, "a section name must be written [name]");
      languages_.append(line.mid(1, line.size() - 2).trimmed());
      sections_.emplaceBack();
      continue;
    }
    QString key, value;
    if (!splitEntry(line, key, value)) throw malformed(origin, i + 1, "expected text=translation");
    if (sections_.isEmpty()) throw malformed(origin, i + 1, "text before the first [language]");
    // A key repeated within a section keeps its last translation.
    sections_.back().insert(key, value);
  }
}

void Localizer::selectLanguage(int index) {
  if (index < 0 || index >= sections_.size())
    throw std::runtime_error("The localizer file defines no language number " +
                             std::to_string(index));
  selected_ = index;
}

QString Localizer::text(const QString& key) const {
  if (!active_ || selected_ < 0) return key;
  return sections_[selected_].value(key, key);
}

Localizer* localizer() {
  return theLocalizer;
}
void setLocalizer(Localizer* localizer) {
  theLocalizer = localizer;
}

QString localized(const QString& key) {
  return theLocalizer ? theLocalizer->text(key) : key;
}

}  // namespace ui
