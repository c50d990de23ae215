// Large column buffers in huge pages where the kernel offers them: a million
// rows then cost a few page faults, not thousands.
#pragma once

#include <sys/mman.h>

#include <cstdint>
#include <vector>

namespace cv {

// Asks for huge pages under the whole 2 MiB pages of `column`'s reserved
// storage. Only advice: nothing changes where the kernel declines.
inline void AdviseHugePages(std::vector<double>& column) {
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(column.data()) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end =
      reinterpret_cast<uintptr_t>(column.data() + column.capacity()) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace cv
