/*
 * Appends the same bytes in pieces of several sizes and checks content, size and spare room after
 * a move. A buffer never appended to must have no capacity.
 */
#include "base/growing_buffer.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace morvane::base {
namespace {

TEST(GrowingBuffer, KeepsEveryByteInOrderAcrossGrowthAndMoves) {
  // The odd 17 bytes make the last piece shorter than the rest for every size above one: with
  // pieces of 16384, 192 full ones are followed by one of 17.
  std::vector<std::uint8_t> source(3 * 1024 * 1024 + 17);
  std::iota(source.begin(), source.end(), std::uint8_t{0});
  for (const std::size_t chunk :
       {std::size_t{1}, std::size_t{4095}, std::size_t{16384}, std::size_t{1} << 20}) {
    SCOPED_TRACE(chunk);
    GrowingBuffer buffer;
    for (std::size_t at = 0; at < source.size(); at += chunk) {
      ASSERT_TRUE(
          buffer.append(std::span(source).subspan(at, std::min(chunk, source.size() - at))));
    }
    ASSERT_TRUE(buffer.append({}));
    GrowingBuffer moved = std::move(buffer);
    EXPECT_EQ(buffer.size(), 0u);
    ASSERT_EQ(moved.size(), source.size());
    EXPECT_TRUE(std::ranges::equal(moved.bytes(), source));
    // Growth by an eighth: what stands unused stays a small part of what is held.
    EXPECT_LE(moved.capacity(), moved.size() + moved.size() / 8 + 64 * 1024);
  }
}

TEST(GrowingBuffer, AnEmptyBufferHoldsNothing) {
  GrowingBuffer buffer;
  EXPECT_TRUE(buffer.bytes().empty());
  EXPECT_EQ(buffer.capacity(), 0u);
}

}  // namespace
}  // namespace morvane::base
