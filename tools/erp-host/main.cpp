// erp-host: a small stand-in for the ERP that loads the accounting module.
// It opens (or creates, with sample data) the ERP database, logs its user
// in, leaves the session parameters for the module, loads libcontabil.so,
// hands it the connection and offers the three reports.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include "contabil_module.h"
#include "erp_session.h"

namespace {

// The command line once main has checked it: language is 1 to 3 and company a whole number from 1
// to 999999999. An empty database or library leaves the choice to ErpSession or defaultLibrary,
// and a non-empty smoke selects the unattended run.
struct Options {
  QString database;
  QString library;
  QString smoke;
  int language = 1;
  double company = 1;
  bool modal = false;
};

// Language and company carry the default "1", so parser.value() returns a number for them even
// when the option is absent, and main can convert both without a separate case.
void addOptions(QCommandLineParser& parser) {
  parser.setApplicationDescription(QStringLiteral(
      "Stand-in for the ERP: opens the ERP database (creating it with sample data when the file "
      "does not exist), loads the accounting module libcontabil.so and opens its reports.\n"
      "Login: the deployment settings CONTABIL_DB_USER and CONTABIL_DB_PASSWORD (environment or "
      "the file named by CONTABIL_CONFIG); the module uses the same settings when it logs in by "
      "itself."));
  parser.addHelpOption();
  parser.addOptions({
      {{QStringLiteral("d"), QStringLiteral("database")},
       QStringLiteral("The ERP database file (default: CONTABIL_DB_SERVER, else erp-demo.db)."),
       QStringLiteral("file")},
      {{QStringLiteral("l"), QStringLiteral("language")},
       QStringLiteral("Language of the reports: 1 Portuguese, 2 Spanish, 3 English (default 1)."),
       QStringLiteral("n"),
       QStringLiteral("1")},
      {{QStringLiteral("c"), QStringLiteral("company")},
       QStringLiteral("Default company of the session (default 1)."),
       QStringLiteral("code"),
       QStringLiteral("1")},
      {QStringLiteral("modal"),
       QStringLiteral("Open reports modally (a check box can change it).")},
      {QStringLiteral("library"),
       QStringLiteral("The module to load (default: libcontabil.so next to erp-host, in the "
                      "build's src folder, else the loader's search path)."),
       QStringLiteral("path")},
      {QStringLiteral("smoke"),
       QStringLiteral("Open each report modelessly, save a screenshot of each window as PNG into "
                      "<folder>, then let the online posting fail inside the journal's "
                      "\"Visualiza\" and save the module's inconsistency listing, and exit (0 on "
                      "success). The database file is left as it was."),
       QStringLiteral("folder")},
  });
}

QString defaultLibrary(const QString& programFolder) {
  for (const QString& candidate : {QDir(programFolder).filePath(QStringLiteral("libcontabil.so")),
                                   QStringLiteral(CONTABIL_BUILD_LIBRARY)})
    if (QFileInfo::exists(candidate)) return candidate;
  // A name without a slash makes dlopen go through the loader's search path.
  return QStringLiteral("libcontabil.so");
}

// Asked before the QApplication is constructed, because Qt aborts the process when it can start no
// platform plugin. The variables only have to be non-empty; no connection is tried.
bool haveDisplay() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") ||
         !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// Opens each report modelessly and saves every window it shows.
int smoke(ContabilModule& module, const QString& folder) {
  // mkpath also succeeds when the folder exists already.
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "erp-host: cannot create %s\n", qPrintable(folder));
    return 1;
  }
  // The three windows are opened first and stay open; the loop below then finds them among the
  // top-level widgets.
  for (auto report : {ContabilModule::RazaoContabil, ContabilModule::LancamentoContabil,
                      ContabilModule::DiarioGeral})
    module.open(report, false);
  // Lets the pending layout and show events run before the windows are grabbed.
  QApplication::processEvents();
  int saved = 0;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // The object name becomes the file name, as in F_RelDiarioGeral.png, so unnamed windows are
    // passed over along with hidden ones.
    if (!window->isVisible() || window->objectName().isEmpty()) continue;
    const QString file = QDir(folder).filePath(window->objectName() + QStringLiteral(".png"));
    if (!window->grab().save(file)) {
      std::fprintf(stderr, "erp-host: cannot write %s\n", qPrintable(file));
      return 1;
    }
    std::printf("%s\n", qPrintable(file));
    ++saved;
    // Again with every option ticked, so that every panel shows; then as it was.
    std::vector<QCheckBox*> ticked;
    // A click can reveal or enable further boxes, and the second round ticks those. Boxes that
    // were ticked from the start are not recorded, so the undo below leaves them out.
    for (int round = 0; round < 2; ++round)
      for (QCheckBox* box : window->findChildren<QCheckBox*>())
        if (box->isVisible() && box->isEnabled() && !box->isChecked()) {
          box->click();
          ticked.push_back(box);
        }
    QApplication::processEvents();
    const QString all = QDir(folder).filePath(window->objectName() + QStringLiteral("-opcoes.png"));
    if (!window->grab().save(all)) {
      std::fprintf(stderr, "erp-host: cannot write %s\n", qPrintable(all));
      return 1;
    }
    std::printf("%s\n", qPrintable(all));
    // Undone in reverse, so a box that another one revealed is cleared while the one that revealed
    // it is still ticked.
    for (auto box = ticked.rbegin(); box != ticked.rend(); ++box) {
      // An earlier click may have cleared this box already, or it may be in the list twice;
      // clicking it now would tick it again.
      if (!(*box)->isChecked()) continue;
      // click() also emits clicked, as a user's click does, while setChecked() on a hidden box
      // emits only toggled.
      if ((*box)->isVisible())
        (*box)->click();
      else
        (*box)->setChecked(false);
    }
    QApplication::processEvents();
  }
  // Counts windows, not pictures: each of the three reports has to have shown at least one.
  return saved >= 3 ? 0 : 1;
}

// The online posting failing inside a report: with the session's posting
// holding, the journal's "Visualiza" writes its branch list, the write fails
// with the posting's error, and the module lists the inconsistencies. Saves
// the listing's picture; every other window that opens on the way is closed.
int smokePosting(ErpSession& session, const QString& folder) {
  QWidget* diario = nullptr;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible() && window->objectName() == QStringLiteral("F_RelDiarioGeral"))
      diario = window;
  auto* visualiza =
      diario ? diario->findChild<QAbstractButton*>(QStringLiteral("B_Visualiza")) : nullptr;
  if (!visualiza) {
    std::fprintf(stderr, "erp-host: no journal window to run the posting demonstration in\n");
    return 1;
  }
  // The journal opens with blank dates and loads its company's branches only
  // once the company is confirmed: the user's first steps, the sample's year.
  auto* inicio = diario->findChild<QLineEdit*>(QStringLiteral("AdrockDateTimeEdit1"));
  auto* fim = diario->findChild<QLineEdit*>(QStringLiteral("AdrockDateTimeEdit2"));
  auto* empresa = diario->findChild<QComboBox*>(QStringLiteral("DBLookupComboBox1"));
  auto* filiais = diario->findChild<QPlainTextEdit*>(QStringLiteral("MemoFilial"));
  if (!inicio || !fim || !empresa || !filiais) {
    std::fprintf(stderr, "erp-host: the journal window lacks its period or branch controls\n");
    return 1;
  }
  inicio->setText(QStringLiteral("01/01/2025"));
  fim->setText(QStringLiteral("31/12/2025"));
  // Opening and closing the list stands in for the user confirming the company; no other entry is
  // picked. The events are then processed before the branches are read.
  empresa->showPopup();
  empresa->hidePopup();
  QApplication::processEvents();
  // Tested before beginPostingFailure(), so this return has nothing to undo.
  if (filiais->toPlainText().trimmed().isEmpty()) {
    std::fprintf(stderr, "erp-host: the journal's company gave no branches\n");
    return 1;
  }
  // From here the session holds the savepoint and the trigger, so no return may stand between this
  // call and endPostingFailure().
  session.beginPostingFailure();
  QString saved;
  bool failed = false;
  QTimer watch;
  // Runs in the event loop of whichever modal window the click opens. Each tick handles the one
  // active modal window, so nested windows are closed from the innermost outwards, one per tick.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    // Once a listing has been saved, later ones are only closed. A picture that cannot be written
    // still lets the window close, since otherwise the click would never return.
    if (modal->objectName() == QStringLiteral("F_ProcessarContabilizacaoInconsistencia") &&
        saved.isEmpty()) {
      const QString file = QDir(folder).filePath(modal->objectName() + QStringLiteral(".png"));
      if (modal->grab().save(file))
        saved = file;
      else
        failed = true;
    }
    modal->close();
  });
  // The timer, firing every 50 milliseconds, has to run before the click: click() does not return
  // while a modal window it opened is still up, and the timer is what closes it.
  watch.start(50);
  visualiza->click();
  watch.stop();
  // Comes before the results are examined, so the failure returns below leave the session restored
  // as well.
  session.endPostingFailure();
  if (failed) {
    std::fprintf(stderr, "erp-host: cannot write the listing's picture in %s\n",
                 qPrintable(folder));
    return 1;
  }
  // No write failed and nothing was saved, so the listing never came up as the active modal
  // window.
  if (saved.isEmpty()) {
    std::fprintf(stderr,
                 "erp-host: the journal's \"Visualiza\" wrote no IN list, so the online posting "
                 "did not fail inside the module: no inconsistency listing\n");
    return 1;
  }
  std::printf("%s\n", qPrintable(saved));
  return 0;
}

// The host's main window, where a button and a menu entry for each report both lead to open(). It
// keeps only a reference to the module, which must outlive it; main ensures this by declaring the
// window after the module.
class MainWindow : public QMainWindow {
 public:
  MainWindow(ContabilModule& module, const QString& title, bool modal) : module_(module) {
    setWindowTitle(QStringLiteral("ERP - %1").arg(title));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(new QLabel(QStringLiteral("Relatórios contábeis"), central));
    modal_ = new QCheckBox(QStringLiteral("Abrir modal"), central);
    modal_->setChecked(modal);
    layout->addWidget(modal_);
    auto* buttons = new QHBoxLayout;
    QMenu* menu = menuBar()->addMenu(QStringLiteral("&Relatórios"));
    // One table feeds both the buttons and the menu, so a further report needs one more row here.
    // The captions are UTF-8 bytes, hence fromUtf8 below.
    const struct {
      ContabilModule::Report report;
      const char* caption;
    } reports[] = {{ContabilModule::RazaoContabil, "Razão Contábil"},
                   {ContabilModule::LancamentoContabil, "Lançamento Contábil"},
                   {ContabilModule::DiarioGeral, "Diário Geral"}};
    for (const auto& r : reports) {
      const QString caption = QString::fromUtf8(r.caption);
      auto* button = new QPushButton(caption, central);
      buttons->addWidget(button);
      // The row is captured by value because the table is local to the constructor and gone by the
      // time anyone clicks.
      connect(button, &QPushButton::clicked, this, [this, r] { open(r.report); });
      menu->addAction(caption, this, [this, r] { open(r.report); });
    }
    menu->addSeparator();
    // Leaving through close() makes closeEvent run, just as closing the window by its frame does.
    menu->addAction(QStringLiteral("Sai&r"), this, &QWidget::close);
    layout->addLayout(buttons);
    layout->addStretch();
    setCentralWidget(central);
    resize(520, 200);
  }

 protected:
  // Modeless report windows may still be open: the ERP ends with its main
  // window all the same.
  void closeEvent(QCloseEvent* event) override {
    // By default Qt leaves the event loop only after the last window has closed, hence the
    // explicit quit() after the normal handling.
    QMainWindow::closeEvent(event);
    QCoreApplication::quit();
  }

 private:
  // Reads the check box at the moment of the click, so a change applies to the next report.
  // Exceptions have to end here, because Qt does not support throwing out of a slot into its event
  // loop.
  void open(ContabilModule::Report report) {
    try {
      module_.open(report, modal_->isChecked());
    } catch (const std::exception& e) {
      QMessageBox::critical(this, windowTitle(), QString::fromUtf8(e.what()));
    }
  }

  ContabilModule& module_;
  // Owned by the central widget through Qt's parent relation, so it is not deleted here.
  QCheckBox* modal_;
};

}  // namespace

// Returns 2 for bad arguments, 3 without a display and 1 for a failure after that. Arguments are
// handled before the QApplication exists, so the help and the argument errors need no display.
int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  QCommandLineParser parser;
  addOptions(parser);
  // parse() only reports errors, whereas process() would exit by itself and needs an application
  // object; the help option is therefore handled by hand below.
  if (!parser.parse(arguments)) {
    std::fprintf(stderr, "erp-host: %s\n", qPrintable(parser.errorText()));
    return 2;
  }
  if (parser.isSet(QStringLiteral("help"))) {
    // Without an application object Qt cannot name the program itself.
    std::printf("%s", qPrintable(parser.helpText().replace(QStringLiteral("<executable_name>"),
                                                           QStringLiteral("erp-host"))));
    return 0;
  }
  Options options;
  bool ok = false;
  options.language = parser.value(QStringLiteral("language")).toInt(&ok);
  if (!ok || options.language < 1 || options.language > 3) {
    std::fprintf(stderr, "erp-host: --language takes 1, 2 or 3\n");
    return 2;
  }
  // Read as a double and then narrowed: 1.5 fails the floor comparison and 0 the lower bound,
  // while 1e3 reads as 1000 and passes.
  options.company = parser.value(QStringLiteral("company")).toDouble(&ok);
  // A code is a whole number; "nan" and "inf" read as numbers but are none.
  if (!ok || !std::isfinite(options.company) || options.company <= 0 ||
      options.company > 999999999 || options.company != std::floor(options.company)) {
    std::fprintf(stderr, "erp-host: --company takes a company code (a whole number from 1)\n");
    return 2;
  }
  options.database = parser.value(QStringLiteral("database"));
  options.library = parser.value(QStringLiteral("library"));
  options.smoke = parser.value(QStringLiteral("smoke"));
  options.modal = parser.isSet(QStringLiteral("modal"));

  if (!haveDisplay()) {
    std::fprintf(stderr,
                 "erp-host: no display. Set DISPLAY or WAYLAND_DISPLAY, or QT_QPA_PLATFORM "
                 "(offscreen for --smoke).\n");
    return 3;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("erp-host"));

  try {
    // The order of declaration matters, since locals are destroyed in reverse: the window goes
    // first, then the module, then the handle whose address the module wrapper keeps, and last the
    // session that owns the connection.
    ErpSession session(options.database);
    session.prepareForModule(options.language, options.company);
    ContabilDatabase handle{};
    handle.kind = CONTABIL_DB_SQLITE3;
    handle.connection = session.handle();

    const QString library = options.library.isEmpty()
                                ? defaultLibrary(QCoreApplication::applicationDirPath())
                                : options.library;
    ContabilModule module(library.toStdString());
    // Has to follow prepareForModule(), because the module reads the parameter rows during this
    // call.
    module.dbSync(handle);

    int rc = 0;
    MainWindow window(module, session.companyName(), options.modal);
    if (!options.smoke.isEmpty()) {
      rc = smoke(module, options.smoke);
      // Works in the journal window that smoke() leaves open, so it runs only after smoke() has
      // succeeded. The main window is never shown in this mode; grab() renders it all the same.
      if (rc == 0) rc = smokePosting(session, options.smoke);
      if (rc == 0 &&
          !window.grab().save(QDir(options.smoke).filePath(QStringLiteral("erp-host.png"))))
        rc = 1;
    } else {
      window.show();
      rc = app.exec();
    }
    // Unloads while the window and the session's connection still exist. The module's destructor
    // then finds a null handle and does nothing; after an exception it is the destructor that
    // unloads.
    module.unload();
    return rc;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "erp-host: %s\n", e.what());
    // A smoke run reports on stderr only, since a message box would wait for someone to close it.
    if (options.smoke.isEmpty())
      QMessageBox::critical(nullptr, QStringLiteral("erp-host"), QString::fromUtf8(e.what()));
    return 1;
  }
}
