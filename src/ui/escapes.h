// The escapes of the module's text data files: "\n" a line break, "\t" a
// tab, a backslash before any other character that character itself.
#pragma once

#include <QString>
#include <QStringView>

namespace ui {

inline QString unescapeText(QStringView text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    QChar c = text[i];
    if (c == u'\\' && i + 1 < text.size()) {
      QChar n = text[++i];
      out += n == u'n' ? QChar(u'\n') : n == u't' ? QChar(u'\t') : n;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace ui
