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

// The download's buffer: given its bound, it stays where it is while it fills (so the digest can
// be read behind the transfer) and takes nothing past its capacity. A system that cannot reserve
// the bound grows it as the default buffer does.
TEST(GrowingBuffer, ABoundedBufferStaysWhereItIsAndHoldsNoMoreThanItReserved) {
  std::vector<std::uint8_t> source(5 * 1024 * 1024 + 3);
  std::iota(source.begin(), source.end(), std::uint8_t{7});
  GrowingBuffer buffer(source.size());
#ifdef __linux__
  ASSERT_TRUE(buffer.fixed());
#endif
  if (!buffer.fixed()) GTEST_SKIP() << "no reserved mapping on this system";
  const std::uint8_t* const block = buffer.data();
  ASSERT_GE(buffer.capacity(), source.size());
  for (std::size_t at = 0; at < source.size(); at += 16384) {
    ASSERT_TRUE(buffer.append(
        std::span(source).subspan(at, std::min<std::size_t>(16384, source.size() - at))));
    ASSERT_EQ(buffer.data(), block);
  }
  EXPECT_TRUE(std::ranges::equal(buffer.bytes(), source));
  const std::vector<std::uint8_t> past(buffer.capacity() - buffer.size() + 1, 1);
  EXPECT_FALSE(buffer.append(past));
  EXPECT_EQ(buffer.size(), source.size()) << "a refused append leaves the buffer as it was";
  EXPECT_TRUE(buffer.append(std::span(past).first(past.size() - 1))) << "up to the capacity";
  GrowingBuffer moved = std::move(buffer);
  EXPECT_FALSE(buffer.fixed());
  EXPECT_TRUE(moved.fixed());
  EXPECT_EQ(moved.data(), block);
}

TEST(GrowingBuffer, AnEmptyBufferHoldsNothing) {
  GrowingBuffer buffer;
  EXPECT_TRUE(buffer.bytes().empty());
  EXPECT_EQ(buffer.capacity(), 0u);
}

}  // namespace
}  // namespace morvane::base
