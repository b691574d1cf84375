// The module's lifecycle and the work behind its five exports: module start,
// DBSync, the open-report entries with ExibeTela, and LibExit.
#pragma once

#include <QDateTime>
#include <QDialog>

#include <functional>
#include <memory>

#include "framework/ToolBar.h"

struct sqlite3;
typedef struct pg_conn PGconn;

namespace ui {
class Application;
}

namespace host {

// Creates the module's application object (and a QApplication when the
// process has none), the error window and the session data module, and sets
// the short date format. Throws when any of it fails; nothing is left
// half-created then.
void moduleStart();
bool moduleStarted();

// DBSync's ten steps on an open connection of the host. Throws on failure,
// leaving the connection in whatever state the failed step left it.
void dbSync(sqlite3* connection);
// The same on a host's open connection to a PostgreSQL server.
void dbSync(PGconn* connection);

// Shows `window`: modally after the server-clock check (destroying it before
// returning), or modelessly (owned by the application object from then on).
// The server clock is read in both modes; when that fails the window is
// destroyed and the error propagates.
void ExibeTela(QDialog* window, bool modal);

// Creates a report window in two phases (criaJanela: built, then named by
// `reference`, then its creation step), owned by the application object,
// and shows it through ExibeTela.
template <class W>
void abrirRelatorio(W*& reference, bool modal) {
  ExibeTela(criaJanela(reference, nullptr), modal);
}

// Releases the module-wide objects in their fixed order. Windows shown
// modelessly stay until unload().
void LibExit();

// Destroys what is left at unload: the application object with the modeless
// windows it owns (and the QApplication when the module created it).
void unload();

// The local computer's clock; tests replace it.
extern std::function<QDateTime()> localClock;

}  // namespace host
