// A list of plain items (trivially copyable) whose first N are kept inside the list itself,
// and only a longer list on the heap: a short formula's program lies in its cell, read with
// the cell instead of after it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace tabulane {

template <typename T, uint32_t N>
class SmallList {
  static_assert(std::is_trivially_copyable_v<T> && N > 0);

 public:
  SmallList() = default;
  SmallList(const SmallList& other) { assign(other.data(), other.size_); }
  SmallList& operator=(const SmallList& other) {
    if (this != &other) assign(other.data(), other.size_);
    return *this;
  }
  // The list moved from is left empty.
  SmallList(SmallList&& other) noexcept { take(other); }
  SmallList& operator=(SmallList&& other) noexcept {
    if (this != &other) {
      heap_.reset();
      capacity_ = N;
      take(other);
    }
    return *this;
  }

  void push_back(const T& item) {
    if (size_ == capacity_) reserve(2 * capacity_);
    data()[size_++] = item;
  }
  void clear() { size_ = 0; }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return heap_ ? heap_.get() : inline_; }
  const T* data() const { return heap_ ? heap_.get() : inline_; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }
  T& front() { return data()[0]; }
  const T& front() const { return data()[0]; }
  T& back() { return data()[size_ - 1]; }
  const T& back() const { return data()[size_ - 1]; }

 private:
  void reserve(uint32_t capacity) {
    if (capacity <= capacity_) return;
    auto bigger = std::make_unique<T[]>(capacity);
    std::copy_n(data(), size_, bigger.get());
    heap_ = std::move(bigger);
    capacity_ = capacity;
  }
  void assign(const T* items, uint32_t count) {
    size_ = 0;
    reserve(count);
    std::copy_n(items, count, data());
    size_ = count;
  }
  void take(SmallList& other) {
    if (other.heap_) {
      heap_ = std::move(other.heap_);
      capacity_ = other.capacity_;
    } else {
      std::copy_n(other.inline_, other.size_, inline_);
    }
    size_ = other.size_;
    other.size_ = 0;
    other.capacity_ = N;
  }

  T inline_[N];
  std::unique_ptr<T[]> heap_;  // when the list has outgrown inline_
  uint32_t size_ = 0, capacity_ = N;
};

}  // namespace tabulane
