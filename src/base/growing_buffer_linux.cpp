#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "base/growing_buffer.hpp"

namespace morvane::base {
namespace {

// Small downloads still take whole pages; the first mapping is this large so that a small file
// does not remap on every chunk.
constexpr std::size_t kFirstMapping = 64 * 1024;
// A reservation is rounded to the kernel's huge page, so that its last part can be one too.
constexpr std::size_t kHugePage = 2 * 1024 * 1024;

std::size_t page_rounded(std::size_t bytes) {
  static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return bytes > SIZE_MAX - page ? 0 : (bytes + page - 1) / page * page;
}

}  // namespace

GrowingBuffer::GrowingBuffer(std::size_t most) {
  if (most == 0 || most > SIZE_MAX - kHugePage) return;
  const std::size_t rounded = (most + kHugePage - 1) / kHugePage * kHugePage;
  // MAP_NORESERVE: the bound is address space, not memory the system must promise up front.
  void* block = mmap(nullptr, rounded, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (block == MAP_FAILED) return;  // grows as the default buffer does
  // A first write into a 4 KiB page costs a fault each, 25,600 of them for 100 MiB (40 ms on a
  // virtual machine, more than the transfer's own work); a 2 MiB page costs one per 512. Where
  // the kernel has no huge pages for this mapping, it stays with small ones.
  madvise(block, rounded, MADV_HUGEPAGE);
  data_ = static_cast<std::uint8_t*>(block);
  capacity_ = rounded;
  fixed_ = true;
}

bool GrowingBuffer::reserve(std::size_t wanted) {
  const std::size_t rounded = page_rounded(std::max(wanted, kFirstMapping));
  if (rounded == 0) return false;
  void* block = nullptr;
  if (data_ == nullptr) {
    block = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  } else {
    // The kernel moves the pages, not their contents.
    block = mremap(data_, capacity_, rounded, MREMAP_MAYMOVE);
  }
  if (block == MAP_FAILED) return false;
  data_ = static_cast<std::uint8_t*>(block);
  capacity_ = rounded;
  return true;
}

void GrowingBuffer::release() {
  if (data_ != nullptr) munmap(data_, capacity_);
  data_ = nullptr;
  size_ = capacity_ = 0;
  fixed_ = false;
}

}  // namespace morvane::base
