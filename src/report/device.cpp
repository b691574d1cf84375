/*
 * Holds finished pages as shared read-only display lists: each cached job overwrites the slots of
 * the one before from the front, and page() looks there first, then at the page received last.
 */
#include "report/device.h"

namespace report {

void ScreenDevice::startJob(const Report&) {
  received_ = 0;
  complete_ = false;
}

void ScreenDevice::endJob(bool completed) {
  complete_ = completed;
  // Drops the tail of a longer earlier job; a stopped job leaves it.
  if (completed && pages_.size() > static_cast<size_t>(received_))
    pages_.resize(static_cast<size_t>(received_));
}

bool ScreenDevice::addPage(Page&& page) {
  auto p = std::make_shared<const Page>(std::move(page));
  ++received_;
  if (cache) {
    if (static_cast<size_t>(received_) <= pages_.size())
      pages_[static_cast<size_t>(received_) - 1] = p;
    else
      pages_.push_back(p);
  }
  last_ = std::move(p);
  return pageAdded ? pageAdded(received_) : true;
}

std::shared_ptr<const Page> ScreenDevice::page(int n) const {
  if (n >= 1 && static_cast<size_t>(n) <= pages_.size()) return pages_[static_cast<size_t>(n) - 1];
  if (last_ && last_->absolutePageNumber == n) return last_;
  return nullptr;
}

}  // namespace report
