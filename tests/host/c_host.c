/* A host written in C, without Qt of its own: the module must create its own
 * application object, take an in-memory connection, open its windows and
 * give the connection back usable. Exits 0 when all of that holds. */
#include <dlfcn.h>
#include <sqlite3.h>
#include <stdio.h>
#include <string.h>

#include "contabil.h"

typedef void CONTABIL_CALL (*dbsync_fn)(int32_t, ContabilDatabase*, int32_t);
typedef void CONTABIL_CALL (*report_fn)(int32_t, uint8_t);
typedef void CONTABIL_CALL (*exit_fn)(void);

static int fail(const char* what, const char* detail) {
  fprintf(stderr, "c_host: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
  return 1;
}

/* The session's current company, as the ERP's package gives it. */
static void current_company(sqlite3_context* context, int argc, sqlite3_value** argv) {
  (void)argc;
  (void)argv;
  sqlite3_result_int(context, 1);
}

/* The session's number format: the module asks for it on every connection. */
static void set_nls(sqlite3_context* context, int argc, sqlite3_value** argv) {
  (void)argc;
  (void)argv;
  sqlite3_result_null(context);
}

int main(int argc, char** argv) {
  const char* names[] = {"Ex_F_RelRazaoContabil", "Ex_F_RelLancamentoContabil",
                         "Ex_F_RelDiarioGeral"};
  sqlite3* db = NULL;
  ContabilDatabase handle;
  void* module;
  dbsync_fn dbsync;
  exit_fn libexit;
  int i;

  if (argc != 2) return fail("usage: c_host LIBRARY", NULL);
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) return fail("sqlite3_open", NULL);
  if (sqlite3_exec(db,
                   "CREATE TABLE ZEFRA__ZEFRA_SESSION(NAME TEXT, C_VALUE TEXT, N_VALUE REAL);"
                   "INSERT INTO ZEFRA__ZEFRA_SESSION VALUES ('*BDE*LANGUAGE', '2', 1);"
                   /* what the windows' company and branch block reads when shown */
                   "CREATE TABLE ZEFRA_FIS__EMPRESA(CODIGO_EMPRESA INTEGER, RAZAO_SOCIAL TEXT,"
                   " CGC TEXT, INSCRICAO_ESTADUAL TEXT);"
                   "INSERT INTO ZEFRA_FIS__EMPRESA VALUES (1, 'Empresa', NULL, NULL);"
                   "CREATE TABLE ZEFRA_FIS__FILIAL(ID_FILIAL INTEGER, CODIGO_EMPRESA INTEGER,"
                   " CODIGO_EMPRESA_FILIAL INTEGER, CODIGO_FILIAL INTEGER, PADRAO INTEGER,"
                   " ATIVO INTEGER, COLIGADA INTEGER);"
                   "CREATE TABLE ZEFRA__EMPRESAS_PERMITIDAS(CODIGO_EMPRESA INTEGER);"
                   "INSERT INTO ZEFRA__EMPRESAS_PERMITIDAS VALUES (1);"
                   /* the ledger window's attribute settings */
                   "CREATE TABLE ZEFRA__CONFIG_ZEFRA(EXIBIR_ATRIBUTOS_OBJETO_CUSTO REAL,"
                   " NOME_ATRIBUTO_UM_OBJ_CUSTO TEXT, NOME_ATRIBUTO_DOIS_OBJ_CUSTO TEXT,"
                   " NOME_ATRIBUTO_TRES_OBJ_CUSTO TEXT);",
                   NULL, NULL, NULL) != SQLITE_OK)
    return fail("schema", sqlite3_errmsg(db));
  if (sqlite3_create_function(db, "ZEFRA__PKG_ZEFRA__GET_EMPRESA", 0, SQLITE_UTF8, NULL,
                              current_company, NULL, NULL) != SQLITE_OK)
    return fail("function", sqlite3_errmsg(db));
  if (sqlite3_create_function(db, "ZEFRA__SET_NLS_PARAMETERS", 0, SQLITE_UTF8, NULL, set_nls, NULL,
                              NULL) != SQLITE_OK)
    return fail("function", sqlite3_errmsg(db));

  module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!module) return fail("dlopen", dlerror());
  dbsync = (dbsync_fn)dlsym(module, "DBSync");
  libexit = (exit_fn)dlsym(module, "LibExit");
  if (!dbsync || !libexit) return fail("dlsym", dlerror());

  memset(&handle, 0, sizeof handle);
  handle.kind = CONTABIL_DB_SQLITE3;
  handle.connection = db;
  dbsync(0, &handle, 0);
  if (handle.error != CONTABIL_OK) return fail("DBSync", handle.error_message);

  for (i = 0; i < 3; ++i) {
    report_fn open = (report_fn)dlsym(module, names[i]);
    if (!open) return fail("dlsym", names[i]);
    open(0, 0);
    if (handle.error != CONTABIL_OK) return fail(names[i], handle.error_message);
  }
  libexit();
  dlclose(module);

  if (sqlite3_exec(db, "SELECT COUNT(*) FROM ZEFRA__ZEFRA_SESSION", NULL, NULL, NULL) != SQLITE_OK)
    return fail("connection after unload", sqlite3_errmsg(db));
  sqlite3_close(db);
  return 0;
}
