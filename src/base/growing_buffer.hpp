// Bytes collected chunk by chunk when their final size is not known in advance (a download whose
// Content-Length is not trusted). Growing must not copy what is already there: a buffer of a few
// hundred MiB copied on every growth costs twice its size at the moment of copying, and time
// quadratic in it. On POSIX systems the block is a private mapping that grows by remapping its
// pages, so nothing is copied and the address space is the only thing that moves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace morvane::base {

class GrowingBuffer {
 public:
  GrowingBuffer() = default;
  ~GrowingBuffer();
  GrowingBuffer(GrowingBuffer&& other) noexcept;
  GrowingBuffer& operator=(GrowingBuffer&& other) noexcept;
  GrowingBuffer(const GrowingBuffer&) = delete;
  GrowingBuffer& operator=(const GrowingBuffer&) = delete;

  // Appends `bytes`. False when no memory could be had for them; the buffer is then unchanged.
  // The capacity grows by an eighth at a time, so at most about an eighth of it stands unused.
  [[nodiscard]] bool append(std::span<const std::uint8_t> bytes);

  [[nodiscard]] std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] std::size_t capacity() const { return capacity_; }

 private:
  // Makes room for at least `wanted` bytes in all. Threads: the owner's.
  [[nodiscard]] bool reserve(std::size_t wanted);
  void release();

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace morvane::base
