#include <algorithm>
#include <cstring>
#include <utility>

#include "base/growing_buffer.hpp"

namespace morvane::base {

GrowingBuffer::~GrowingBuffer() {
  release();
}

GrowingBuffer::GrowingBuffer(GrowingBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      fixed_(std::exchange(other.fixed_, false)) {}

GrowingBuffer& GrowingBuffer::operator=(GrowingBuffer&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    fixed_ = std::exchange(other.fixed_, false);
  }
  return *this;
}

bool GrowingBuffer::append(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return true;
  if (bytes.size() > capacity_ - size_) {
    if (fixed_ || bytes.size() > SIZE_MAX - size_) return false;
    const std::size_t needed = size_ + bytes.size();
    const std::size_t step = capacity_ / 8;
    const std::size_t grown = capacity_ > SIZE_MAX - step ? needed : capacity_ + step;
    if (!reserve(std::max(needed, grown)) && !reserve(needed)) return false;
  }
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
  return true;
}

}  // namespace morvane::base
