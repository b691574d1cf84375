#pragma once
// Output devices: they receive finished pages in order and own what they do
// with them. Screen keeps them for the viewer, PdfDevice writes a PDF file
// as the pages arrive, PrinterDevice (printer.h) sends them to a QPrinter.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "report/displaylist.h"

namespace util {
class OutputFile;
}

namespace report {

class Report;

class Device {
 public:
  virtual ~Device() = default;
  // Called before the pass that delivers pages (the last pass); may throw.
  virtual void startJob(const Report&) {}
  // Takes one page; returning false stops the generation (cancel, or no more
  // pages wanted).
  virtual bool addPage(Page&& page) = 0;
  // Called after the last page, also when generation stopped early.
  virtual void endJob(bool completed) { (void)completed; }
  // Whether the device writes the page count where a text holds
  // kPageCountMark once the job ends, so that a report of two passes can be
  // generated once.
  virtual bool fillsPageCount() const { return false; }
};

// Keeps pages as display lists for the viewer. With the cache off only the
// page last received is kept (the viewer regenerates for others). A further
// job on the same device (the last of two passes) replaces the pages one by
// one, so the earlier ones stay on show until their new version arrives.
class ScreenDevice : public Device {
 public:
  bool cache = true;
  // Called after each page arrives, with the number of pages received so far;
  // returning false cancels the generation.
  std::function<bool(int)> pageAdded;

  void startJob(const Report&) override;
  bool addPage(Page&& page) override;
  void endJob(bool completed) override;

  // Pages on hand: those of this job, or of the one before while it replaces them.
  int pagesReceived() const { return std::max(received_, static_cast<int>(pages_.size())); }
  bool complete() const { return complete_; }
  // The page with this absolute number (1-based), or null when not kept.
  std::shared_ptr<const Page> page(int absoluteNumber) const;

 private:
  std::vector<std::shared_ptr<const Page>> pages_;
  std::shared_ptr<const Page> last_;
  int received_ = 0;
  bool complete_ = false;
};

// Writes a PDF with the fonts embedded as subsets and the page streams
// compressed. Each page goes to the file as it arrives, so memory stays flat
// however long the report; the file appears under its name only when complete.
class PdfDevice : public Device {
 public:
  // The document is written aside and takes `fileName` when the job ends
  // complete; with `installWhenComplete` false it waits aside until
  // install() (a run that must first record something else), and is
  // discarded by discard() or the destructor.
  explicit PdfDevice(std::string fileName, bool installWhenComplete = true);
  ~PdfDevice() override;
  void startJob(const Report& r) override;
  bool addPage(Page&& page) override;
  void endJob(bool completed) override;
  bool fillsPageCount() const override { return true; }
  // Puts a complete document kept aside in place; throws std::runtime_error
  // ("cannot write the PDF file <name>: <reason>") and discards it on failure.
  void install();
  void discard();
  const std::string& fileName() const { return fileName_; }

  struct State;  // the open file and what its last objects need

 private:
  class Writer;  // paints and writes the pages on a thread of its own
  // Waits for the pages handed over; rethrows the writer's failure.
  void drain();
  std::string fileName_;
  bool installWhenComplete_;
  std::unique_ptr<util::OutputFile> file_;  // the document being written, or kept aside
  std::unique_ptr<State> st_;
  std::unique_ptr<Writer> writer_;
};

// Counts pages and throws them away (first of two passes, measurements).
class NullDevice : public Device {
 public:
  bool addPage(Page&&) override {
    ++pages;
    return true;
  }
  int pages = 0;
};

}  // namespace report
