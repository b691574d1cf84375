/*
 * Translates the texts of live widgets and single strings from Portuguese into the active
 * language. Tables fill a hash keyed by the Portuguese text, text() looks strings up in it, and
 * translateObject() applies the result to a widget while translated() remembers the original on
 * the object itself. A language switch stores the new language first, then walks the linked
 * windows again and finally emits the signal. One process-wide dispatcher pointer serves tr() and
 * systemErrorTexts() and decides which of Qt's own translations is installed.
 */
#include "ui/language.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTranslator>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "ui/escapes.h"

namespace ui {

namespace {

// Not owned. Nothing here resets it when the dispatcher is destroyed, so the owner has to call
// setLanguageDispatcher(nullptr) before that.
LanguageDispatcher* theDispatcher = nullptr;

// Qt's own texts (standard dialogs, key names, its error texts) for the
// session's language, from the translations Qt ships; English needs none.
void useQtTranslations(int language) {
  // Remembers the one translator installed by this function. It is removed before anything else is
  // decided, so switching to English, or to a language whose file cannot be loaded, falls back to
  // Qt's built-in texts instead of keeping the previous language.
  static QTranslator* installed = nullptr;
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
    installed = nullptr;
  }
  // Without an application object nothing is installed. A later language change or
  // setLanguageDispatcher() call has to do it once the application exists.
  if (!QCoreApplication::instance()) return;
  const char* name = language == LanguageDispatcher::Portuguese ? "qtbase_pt_BR"
                     : language == LanguageDispatcher::Spanish  ? "qtbase_es"
                                                                : nullptr;
  if (!name) return;
  auto translator = std::make_unique<QTranslator>();
  // Without Qt's translation files installed Qt keeps its English texts.
  if (!translator->load(QString::fromLatin1(name),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return;
  installed = translator.release();
  QCoreApplication::installTranslator(installed);
}

}  // namespace

LanguageDispatcher::LanguageDispatcher(QObject* parent) : QObject(parent) {}

void LanguageDispatcher::ensureLoaded() const {
  if (!resourcesPending_) return;
  // Cleared before the reading starts, so the tables are read once for a loadResources() call,
  // however many lookups follow.
  resourcesPending_ = false;
  QDir dir(QStringLiteral(":/translations"));
  // Sorted by name, which fixes the load order: when two tables hold the same Portuguese text, the
  // later file's translation replaces the earlier one.
  const QStringList names = dir.entryList({QStringLiteral("*.tsv")}, QDir::Files, QDir::Name);
  for (const QString& name : names) {
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::ReadOnly))
      throw std::runtime_error("Cannot read translation table " + name.toStdString());
    const_cast<LanguageDispatcher*>(this)->loadTable(QString::fromUtf8(file.readAll()), name);
  }
}

// Splits into lines and fields first and unescapes afterwards, so an escaped line break or tab
// inside a text cannot be taken for a separator. Entries are added to those already loaded, and
// rows before a malformed one stay in the hash when it throws.
void LanguageDispatcher::loadTable(const QString& tsv, const QString& origin) {
  QStringList lines = tsv.split(u'\n');
  for (QString& line : lines)
    if (line.endsWith(u'\r')) line.chop(1);
  if (lines.isEmpty() || lines.front() != QStringLiteral("pt\tes\ten"))
    throw std::runtime_error("Translation table " + origin.toStdString() +
                             " does not start with the header pt<TAB>es<TAB>en");
  for (qsizetype i = 1; i < lines.size(); ++i) {
    if (lines[i].isEmpty()) continue;
    QStringList fields = lines[i].split(u'\t');
    if (fields.size() != 3)
      throw std::runtime_error("Translation table " + origin.toStdString() + ", line " +
                               std::to_string(i + 1) + ": expected three texts separated by tabs");
    texts_.insert(unescapeText(fields[0]), {unescapeText(fields[1]), unescapeText(fields[2])});
  }
}

QString LanguageDispatcher::languageName(int language) {
  switch (language) {
    case Portuguese:
      return QStringLiteral("Portuguese");
    case Spanish:
      return QStringLiteral("Spanish");
    case English:
      return QStringLiteral("English");
    default:
      return {};
  }
}

void LanguageDispatcher::setActiveLanguage(int language) {
  // Choosing the language already active does nothing: no window is walked and no signal is sent.
  if (language < Portuguese || language > English || language == active_) return;
  // Has to precede the walk over the windows, because text() reads active_ for each lookup.
  active_ = language;
  // Qt's translations are shared by the whole process, so a dispatcher that is not the installed
  // one leaves them alone.
  if (theDispatcher == this) useQtTranslations(active_);
  for (qsizetype i = 0; i < windows_.size();) {
    if (windows_[i].isNull()) {
      // The window was destroyed since it was linked. `i` stays put because the next entry has
      // moved into this place.
      windows_.removeAt(i);
    } else {
      retranslate(windows_[i]);
      ++i;
    }
  }
  emit languageChanged(active_);
}

QString LanguageDispatcher::text(const QString& portuguese) const {
  if (active_ == Portuguese) return portuguese;
  ensureLoaded();
  auto it = texts_.constFind(portuguese);
  if (it == texts_.constEnd()) return portuguese;
  // The list holds Spanish then English, so Spanish (2) reads index 0 and English (3) index 1.
  // Portuguese would give -1 and has already returned above.
  const QString& t = it->at(active_ - 2);
  // A table may leave a translation blank; showing the original is better than an empty label.
  return t.isEmpty() ? portuguese : t;
}

void LanguageDispatcher::link(QWidget* window) {
  // A second link of the same window is ignored, which keeps it from being walked twice at a
  // switch. retranslate() is the call for a window that has gained widgets.
  if (!window || windows_.contains(window)) return;
  windows_.append(window);
  retranslate(window);
}

void LanguageDispatcher::retranslate(QWidget* window) const {
  translateObject(window);
  // The search is recursive and covers plain QObjects too, which is how actions, which are not
  // widgets, are reached.
  const QList<QObject*> children = window->findChildren<QObject*>();
  for (QObject* child : children) translateObject(child);
}

// Each translated slot of an object keeps two dynamic properties: the
// Portuguese original and the text last shown. A current text that differs
// from the one shown was set by the program since, and is the new original.
QString LanguageDispatcher::translated(QObject* object, const char* slot,
                                       const QString& current) const {
  const QByteArray origKey = QByteArray("_lang_orig_") + slot;
  const QByteArray shownKey = QByteArray("_lang_shown_") + slot;
  QString original = current;
  const QVariant shown = object->property(shownKey.constData());
  // Example: "Salvar" shown as "Guardar" stores both. At the switch to English the current text
  // equals the stored "Guardar", so the lookup uses "Salvar" and not the Spanish word. Had the
  // program set "Abrir" meanwhile, the texts would differ and "Abrir" would become the original.
  if (shown.isValid() && shown.toString() == current)
    original = object->property(origKey.constData()).toString();
  const QString result = text(original);
  object->setProperty(origKey.constData(), original);
  object->setProperty(shownKey.constData(), result);
  return result;
}

// The slot names keep an object's texts apart, so a button's caption and hint each have their own
// stored pair. Empty texts are skipped in most branches and get no stored original until the
// program fills them.
void LanguageDispatcher::translateObject(QObject* object) const {
  if (auto* widget = qobject_cast<QWidget*>(object)) {
    if (widget->isWindow() && !widget->windowTitle().isEmpty())
      widget->setWindowTitle(translated(widget, "title", widget->windowTitle()));
    if (!widget->toolTip().isEmpty())
      widget->setToolTip(translated(widget, "hint", widget->toolTip()));
  }
  if (auto* label = qobject_cast<QLabel*>(object)) {
    if (!label->text().isEmpty()) label->setText(translated(label, "text", label->text()));
  } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
    if (!button->text().isEmpty()) button->setText(translated(button, "text", button->text()));
  } else if (auto* group = qobject_cast<QGroupBox*>(object)) {
    if (!group->title().isEmpty()) group->setTitle(translated(group, "text", group->title()));
  } else if (auto* edit = qobject_cast<QLineEdit*>(object)) {
    if (!edit->placeholderText().isEmpty())
      edit->setPlaceholderText(translated(edit, "placeholder", edit->placeholderText()));
  } else if (auto* combo = qobject_cast<QComboBox*>(object)) {
    for (int i = 0; i < combo->count(); ++i) {
      // List-like widgets hold many texts in one object, so the position is part of the slot name:
      // "item0", "item1" and so on.
      const QByteArray slot = "item" + QByteArray::number(i);
      combo->setItemText(i, translated(combo, slot.constData(), combo->itemText(i)));
    }
  } else if (auto* list = qobject_cast<QListWidget*>(object)) {
    for (int i = 0; i < list->count(); ++i) {
      const QByteArray slot = "item" + QByteArray::number(i);
      list->item(i)->setText(translated(list, slot.constData(), list->item(i)->text()));
    }
  } else if (auto* tabs = qobject_cast<QTabWidget*>(object)) {
    for (int i = 0; i < tabs->count(); ++i) {
      const QByteArray slot = "tab" + QByteArray::number(i);
      tabs->setTabText(i, translated(tabs, slot.constData(), tabs->tabText(i)));
    }
  } else if (auto* menu = qobject_cast<QMenu*>(object)) {
    if (!menu->title().isEmpty()) menu->setTitle(translated(menu, "text", menu->title()));
  } else if (auto* action = qobject_cast<QAction*>(object)) {
    // An action's hint follows its text unless one was set of its own.
    const bool ownHint = action->toolTip() != QString(action->text()).remove(u'&');
    if (!action->text().isEmpty()) action->setText(translated(action, "text", action->text()));
    if (ownHint && !action->toolTip().isEmpty())
      action->setToolTip(translated(action, "hint", action->toolTip()));
  }
}

LanguageDispatcher* languageDispatcher() {
  return theDispatcher;
}
void setLanguageDispatcher(LanguageDispatcher* dispatcher) {
  theDispatcher = dispatcher;
  // English stands for "no translator" here: passing null removes the installed one and leaves
  // Qt's built-in texts.
  useQtTranslations(dispatcher ? dispatcher->activeLanguage() : LanguageDispatcher::English);
}

// Finds the system's wording by asking strerror() for each listed code and searching the text for
// it, so it matches whatever locale the C library uses. With English system texts and Portuguese
// active, "a.txt: No such file or directory" becomes "a.txt: Arquivo ou pasta inexistente". Text
// around the match is kept, and codes outside the table keep the system's words.
QString systemErrorTexts(const QString& text) {
  // The C library words these in its own locale (English on most systems).
  static const struct {
    int code;
    const char* pt;
    const char* es;
    const char* en;
  } kErros[] = {
      {ENOENT, "Arquivo ou pasta inexistente", "No existe el archivo o la carpeta",
       "No such file or folder"},
      {EACCES, "Permissão negada", "Permiso denegado", "Permission denied"},
      {EPERM, "Operação não permitida", "Operación no permitida", "Operation not permitted"},
      {ENOSPC, "Não há espaço livre no disco", "No queda espacio libre en el disco",
       "No space left on the disk"},
      {EDQUOT, "Cota de disco excedida", "Cuota de disco excedida", "Disk quota exceeded"},
      {EROFS, "Disco somente para leitura", "Disco de solo lectura", "Read-only disk"},
      {EISDIR, "É uma pasta", "Es una carpeta", "Is a folder"},
      {ENOTDIR, "Não é uma pasta", "No es una carpeta", "Not a folder"},
      {EEXIST, "O arquivo já existe", "El archivo ya existe", "The file already exists"},
      {EFBIG, "Arquivo grande demais", "Archivo demasiado grande", "File too large"},
      {ENAMETOOLONG, "Nome de arquivo longo demais", "Nombre de archivo demasiado largo",
       "File name too long"},
      {EIO, "Erro de leitura ou gravação no disco", "Error de lectura o escritura en el disco",
       "Disk read or write error"},
  };
  const int language = theDispatcher ? theDispatcher->activeLanguage()
                                     : static_cast<int>(LanguageDispatcher::Portuguese);
  QString out = text;
  for (const auto& e : kErros) {
    const QString system = QString::fromLocal8Bit(std::strerror(e.code));
    // An empty search text would match everywhere, so it is ruled out before the replacement.
    if (system.isEmpty() || !out.contains(system)) continue;
    const char* ours = language == LanguageDispatcher::Spanish   ? e.es
                       : language == LanguageDispatcher::English ? e.en
                                                                 : e.pt;
    out.replace(system, QString::fromUtf8(ours));
  }
  return out;
}

QString tr(const QString& portuguese) {
  return theDispatcher ? theDispatcher->text(portuguese) : portuguese;
}

}  // namespace ui
