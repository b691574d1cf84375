// The five exports of libcontabil.so and the hooks that run when the library
// is loaded and unloaded. No C++ exception leaves this file: errors that
// belong to the host go into its ContabilDatabase (see contabil.h).
#include "contabil.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "entries/U_RelLancamentoContabil.h"
#include "host/module.h"
#include "journal/U_RelDiarioGeral.h"
#include "ledger/U_RelRazaoContabil.h"
#include "ui/application.h"
#include "ui/language.h"
#include "ui/messages.h"

namespace {

// The structure of the last DBSync: where the entries report their errors.
ContabilDatabase* reportTo = nullptr;
// A handle DBSync cannot use.
struct BadHandle : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void report(int code, const std::string& message) {
  if (reportTo) {
    reportTo->error = code;
    std::strncpy(reportTo->error_message, message.c_str(), sizeof reportTo->error_message - 1);
    reportTo->error_message[sizeof reportTo->error_message - 1] = '\0';
  } else if (QCoreApplication::instance()) {
    ui::showDefaultError(std::runtime_error(message));
  } else {
    // Not even a window can be shown (no display): the terminal is all there is.
    std::fprintf(stderr, "libcontabil: %s\n", message.c_str());
  }
}

// Runs an entry's body; a module start that failed at load is tried again
// first, so the host learns why.
template <class F>
void entry(F&& body) noexcept {
  try {
    if (reportTo) {
      reportTo->error = CONTABIL_OK;
      reportTo->error_message[0] = '\0';
    }
    if (!host::moduleStarted()) host::moduleStart();
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
      throw std::runtime_error(
          ui::tr(QStringLiteral(
                     "As funções do módulo devem ser chamadas na linha de execução da aplicação."))
              .toStdString());
    body();
  } catch (const ui::SilentAbort&) {
  } catch (const BadHandle& e) {
    try {
      report(CONTABIL_ERROR_BAD_HANDLE, e.what());
    } catch (...) {
    }
  } catch (const std::exception& e) {
    try {
      report(CONTABIL_ERROR, e.what());
    } catch (...) {
    }
  } catch (...) {
    try {
      report(CONTABIL_ERROR, ui::tr(QStringLiteral("Erro desconhecido.")).toStdString());
    } catch (...) {
    }
  }
}

__attribute__((constructor)) void moduleLoad() {
  try {
    host::moduleStart();
  } catch (...) {
    // Reported by the first entry, which tries again.
  }
}

__attribute__((destructor)) void moduleUnload() {
  try {
    host::unload();
  } catch (...) {
  }
}

}  // namespace

extern "C" {

CONTABIL_EXPORT void CONTABIL_CALL DBSync(int32_t, ContabilDatabase* database, int32_t) {
  if (database) reportTo = database;
  entry([database] {
    if (!database)
      throw BadHandle(
          ui::tr(QStringLiteral("DBSync: nenhum banco de dados informado.")).toStdString());
    if (database->kind != CONTABIL_DB_SQLITE3 || !database->connection)
      throw BadHandle(
          ui::tr(QStringLiteral("DBSync: o banco de dados informado não traz uma conexão aberta."))
              .toStdString());
    host::dbSync(static_cast<sqlite3*>(database->connection));
  });
}

CONTABIL_EXPORT void CONTABIL_CALL Ex_F_RelRazaoContabil(int32_t, uint8_t modal) {
  entry([modal] { host::abrirRelatorio(F_RelRazaoContabil, modal != 0); });
}

CONTABIL_EXPORT void CONTABIL_CALL Ex_F_RelLancamentoContabil(int32_t, uint8_t modal) {
  entry([modal] { host::abrirRelatorio(F_RelLancamentoContabil, modal != 0); });
}

CONTABIL_EXPORT void CONTABIL_CALL Ex_F_RelDiarioGeral(int32_t, uint8_t modal) {
  entry([modal] { host::abrirRelatorio(F_RelDiarioGeral, modal != 0); });
}

CONTABIL_EXPORT void CONTABIL_CALL LibExit(void) {
  try {
    if (host::moduleStarted()) host::LibExit();
  } catch (...) {
    // Releasing cannot fail in a way the host could act on.
  }
  reportTo = nullptr;
}

}  // extern "C"
