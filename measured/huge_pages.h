// Large buffers of numbers in huge pages: on some machines every fresh 4 KiB
// page costs a fault of some 10 µs, which would be most of the time spent
// reading a file of a million rows; a 2 MiB page costs one.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>
#include <vector>

namespace cv {

inline constexpr size_t kHugePage = size_t{2} << 20;

// Gives buffers of 2 MiB and more in memory aligned to 2 MiB and offered to
// the kernel for huge pages (only advice: nothing changes where it declines);
// smaller ones as malloc does.
template <typename T>
struct HugePageAllocator {
  using value_type = T;
  HugePageAllocator() = default;
  template <typename U>
  HugePageAllocator(const HugePageAllocator<U>&) {}

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T) - kHugePage) throw std::bad_array_new_length();
    const size_t bytes = n * sizeof(T);
    void* p;
    if (bytes >= kHugePage) {
      const size_t whole = (bytes + kHugePage - 1) & ~(kHugePage - 1);
      p = std::aligned_alloc(kHugePage, whole);
      if (p) ::madvise(p, whole, MADV_HUGEPAGE);
    } else {
      p = std::malloc(bytes ? bytes : 1);
    }
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) { std::free(p); }
  template <typename U>
  bool operator==(const HugePageAllocator<U>&) const {
    return true;
  }
};

// A column of numbers: V, C, a frequency.
using Values = std::vector<double, HugePageAllocator<double>>;

// `n` doubles, not initialised, in huge pages when large.
class HugeArray {
 public:
  explicit HugeArray(size_t n) : data_(HugePageAllocator<double>().allocate(n)), size_(n) {}
  ~HugeArray() { HugePageAllocator<double>().deallocate(data_, size_); }
  HugeArray(const HugeArray&) = delete;
  HugeArray& operator=(const HugeArray&) = delete;
  double& operator[](size_t i) { return data_[i]; }
  size_t size() const { return size_; }
  operator std::span<const double>() const { return {data_, size_}; }

 private:
  double* data_;
  size_t size_;
};

}  // namespace cv
