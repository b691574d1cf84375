// The translation dispatcher: the module's windows show Portuguese texts and
// switch to Spanish or English at once when the active language changes.
//
// Texts are keyed by their Portuguese original. Every module folder may hold
// a `translations.tsv` (UTF-8; header line "pt<TAB>es<TAB>en"; then one text
// per line, the three languages separated by tabs; "\n", "\t" and "\\" stand
// for a line break, a tab and a backslash) compiled in as the Qt resource
// `:/translations/<folder>.tsv`; the dispatcher loads them all when created.
//
// A linked window needs no code of its own: the dispatcher walks its widgets
// and translates window titles, labels, buttons, group boxes, actions and
// menus, tool tips (hints), combo box and list items, tab and header texts.
// It remembers each Portuguese original, so a text set by the program after
// linking is picked up as a new original at the next switch.
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace ui {

class LanguageDispatcher : public QObject {
  Q_OBJECT

 public:
  enum Language { Portuguese = 1, Spanish = 2, English = 3 };

  explicit LanguageDispatcher(QObject* parent = nullptr);

  // Takes every `:/translations/*.tsv` resource, read at the first use: a
  // library's resources may register after its load-time code has run.
  void loadResources() { resourcesPending_ = true; }
  // Adds the texts of one table in the format above; throws on a malformed
  // header.
  void loadTable(const QString& tsv, const QString& origin);

  int activeLanguage() const { return active_; }
  // 1 Portuguese, 2 Spanish, 3 English; any other number is ignored.
  void setActiveLanguage(int language);
  static QString languageName(int language);

  // The text in the active language; the original when no translation is
  // known.
  QString text(const QString& portuguese) const;

  // Links a window: it is translated now and at every later switch, until it
  // is destroyed.
  void link(QWidget* window);
  // Translates a linked window again (after it created widgets or texts).
  void retranslate(QWidget* window) const;

 signals:
  void languageChanged(int language);

 private:
  void ensureLoaded() const;
  void translateObject(QObject* object) const;
  QString translated(QObject* object, const char* slot, const QString& current) const;

  int active_ = Portuguese;
  mutable bool resourcesPending_ = false;
  mutable QHash<QString, QStringList> texts_;  // pt -> {es, en}
  QList<QPointer<QWidget>> windows_;
};

// The dispatcher of the running module (set by its owner); null when none.
// Qt's own texts follow its active language (Qt's translation files).
LanguageDispatcher* languageDispatcher();
void setLanguageDispatcher(LanguageDispatcher* dispatcher);

// `portuguese` in the active language of the module's dispatcher.
QString tr(const QString& portuguese);

// `text` with the system's error texts that it quotes ("No such file or
// directory") in the module's words, in the active language (Portuguese
// without a dispatcher).
QString systemErrorTexts(const QString& text);

}  // namespace ui
