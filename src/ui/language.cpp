#include "ui/language.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>

#include <stdexcept>

#include "ui/escapes.h"

namespace ui {

namespace {

LanguageDispatcher* theDispatcher = nullptr;

}  // namespace

LanguageDispatcher::LanguageDispatcher(QObject* parent) : QObject(parent) {}

void LanguageDispatcher::ensureLoaded() const {
  if (!resourcesPending_) return;
  resourcesPending_ = false;
  QDir dir(QStringLiteral(":/translations"));
  const QStringList names = dir.entryList({QStringLiteral("*.tsv")}, QDir::Files, QDir::Name);
  for (const QString& name : names) {
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::ReadOnly))
      throw std::runtime_error("Cannot read translation table " + name.toStdString());
    const_cast<LanguageDispatcher*>(this)->loadTable(QString::fromUtf8(file.readAll()), name);
  }
}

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
  if (language < Portuguese || language > English || language == active_) return;
  active_ = language;
  for (qsizetype i = 0; i < windows_.size();) {
    if (windows_[i].isNull()) {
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
  const QString& t = it->at(active_ - 2);
  return t.isEmpty() ? portuguese : t;
}

void LanguageDispatcher::link(QWidget* window) {
  if (!window || windows_.contains(window)) return;
  windows_.append(window);
  retranslate(window);
}

void LanguageDispatcher::retranslate(QWidget* window) const {
  translateObject(window);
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
  if (shown.isValid() && shown.toString() == current)
    original = object->property(origKey.constData()).toString();
  const QString result = text(original);
  object->setProperty(origKey.constData(), original);
  object->setProperty(shownKey.constData(), result);
  return result;
}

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
}

QString tr(const QString& portuguese) {
  return theDispatcher ? theDispatcher->text(portuguese) : portuguese;
}

}  // namespace ui
