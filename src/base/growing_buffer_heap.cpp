// Systems without remappable private mappings grow the block with realloc, which large-block
// allocators extend in place or move by remapping where they can.
#include <cstdlib>

#include "base/growing_buffer.hpp"

namespace morvane::base {

// Nothing is reserved ahead: a heap block of the bound would be committed memory.
GrowingBuffer::GrowingBuffer(std::size_t /*most*/) {}

bool GrowingBuffer::reserve(std::size_t wanted) {
  void* block = std::realloc(data_, wanted);
  if (block == nullptr) return false;
  data_ = static_cast<std::uint8_t*>(block);
  capacity_ = wanted;
  return true;
}

void GrowingBuffer::release() {
  std::free(data_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

}  // namespace morvane::base
