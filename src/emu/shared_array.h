// The pixel arrays of a frame: a copy of a frame shares them with the
// frame it was copied from, so that handing a picture to the snapshot
// writer, a display or a test costs no copy of its megabytes. Elements are
// never changed while shared: a write through a copy that shares them
// first makes them its own (copy on write). Reading them from several
// threads at once is safe; a copy is written by one thread at a time.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

namespace emu {

template <typename T>
class SharedArray {
  static_assert(std::is_trivially_copyable_v<T>, "the elements are copied as bytes");

 public:
  using value_type = T;
  using size_type = std::size_t;
  using iterator = T*;
  using const_iterator = const T*;

  SharedArray() = default;
  SharedArray(std::initializer_list<T> values) { assign(values.begin(), values.end()); }
  SharedArray(const std::vector<T>& values) { assign(values.begin(), values.end()); }  // NOLINT: as a vector converts
  SharedArray(std::size_t n, const T& value) { assign(n, value); }
  SharedArray(const SharedArray&) = default;
  SharedArray& operator=(const SharedArray&) = default;
  SharedArray(SharedArray&& other) noexcept { swap(other); }
  SharedArray& operator=(SharedArray&& other) noexcept {
    SharedArray taken(std::move(other));
    swap(taken);
    return *this;
  }
  SharedArray& operator=(std::initializer_list<T> values) {
    assign(values.begin(), values.end());
    return *this;
  }
  void swap(SharedArray& other) noexcept {
    items_.swap(other.items_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t capacity() const { return capacity_; }

  const T* data() const { return items_.get(); }
  const T& operator[](std::size_t i) const { return items_[i]; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  // Writable access: the elements become this copy's own first.
  T* data() {
    own(size_);
    return items_.get();
  }
  T& operator[](std::size_t i) { return data()[i]; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }

  /// Whether another copy holds these elements (then they stay as they are).
  bool shared() const {
    if (items_.use_count() > 1) return true;
    // The last reader on another thread has let go: its reads come before
    // the writes this copy may now make.
    std::atomic_thread_fence(std::memory_order_acquire);
    return false;
  }

  void clear() {
    if (shared()) release();
    size_ = 0;
  }
  void resize(std::size_t n, const T& value = T{}) {
    own(n);
    std::fill(items_.get() + std::min(size_, n), items_.get() + n, value);
    size_ = n;
  }
  /// `n` elements, unset unless they were there already: for a writer that
  /// sets every one. Storage that must be made has room for `room`.
  void resize_for_overwrite(std::size_t n, std::size_t room = 0) {
    if (n > capacity_ || shared()) {
      release();
      size_ = 0;
      grow(std::max(n, room));
    }
    size_ = n;
  }
  void assign(std::size_t n, const T& value) {
    size_ = 0;
    resize(n, value);
  }
  template <typename It>
  requires(!std::is_integral_v<It>) void assign(It first, It last) {
    size_ = 0;
    insert(items_.get(), first, last);
  }
  void push_back(const T& value) {
    if (size_ == capacity_ || shared()) grow(size_ + 1);
    items_[size_++] = value;
  }
  template <typename It>
  requires(!std::is_integral_v<It>) T* insert(const T* at, It first, It last) {
    const std::size_t from = std::size_t(at - items_.get()), n = std::size_t(std::distance(first, last));
    if (size_ + n > capacity_ || shared()) grow(size_ + n);
    T* items = items_.get();
    std::move_backward(items + from, items + size_, items + size_ + n);
    std::copy(first, last, items + from);
    size_ += n;
    return items + from;
  }
  T* insert(const T* at, std::initializer_list<T> values) { return insert(at, values.begin(), values.end()); }

  friend bool operator==(const SharedArray& a, const SharedArray& b) {
    return a.size_ == b.size_ && (a.data() == b.data() || std::equal(a.begin(), a.end(), b.begin()));
  }
  friend bool operator==(const SharedArray& a, const std::vector<T>& b) {
    return a.size_ == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  // The elements this copy's alone, room for `n` of them, the first
  // min(size, n) as they were.
  void own(std::size_t n) {
    if (n > capacity_ || shared()) grow(n);
  }
  void grow(std::size_t n) {
    if (n == 0) return release();
    const std::size_t room = n > capacity_ ? std::max(n, capacity_ + capacity_ / 2) : n;
    std::shared_ptr<T[]> items(new T[room]);  // left unset: every element is written before it is read
    std::copy(items_.get(), items_.get() + std::min(size_, n), items.get());
    items_ = std::move(items);
    capacity_ = room;
  }
  void release() {
    items_.reset();
    capacity_ = 0;
  }

  std::shared_ptr<T[]> items_;
  std::size_t size_ = 0, capacity_ = 0;
};

}  // namespace emu
