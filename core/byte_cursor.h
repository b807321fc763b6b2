// A bounded reader over a byte span, little-endian (NovAtel, Hemisphere) or
// big-endian (Trimble) field by field. Every read from receiver data goes
// through it: a short read fails and consumes nothing, so a length or count
// taken from the data can never move a reader outside its bytes. The cursor
// does not own the bytes; they must outlive it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace morvex::core {

class ByteCursor {
 public:
  ByteCursor() = default;
  explicit ByteCursor(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

  std::size_t Remaining() const { return m_bytes.size() - m_pos; }
  std::size_t Position() const { return m_pos; }

  bool ReadU8(std::uint8_t* v) { return ReadLe(v); }
  bool ReadU16Le(std::uint16_t* v) { return ReadLe(v); }
  bool ReadU32Le(std::uint32_t* v) { return ReadLe(v); }
  bool ReadI32Le(std::int32_t* v) {
    std::uint32_t u = 0;
    if (!ReadLe(&u)) return false;
    *v = static_cast<std::int32_t>(u);
    return true;
  }
  bool ReadU64Le(std::uint64_t* v) { return ReadLe(v); }
  bool ReadF32Le(float* v) {
    std::uint32_t u = 0;
    if (!ReadLe(&u)) return false;
    *v = std::bit_cast<float>(u);
    return true;
  }
  bool ReadF64Le(double* v) {
    std::uint64_t u = 0;
    if (!ReadLe(&u)) return false;
    *v = std::bit_cast<double>(u);
    return true;
  }

  // Big-endian fields.
  bool ReadU16Be(std::uint16_t* v) { return ReadBe(v, 2); }
  bool ReadI16Be(std::int16_t* v) {
    std::uint16_t u = 0;
    if (!ReadBe(&u, 2)) return false;
    *v = static_cast<std::int16_t>(u);
    return true;
  }
  bool ReadU24Be(std::uint32_t* v) { return ReadBe(v, 3); }
  bool ReadU32Be(std::uint32_t* v) { return ReadBe(v, 4); }
  bool ReadI32Be(std::int32_t* v) {
    std::uint32_t u = 0;
    if (!ReadBe(&u, 4)) return false;
    *v = static_cast<std::int32_t>(u);
    return true;
  }
  // Six bytes as a signed 48-bit integer (two's complement).
  bool ReadI48Be(std::int64_t* v) {
    std::uint64_t u = 0;
    if (!ReadBe(&u, 6)) return false;
    constexpr std::uint64_t SIGN = std::uint64_t{1} << 47;
    *v = static_cast<std::int64_t>(u ^ SIGN) - static_cast<std::int64_t>(SIGN);
    return true;
  }
  bool ReadF32Be(float* v) {
    std::uint32_t u = 0;
    if (!ReadBe(&u, 4)) return false;
    *v = std::bit_cast<float>(u);
    return true;
  }
  bool ReadF64Be(double* v) {
    std::uint64_t u = 0;
    if (!ReadBe(&u, 8)) return false;
    *v = std::bit_cast<double>(u);
    return true;
  }

  // Copies n bytes out; false and nothing consumed when fewer remain.
  bool ReadBytes(std::uint8_t* out, std::size_t n) {
    if (n > Remaining()) return false;
    if (n != 0) std::memcpy(out, m_bytes.data() + m_pos, n);
    m_pos += n;
    return true;
  }

  bool Skip(std::size_t n) {
    if (n > Remaining()) return false;
    m_pos += n;
    return true;
  }

  // Moves to an absolute offset within the bytes.
  bool Seek(std::size_t offset) {
    if (offset > m_bytes.size()) return false;
    m_pos = offset;
    return true;
  }

  // The next n bytes as a cursor of their own; a length field is a claim and
  // is checked here.
  bool Sub(std::size_t n, ByteCursor* body) {
    if (n > Remaining()) return false;
    *body = ByteCursor(m_bytes.subspan(m_pos, n));
    m_pos += n;
    return true;
  }

  // The next n bytes as a span, consumed.
  bool Take(std::size_t n, std::span<const std::uint8_t>* out) {
    if (n > Remaining()) return false;
    *out = m_bytes.subspan(m_pos, n);
    m_pos += n;
    return true;
  }

 private:
  template <typename T>
  bool ReadLe(T* v) {
    if (sizeof(T) > Remaining()) return false;
    T value = 0;
    if constexpr (std::endian::native == std::endian::little) {
      // One load: GCC does not merge the byte-by-byte form below into one,
      // and the decoders read millions of fields per file.
      std::memcpy(&value, m_bytes.data() + m_pos, sizeof(T));
    } else {
      for (std::size_t i = 0; i < sizeof(T); ++i) {
        value |= static_cast<T>(static_cast<T>(m_bytes[m_pos + i]) << (8 * i));
      }
    }
    *v = value;
    m_pos += sizeof(T);
    return true;
  }

  // The first `width` bytes, most significant first, into an unsigned T.
  template <typename T>
  bool ReadBe(T* v, std::size_t width) {
    if (width > Remaining()) return false;
    T value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      value = static_cast<T>((value << 8) | m_bytes[m_pos + i]);
    }
    *v = value;
    m_pos += width;
    return true;
  }

  std::span<const std::uint8_t> m_bytes;
  std::size_t m_pos = 0;
};

// The field at `offset` of a record whose fields sit at fixed offsets, read
// by `read` (one of the cursor's readers); zero when the bytes end before the
// field ends, so a short record reads as zeros rather than past its end.
template <typename T>
T FieldAt(ByteCursor cursor, std::size_t offset, bool (ByteCursor::*read)(T*)) {
  T value{};
  if (cursor.Seek(offset)) (cursor.*read)(&value);
  return value;
}

}  // namespace morvex::core
