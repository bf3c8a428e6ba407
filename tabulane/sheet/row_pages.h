// A page of one value per column for each row of the sheet that has one, made when first
// asked for. It keeps the rows it made pages for, so that emptying it touches only those,
// and its table of rows is made once: a worksheet erased for every lesson would otherwise
// clear and rebuild 8,192 row entries each time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tabulane/sheet/cell_ref.h"

namespace tabulane {

template <typename T>
class RowPages {
 public:
  // The row's page, or null when it has none.
  const T* page(uint32_t row) const { return row < pages_.size() ? pages_[row].get() : nullptr; }
  // The row's page, made (value-initialised: zeros, null pointers) when it has none.
  T* make_page(uint32_t row) {
    if (pages_.empty()) pages_.resize(kSheetRows);
    std::unique_ptr<T[]>& page = pages_[row];
    if (!page) {
      page = std::make_unique<T[]>(kSheetColumns);
      used_.push_back(row);
    }
    return page.get();
  }
  // Every page gone; the table of rows stays for the next use.
  void clear() {
    for (const uint32_t row : used_) pages_[row].reset();
    used_.clear();
  }

 private:
  std::vector<std::unique_ptr<T[]>> pages_;
  std::vector<uint32_t> used_;  // the rows with a page
};

}  // namespace tabulane
