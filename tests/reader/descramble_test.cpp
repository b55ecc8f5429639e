// Descrambling a span against the byte rule: byte i of a span that starts at
// file offset p is XORed with key byte (p + i) mod 16; every form of the XOR
// held to it, each forced in turn, in place and into another buffer.
#include "descramble.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "descramble_forms.h"
#include "pack_format.h"
#include "support/forced_form.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using molt::descramble_forms::XorForm;

// Runs each test under one form, then gives back the one that was active.
class DescrambleSpan : public ForcedFormTest<XorForm, molt::descramble_forms::UseXorForm,
                                             molt::descramble_forms::ActiveXorForm> {};

std::string FormName(const testing::TestParamInfo<XorForm>& info) {
  switch (info.param) {
    case XorForm::Words:
      return "Words";
    case XorForm::Sse2:
      return "Sse2";
    case XorForm::Avx2:
      return "Avx2";
    case XorForm::Avx512:
      return "Avx512";
  }
  return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(EveryForm, DescrambleSpan,
                         testing::Values(XorForm::Words, XorForm::Sse2, XorForm::Avx2,
                                         XorForm::Avx512),
                         FormName);

TEST_P(DescrambleSpan, EveryKeyOffsetAndLengthFollowsTheByteRule) {
  const std::uint8_t* key = molt::detail::kPlainKey.bytes;
  std::mt19937 random(3);
  Bytes data(70000);
  for (std::uint8_t& byte : data) byte = static_cast<std::uint8_t>(random());
  // Every length past two of the widest form's 64-byte vectors and its
  // 256-byte stretch, and some long ones.
  std::vector<std::size_t> lengths;
  for (std::size_t length = 0; length <= 300; ++length) lengths.push_back(length);
  for (std::size_t length : {4095u, 4096u, 4097u, 8191u, 8192u, 65535u, 69990u}) {
    lengths.push_back(length);
  }
  constexpr std::size_t kGuard = 5;
  for (std::uint64_t position = 0; position < 48; ++position) {
    for (const std::size_t length : lengths) {
      for (std::uint64_t high : {0ull, 0x100000000ull}) {  // only the offset mod 16 counts
        Bytes bytes(data.begin(), data.begin() + length + kGuard);
        molt::DescrambleSpan(key, high + position, bytes.data(), length);
        for (std::size_t i = 0; i < length; ++i) {
          ASSERT_EQ(bytes[i], data[i] ^ key[(position + i) % 16])
              << "from " << position << ", length " << length << ", byte " << i;
        }
        for (std::size_t i = length; i < bytes.size(); ++i) {
          ASSERT_EQ(bytes[i], data[i]) << "past the end: from " << position << ", length "
                                       << length;
        }
      }
    }
  }
}

// Into another buffer (DescrambleAndCrc's path where the CRC-32 does not
// fold), from sources and to destinations at every alignment modulo 8;
// nothing written outside the destination.
TEST_P(DescrambleSpan, IntoAnotherBufferAtAnyAlignment) {
  const std::uint8_t* key = molt::detail::kPlainKey.bytes;
  std::mt19937 random(4);
  Bytes data(9000);
  for (std::uint8_t& byte : data) byte = static_cast<std::uint8_t>(random());
  constexpr std::size_t kGuard = 8;
  constexpr std::uint8_t kUntouched = 0xA5;
  for (std::size_t length = 0; length <= 8200; length += (length < 300 ? 1 : 97)) {
    const std::size_t from = length % 8;
    const std::size_t to = (length / 8) % 8;
    const std::uint64_t position = length % 23;
    std::uint8_t lineKey[molt::descramble_forms::kLine];
    for (std::size_t i = 0; i < sizeof lineKey; ++i) lineKey[i] = key[(position + i) % 16];
    Bytes destination(length + 2 * kGuard, kUntouched);
    molt::descramble_forms::XorLines(lineKey, data.data() + from, destination.data() + to,
                                     length);
    for (std::size_t i = 0; i < destination.size(); ++i) {
      const bool inside = i >= to && i < to + length;
      ASSERT_EQ(destination[i], inside ? data[from + i - to] ^ key[(position + i - to) % 16]
                                       : kUntouched)
          << "length " << length << " from +" << from << " to +" << to << ", byte " << i;
    }
  }
}

}  // namespace
