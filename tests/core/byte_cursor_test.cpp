// Big-endian fields of the bounded cursor: values, signs, and short reads
// that fail without consuming anything.
#include "core/byte_cursor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace morvex::core {
namespace {

// The six reads run back to back, and each one moves past its own width: 6+6+2+3+4+8 = 29 bytes,
// all of the input, so Remaining ends at 0.
TEST(ByteCursorBigEndian, FieldsAndSigns) {
  const std::vector<std::uint8_t> bytes = {
      0x80, 0x00, 0x00, 0x00, 0x00, 0x01,              // I48: -2^47 + 1
      0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,              // I48: 2^47 - 1
      0xFF, 0xFE,                                      // I16: -2
      0x12, 0x34, 0x56,                                // U24
      0xFF, 0xFF, 0xFF, 0xFE,                          // I32: -2
      0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18,  // F64: pi
  };
  ByteCursor c(bytes);
  std::int64_t i48 = 0;
  ASSERT_TRUE(c.ReadI48Be(&i48));
  // Bytes 80 00 00 00 00 01 read as 48-bit two's complement, with the sign in the top bit of the
  // first byte, give -2^47 + 1.
  EXPECT_EQ(i48, -(std::int64_t{1} << 47) + 1);
  ASSERT_TRUE(c.ReadI48Be(&i48));
  EXPECT_EQ(i48, (std::int64_t{1} << 47) - 1);
  std::int16_t i16 = 0;
  ASSERT_TRUE(c.ReadI16Be(&i16));
  EXPECT_EQ(i16, -2);
  std::uint32_t u24 = 0;
  ASSERT_TRUE(c.ReadU24Be(&u24));
  EXPECT_EQ(u24, 0x123456u);
  std::int32_t i32 = 0;
  ASSERT_TRUE(c.ReadI32Be(&i32));
  EXPECT_EQ(i32, -2);
  double f64 = 0;
  ASSERT_TRUE(c.ReadF64Be(&f64));
  // Exact equality holds because the eight bytes are the IEEE 754 double closest to pi.
  EXPECT_EQ(f64, 3.141592653589793);
  EXPECT_EQ(c.Remaining(), 0u);
}

// Five bytes are too few for the six- and eight-byte reads. Those reads fail, leaving both the
// output and the position unchanged.
TEST(ByteCursorBigEndian, ShortReadsConsumeNothing) {
  const std::vector<std::uint8_t> five = {1, 2, 3, 4, 5};
  ByteCursor c(five);
  std::int64_t i48 = 7;
  double f64 = 7;
  EXPECT_FALSE(c.ReadI48Be(&i48));
  EXPECT_FALSE(c.ReadF64Be(&f64));
  EXPECT_EQ(i48, 7);
  EXPECT_EQ(c.Position(), 0u);
  std::uint32_t u32 = 0;
  // This succeeds because the failed reads consumed nothing. It takes four bytes and leaves one,
  // so the two-byte read after it fails.
  ASSERT_TRUE(c.ReadU32Be(&u32));
  EXPECT_EQ(u32, 0x01020304u);
  std::uint16_t u16 = 0;
  EXPECT_FALSE(c.ReadU16Be(&u16));
  EXPECT_EQ(c.Remaining(), 1u);
}

}  // namespace
}  // namespace morvex::core
