// The font and line builders of the module's report layouts (the journal,
// the entries listing, the ledger, the inconsistency listing), so that every
// design element of one kind is made the same way.
#pragma once

#include "report/report.h"

namespace desenho {

// A font of the reports' face (Arial's metrics) of `pontos` points.
report::Font fonte(double pontos, report::FontStyle estilo = report::FontStyle::Regular);

// A horizontal line of a design: 0.75 pt along the top of its box, which is
// `altura` high (the height the design gives it), in the band's units.
report::Line& linha(report::Band& banda, const char* nome, double left, double top, double width,
                    double altura);

}  // namespace desenho
