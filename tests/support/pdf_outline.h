#pragma once
// A written PDF as a reader sees it, through poppler's tools (poppler-utils):
// a page's text and the document outline (bookmarks) with the page each entry
// opens and whether it opens closed. Header-only, for the tests of the books.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace pdf_test {

// A page of a PDF as text, its white space made single blanks (the terms'
// paragraphs wrap where the font puts them).
inline QString pdfText(const QString& pdf, int page) {
  QProcess p;
  p.start(
      QStringLiteral("pdftotext"),
      {QStringLiteral("-enc"), QStringLiteral("UTF-8"), QStringLiteral("-f"), QString::number(page),
       QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

inline int pdfPages(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdfinfo"), {pdf});
  p.waitForFinished(30000);
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
    if (line.startsWith(QStringLiteral("Pages:"))) return line.mid(6).trimmed().toInt();
  return -1;
}

struct Marcador {
  int nivel = 0;  // 1 for the outline's top level
  QString titulo;
  int pagina = 0;
  // The entry's /Count as written: empty without children, negative when it
  // opens closed.
  QString contagem;
};

// The outline's entries in document order, and the root's /Count in `raiz`
// (empty when the file has no outline).
inline std::vector<Marcador> outline(const QString& pdf, QString* raiz = nullptr) {
  QProcess p;
  p.start(QStringLiteral("pdftohtml"), {QStringLiteral("-xml"), QStringLiteral("-stdout"),
                                        QStringLiteral("-i"), QStringLiteral("-q"), pdf});
  p.waitForFinished(30000);
  const QString xml = QString::fromUtf8(p.readAllStandardOutput());
  std::vector<Marcador> itens;
  int nivel = 0;
  static const QRegularExpression tag(
      QStringLiteral(R"re(<outline>|</outline>|<item page="(\d+)">([^<]*)</item>)re"));
  for (auto it = tag.globalMatch(xml); it.hasNext();) {
    const auto m = it.next();
    if (m.captured(0) == QLatin1String("<outline>"))
      ++nivel;
    else if (m.captured(0) == QLatin1String("</outline>"))
      --nivel;
    else
      itens.push_back({nivel, m.captured(2), m.captured(1).toInt(), QString()});
  }

  // The counts are read from the file itself: the tools do not show them.
  QFile f(pdf);
  if (!f.open(QIODevice::ReadOnly)) return itens;
  const QString bytes = QString::fromLatin1(f.readAll());
  static const QRegularExpression rootRe(QStringLiteral("/Type /Outlines[^>]*/Count (-?\\d+)"));
  if (raiz) *raiz = rootRe.match(bytes).captured(1);
  std::map<QString, QString> contagens;
  static const QRegularExpression entryRe(
      QStringLiteral("/Title <FEFF([0-9A-F]*)>((?:(?!/Dest)[^\\n])*)/Dest"));
  static const QRegularExpression countRe(QStringLiteral("/Count (-?\\d+)"));
  for (auto it = entryRe.globalMatch(bytes); it.hasNext();) {
    const auto m = it.next();
    const QByteArray utf16 = QByteArray::fromHex(m.captured(1).toLatin1());
    QString titulo;
    for (int i = 0; i + 1 < utf16.size(); i += 2)
      titulo += QChar(static_cast<char16_t>((static_cast<uint8_t>(utf16[i]) << 8) |
                                            static_cast<uint8_t>(utf16[i + 1])));
    contagens[titulo] = countRe.match(m.captured(2)).captured(1);
  }
  for (Marcador& m : itens) m.contagem = contagens[m.titulo];
  return itens;
}

}  // namespace pdf_test
