// The statements of the entries listing, in the ERP's dialect, and the
// binding of a request to the report query. Every value a user chose reaches
// the database as a bound parameter; only the order clause, one of two fixed
// texts, is written into the statement.
#pragma once

#include <string>

#include "entries/request.h"

namespace db {
class Query;
}

namespace entries {

// The distinct creating users of every company's entries, unordered.
extern const char* const kQ_Usuario;
// The origins: ORIGEM (the number) and DESCRICAO ("( 05) Bancário"), by number.
extern const char* const kQ_Origem;
// `datas`: the released closing days of :codigo_empresa since :data_inicial
// that still wait for reprocessing, or null.
extern const char* const kQ_Liberacao;
// The report query with its order marker "/*ORDER BY*/".
extern const char* const kQ_Relatorio;
extern const char* const kMarcaOrdem;

// The order clause that takes the marker's place.
std::string clausulaOrdem(Ordem ordem);

// Sets the report query's text for the request's order and binds every
// parameter from the request (a filter that is off binds null). The branch
// restriction reads IN-list key 1, which the period and branch check fills.
void prepararRelatorio(db::Query& q, const Request& pedido);

}  // namespace entries
