// Saves offscreen pictures of the framework's windows into the folder given
// as the first argument, to compare their layout with the intended one.

#include <QApplication>
#include <QDir>
#include <QLineEdit>

#include "framework/C_Consult_Form5.h"
#include "framework/C_Print_Form5.h"
#include "framework/NumEdit.h"

namespace {

void save(QWidget& window, const QString& folder, const QString& name) {
  window.show();
  QApplication::processEvents();
  window.grab().save(QDir(folder).filePath(name + ".png"));
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  {
    TF_Global_Form5 window;
    save(window, folder, "global");
  }
  {
    TF_Single_Form5 window;
    save(window, folder, "single");
  }
  {
    TF_Consult_Form5 window;
    window.resize(500, 210);
    save(window, folder, "consult");
  }
  {
    TF_Print_Form5 window;
    window.B_Exportar->show();
    auto* field = new TNumEdit(&window);
    field->setGeometry(20, 60, 120, 21);
    field->setValue(1234567.5);
    auto* page = new TNumEdit(&window);
    page->setGeometry(20, 90, 34, 21);
    page->setDecimals(0);
    page->setAlignment(Qt::AlignCenter);
    page->setValue(1);
    save(window, folder, "print");
  }
  return 0;
}
