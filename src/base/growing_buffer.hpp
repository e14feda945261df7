// Bytes collected chunk by chunk when their final size is not known in advance (a download whose
// Content-Length is not trusted). Growing must not copy what is already there: a buffer of a few
// hundred MiB copied on every growth costs twice its size at the moment of copying, and time
// quadratic in it. On Linux the block is a private mapping that grows by remapping its pages, so
// nothing is copied and the address space is the only thing that moves; a buffer given its
// bound reserves that much address space at once and never moves at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace morvane::base {

class GrowingBuffer {
 public:
  GrowingBuffer() = default;
  // A buffer that will never hold more than `most` bytes. Where the system allows, the whole
  // bound is reserved as address space only: memory is taken page by page as bytes are first
  // written (in 2 MiB pages where the kernel offers them, so that filling it does not fault once
  // per 4 KiB), and the block stays where it is, so another thread may read what was appended
  // while more arrives (see `fixed`). Elsewhere it grows as the default buffer does.
  explicit GrowingBuffer(std::size_t most);
  ~GrowingBuffer();
  GrowingBuffer(GrowingBuffer&& other) noexcept;
  GrowingBuffer& operator=(GrowingBuffer&& other) noexcept;
  GrowingBuffer(const GrowingBuffer&) = delete;
  GrowingBuffer& operator=(const GrowingBuffer&) = delete;

  // Appends `bytes`. False when no memory could be had for them; the buffer is then unchanged.
  // The capacity grows by an eighth at a time, so at most about an eighth of it stands unused.
  [[nodiscard]] bool append(std::span<const std::uint8_t> bytes);

  [[nodiscard]] std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  // The block's start. While `fixed`, it never changes, and appending writes only past `size()`:
  // bytes before a size read after an append may be read meanwhile by another thread.
  [[nodiscard]] const std::uint8_t* data() const { return data_; }
  [[nodiscard]] bool fixed() const { return fixed_; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] std::size_t capacity() const { return capacity_; }

 private:
  // Makes room for at least `wanted` bytes in all. Threads: the owner's.
  [[nodiscard]] bool reserve(std::size_t wanted);
  void release();

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool fixed_ = false;  // the block was reserved whole and never moves
};

}  // namespace morvane::base
