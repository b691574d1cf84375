#pragma once
// The printer device: pages painted on a QPrinter that the caller has set up
// (the print dialog, when there is one, comes before).
#include <QPainter>

#include "report/device.h"

class QPrinter;

namespace report {

class PrinterDevice : public Device {
 public:
  // Prints pages fromPage..toPage (absolute numbers; 0 for no bound).
  explicit PrinterDevice(QPrinter& printer, int fromPage = 0, int toPage = 0);
  void startJob(const Report& r) override;
  bool addPage(Page&& page) override;
  void endJob(bool completed) override;
  // Whether the generation stopped because the last page of the range was printed.
  bool rangePrinted() const { return rangeDone_; }

 private:
  QPrinter& printer_;
  QPainter painter_;
  int from_, to_;
  bool printedAny_ = false;
  bool rangeDone_ = false;
};

}  // namespace report
