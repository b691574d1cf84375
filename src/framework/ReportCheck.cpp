/*
 * Reports a failed check in order: translated message, then focus, then abort.
 */
#include "framework/ReportCheck.h"

#include <QWidget>

#include "ui/language.h"
#include "ui/messages.h"

void mostraFalha(QWidget* janela, const ReportCheckFailed& falha) {
  if (falha.informacao())
    ui::information(ui::tr(falha.message()));
  else
    ui::error(ui::tr(falha.message()));
  // A name matching no child leaves the focus alone.
  if (!falha.control().isEmpty())
    if (auto* controle = janela->findChild<QWidget*>(falha.control())) controle->setFocus();
  // Must not return: the function is declared [[noreturn]].
  ui::abortSilently();
}
