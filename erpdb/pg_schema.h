#pragma once

// The ERP database's schema on PostgreSQL, in the order it is built: schemas,
// tables, (rows), indexes, functions, triggers. Internal to erpdb.
namespace erpdb::pg {

extern const char* const kSchemas;
extern const char* const kTables;
extern const char* const kIndexes;
extern const char* const kFunctions;
extern const char* const kTriggers;

}  // namespace erpdb::pg
