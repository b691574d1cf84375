// Texts of the module's own controls (grid menus and footers, standard
// dialog buttons, filter boxes) from the optional file
// "traducaodevexpress.ini" in the host program's folder.
//
// Format (UTF-8):
//   ; a comment line (also "#")
//   [English]                 one section per language, in the file's order
//   Cancel=Cancel
//   [Portuguese (Brazil)]
//   Cancel=Cancelar
//   Group by box=Agrupar por
//
// Keys are the control texts as the module writes them (English); the value
// is the text to show. In keys and values "\n", "\t", "\=" and "\\" stand for
// a line break, a tab, an equals sign and a backslash; space around the
// first unescaped "=" is dropped. The module uses the file's second language
// section; a key the section lacks keeps its own text.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace ui {

class Localizer {
 public:
  // Reads a file of the format above; throws std::runtime_error naming the
  // file and line when it cannot be read or is malformed.
  void load(const QString& path);
  void parse(const QString& text, const QString& origin);

  QStringList languages() const { return languages_; }
  // Selects a language by its position in the file, counted from 0; throws
  // when the file has no such language.
  void selectLanguage(int index);
  void setActive(bool active) { active_ = active; }
  bool isActive() const { return active_; }

  // The text of `key` in the selected language while active; `key` otherwise.
  QString text(const QString& key) const;

 private:
  QStringList languages_;
  QList<QHash<QString, QString>> sections_;
  int selected_ = -1;
  bool active_ = false;
};

// The module's localizer (owned by the session data module); null when none.
Localizer* localizer();
void setLocalizer(Localizer* localizer);

// `key` through the module's localizer.
QString localized(const QString& key);

}  // namespace ui
