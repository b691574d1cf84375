/*
 * Prints a report to a PDF file or a printer, as its device type asks. For a printer, an optional
 * dialog supplies the page range, and PrinterDevice then receives pages one by one, skips those
 * outside the range and paints the rest. The result of addPage tells the generator whether to go
 * on, and rangeDone_ separates a finished range from an interrupted job.
 */
#include "report/printer.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <stdexcept>

#include "report/qtcanvas.h"
#include "report/report.h"

namespace report {

PrinterDevice::PrinterDevice(QPrinter& printer, int fromPage, int toPage)
    : printer_(printer), from_(fromPage), to_(toPage) {}

void PrinterDevice::startJob(const Report& r) {
  printer_.setFullPage(true);
  // Applied after the dialog has closed, so the report's paper replaces a size chosen there.
  printer_.setPageSize(
      QPageSize(QSizeF(r.page.paperWidth, r.page.paperHeight), QPageSize::Millimeter));
  printer_.setPageOrientation(r.page.paperWidth > r.page.paperHeight ? QPageLayout::Landscape
                                                                     : QPageLayout::Portrait);
  if (!r.title.empty()) printer_.setDocName(QString::fromStdString(r.title));
  printedAny_ = false;
  rangeDone_ = false;
}

bool PrinterDevice::addPage(Page&& page) {
  const int n = page.absolutePageNumber;
  // Pages before the range still return true, since generation must go through them to reach it.
  if (from_ > 0 && n < from_) return true;
  if (to_ > 0 && n > to_) return !(rangeDone_ = true);
  if (!printedAny_) {
    // begin() opens the first sheet itself, so newPage() is called only from the second printed
    // page on. A range that matches no page never starts a print job.
    if (!painter_.begin(&printer_)) throw std::runtime_error("the printer cannot start printing");
    printedAny_ = true;
  } else if (!printer_.newPage()) {
    throw std::runtime_error("the printer refused a new page");
  }
  painter_.save();
  // Scales 1/72 inch units to device dots: at 600 dpi the factor is about 8.33. The save and
  // restore around it keep the scale from building up page after page.
  const double s = printer_.resolution() / 72.0;
  painter_.scale(s, s);
  painter_.setRenderHint(QPainter::Antialiasing);
  paintPageQt(page, painter_);
  painter_.restore();
  // Stops right at the last wanted page: for range 2 to 3, page 3 returns false and page 4 need
  // not be made.
  rangeDone_ = to_ > 0 && n >= to_;
  return !rangeDone_;
}

void PrinterDevice::endJob(bool completed) {
  if (!printedAny_) return;
  // Stopping after the last page of the range still completes the job.
  if (!completed && !rangeDone_) printer_.abort();
  painter_.end();
}

bool Report::print() {
  switch (deviceType) {
    case DeviceType::PdfFile: {
      PdfDevice dev(outputFileName);
      return printToDevice(dev);
    }
    case DeviceType::Printer: {
      QPrinter printer(QPrinter::HighResolution);
      printer.setPageSize(
          QPageSize(QSizeF(page.paperWidth, page.paperHeight), QPageSize::Millimeter));
      int from = 0, to = 0;
      if (showPrintDialog) {
        if (printDialogCreate) printDialogCreate();
        QPrintDialog dialog(&printer);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        dialog.setMinMax(1, 99999);
        const bool accepted = dialog.exec() == QDialog::Accepted;
        // Runs before the result is checked, so a cancelled dialog is also announced as closed.
        if (printDialogClose) printDialogClose();
        if (!accepted) return false;  // cancel prints nothing
        if (printer.printRange() == QPrinter::PageRange) {
          from = printer.fromPage();
          to = printer.toPage();
        }
      }
      PrinterDevice dev(printer, from, to);
      // Ending early at the last page of the range counts as success.
      return printToDevice(dev) || dev.rangePrinted();
    }
    case DeviceType::Screen:
      throw std::logic_error("screen output of a report goes through its viewer");
  }
  return false;
}

}  // namespace report
