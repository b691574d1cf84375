/*
 * contabil.h - the accounting-report module as a host program sees it.
 *
 * libcontabil.so exports exactly the five functions below, with C linkage.
 * A host uses them in this order:
 *
 *   1. dlopen("libcontabil.so")  - module start: the module's shared windows
 *      and its session data module are created. When the process has no
 *      QApplication yet the module creates its own (so create yours first
 *      if the host uses Qt); it never changes one that exists.
 *   2. DBSync(0, &db, 0)         - hand over the host's open database.
 *   3. Ex_F_RelRazaoContabil(0, modal), Ex_F_RelLancamentoContabil(0, modal),
 *      Ex_F_RelDiarioGeral(0, modal) - as often as the user asks.
 *   4. LibExit()                 - releases the module's shared objects.
 *   5. dlclose()                 - modeless report windows still open are
 *      destroyed now.
 *
 * Every entry runs on the calling thread, which must be the thread of the
 * QApplication. A modal report window runs its own event loop inside the
 * entry call; a modeless one returns at once and lives on the host's Qt
 * event loop.
 *
 * Errors. C++ exceptions never leave the module. Errors of the module's
 * windows (a button that fails, a report that cannot run) are shown to the
 * user by the module itself, in its error window. Errors that belong to the
 * host - a failure while DBSync adopts the connection, or while an entry
 * creates its report window or reads the server clock - are written into the
 * ContabilDatabase structure last passed to DBSync: every entry call sets
 * `error` to 0 when it succeeds, and to a non-zero code with a message in
 * `error_message` when it fails; the window is then not shown. DBSync writes
 * into the structure it receives, also when the failure happens before it
 * could adopt the connection. An entry called before any DBSync has no
 * structure to report into and shows its error in a message box instead.
 * The host keeps the structure alive (and the connection open) from DBSync
 * until LibExit.
 *
 * Calling convention: on 32-bit x86 the entries take their arguments in the
 * registers EAX, EDX and ECX (GCC's regparm(3)); elsewhere the platform's
 * own convention applies. Booleans are one byte; any non-zero value is true.
 */
#ifndef CONTABIL_H
#define CONTABIL_H

#include <stdint.h>

#if defined(__i386__) && defined(__GNUC__)
#define CONTABIL_CALL __attribute__((regparm(3)))
#else
#define CONTABIL_CALL
#endif

#if defined(__GNUC__)
#define CONTABIL_EXPORT __attribute__((visibility("default")))
#else
#define CONTABIL_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Kinds of database a ContabilDatabase can carry. */
enum {
  CONTABIL_DB_SQLITE3 = 1 /* connection is an open sqlite3* */
};

/* Values of ContabilDatabase.error. */
enum {
  CONTABIL_OK = 0,
  CONTABIL_ERROR = 1,           /* the call failed; see error_message */
  CONTABIL_ERROR_BAD_HANDLE = 2 /* unknown kind or no connection */
};

/* The host's open database connection as DBSync receives it. The module
 * runs its statements inside this connection's session and never closes
 * it: after LibExit the connection is the host's again, open and usable. */
typedef struct ContabilDatabase {
  int32_t kind;             /* one of CONTABIL_DB_*, set by the host */
  void* connection;         /* the native connection, set by the host */
  int32_t error;            /* written by the module: result of the last entry call */
  char error_message[1024]; /* written by the module: UTF-8, NUL-terminated */
} ContabilDatabase;

/* Adopts the host's connection. Reads (and deletes) the session parameter
 * rows the host left for this session, takes them as the connection's
 * parameters and switches the module's windows to the language of the
 * "LANGUAGE" parameter (1 Portuguese, 2 Spanish, 3 English; 1 when missing).
 * May be called again with another or the same connection. */
CONTABIL_EXPORT void CONTABIL_CALL DBSync(int32_t unused1, ContabilDatabase* database,
                                          int32_t unused3);

/* Open a new report window: the general ledger, the accounting entries
 * listing and the general journal. modal != 0 shows it modally and returns
 * when the user closes it (when the server clock differs from the local one
 * by more than three hours a warning is shown instead and the window is not
 * opened); modal == 0 shows it and returns at once. */
CONTABIL_EXPORT void CONTABIL_CALL Ex_F_RelRazaoContabil(int32_t unused, uint8_t modal);
CONTABIL_EXPORT void CONTABIL_CALL Ex_F_RelLancamentoContabil(int32_t unused, uint8_t modal);
CONTABIL_EXPORT void CONTABIL_CALL Ex_F_RelDiarioGeral(int32_t unused, uint8_t modal);

/* Releases the module's shared objects. No entry may be called afterwards;
 * unload the library next. */
CONTABIL_EXPORT void CONTABIL_CALL LibExit(void);

#ifdef __cplusplus
}
#endif

#endif
