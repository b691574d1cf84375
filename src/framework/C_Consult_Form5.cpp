/*
 * Builds the search, detail, print and chart buttons on top of the single window and rewrites a
 * statement's lines for a new sort column. Only the search button gets a click handler here;
 * descendants supply the others.
 */
#include "framework/C_Consult_Form5.h"

#include <QPrintDialog>

namespace {

const char kOrderMarker[] = "/* Clausula ORDER BY */";
const char kWhereMarker[] = "/* Clausula WHERE */";

}  // namespace

TF_Consult_Form5::TF_Consult_Form5(QWidget* parent) : TF_Single_Form5(parent) {
  // Added to the present flags, because the base constructor has already chosen the title bar's
  // buttons.
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  setWindowTitle(QStringLiteral("F_Consult_Form5"));
  B_Sair->setToolTip(QStringLiteral("Fechar a janela"));
  ToolButton1 = toolbar_.addDivider("ToolButton1");
  B_Localiza = toolbar_.addButton("B_Localiza", QStringLiteral("&Localizar"),
                                  QStringLiteral("Localiza um registro"), glyph(Glyph::Find));
  // The call is virtual, so a descendant's override runs without binding the button again.
  B_Localiza->OnClick = [this](QObject* sender) { B_LocalizaClick(sender); };
  b_detalhe = toolbar_.addButton("b_detalhe", QStringLiteral("&Detalhes"),
                                 QStringLiteral("Exibir detalhes do item selecionado"),
                                 glyph(Glyph::Details));
  b_imprime =
      toolbar_.addButton("b_imprime", QStringLiteral("&Imprime"),
                         QStringLiteral("Imprimir os dados da consulta"), glyph(Glyph::Print));
  b_grafico =
      toolbar_.addButton("b_grafico", QStringLiteral("&Gráfico"),
                         QStringLiteral("Exibir o gráfico da consulta"), glyph(Glyph::Chart));
  b_grafico->hide();
}

QPrintDialog* TF_Consult_Form5::PrintDialog1() {
  if (!printDialog_) printDialog_ = new QPrintDialog(this);
  return printDialog_;
}

void TF_Consult_Form5::B_LocalizaClick(QObject*) {
  if (QWidget* focused = focusWidget()) focused->clearFocus();
}

void ordenaPorCampo(std::vector<std::string>& lines, const std::string& fieldName) {
  std::size_t marker = 0;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(kOrderMarker) != std::string::npos) marker = i;
  // Cutting at the marker drops the previous sort, so repeated sorts do not pile up. With lines
  // "SELECT ...", marker, "ORDER BY "A"" and field B, the first line stays and the marker and
  // "ORDER BY "B"" follow.
  if (marker > 0)
    lines.resize(marker);
  else
    lines.emplace_back(kWhereMarker);
  std::string quoted = "\"";
  for (char ch : fieldName) {
    if (ch == '"') quoted += '"';
    quoted += ch;
  }
  quoted += '"';
  lines.emplace_back(kOrderMarker);
  lines.push_back("ORDER BY " + quoted);
}
