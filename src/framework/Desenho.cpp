/*
 * Makes fonts and lines from plain values; a line is created inside the band passed in, and the
 * returned reference lets the caller adjust it.
 */
#include "framework/Desenho.h"

namespace desenho {

report::Font fonte(double pontos, report::FontStyle estilo) {
  report::Font f;
  f.size = pontos;
  // BoldItalic has to set both flags.
  f.bold = estilo == report::FontStyle::Bold || estilo == report::FontStyle::BoldItalic;
  f.italic = estilo == report::FontStyle::Italic || estilo == report::FontStyle::BoldItalic;
  return f;
}

report::Line& linha(report::Band& banda, const char* nome, double left, double top, double width,
                    double altura) {
  auto& l = banda.add<report::Line>(nome);
  l.setBounds(left, top, width, altura);
  l.weight = 0.75;
  return l;
}

}  // namespace desenho
