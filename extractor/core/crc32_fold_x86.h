// What the x86 folding forms of the CRC-32 share (crc32_fold_x86.cpp explains
// the folding): the multipliers for a distance, the carry of one 16-byte
// block, and the finish from a folded block to the register. Included only by
// the sources that execute these instructions behind a run-time check.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "crc32_forms.h"

// 32-bit Windows may call into the library with a stack aligned to only 4
// bytes; the vector functions realign it for their spills.
#if defined(__i386__)
#define MOLT_FOLDING_TARGET __attribute__((target("sse2,pclmul"), force_align_arg_pointer))
#else
#define MOLT_FOLDING_TARGET __attribute__((target("sse2,pclmul")))
#endif

namespace molt::crc32_forms::fold_x86 {

constexpr std::uint32_t kPolynomial = 0x04C11DB7;  // x^32 + ... + 1 without its x^32 term
constexpr std::size_t kBlock = 16;

// x^n mod P, bit d holding the coefficient of x^d.
constexpr std::uint32_t PowerOfXModP(unsigned n) {
  std::uint32_t remainder = 1;
  for (unsigned i = 0; i < n; ++i) {
    remainder = (remainder << 1) ^ ((remainder & 0x80000000u) != 0 ? kPolynomial : 0);
  }
  return remainder;
}

// The multiplier that makes a quadword of the bit-reflected layout into the
// quadword times x^n. Read in the 128-bit layout, the carry-less product of
// two reflected quadwords stands for x times their product (bit i + j stands
// for x^(127 - i - j) where the product has x^(126 - i - j)), so the constant
// is x^(n - 1) mod P, its coefficient of x^d at bit 63 - d.
constexpr std::uint64_t Multiplier(unsigned n) {
  const std::uint32_t remainder = PowerOfXModP(n - 1);
  std::uint64_t reflected = 0;
  for (unsigned d = 0; d < 32; ++d) {
    if ((remainder >> d) & 1) reflected |= std::uint64_t{1} << (63 - d);
  }
  return reflected;
}

// The two multipliers that carry a block D bits forward: for its
// high-degree quadword (the low half) and for its low-degree one.
struct FoldDistance {
  std::uint64_t forHigh;
  std::uint64_t forLow;
};

constexpr FoldDistance Distance(unsigned bits) { return {Multiplier(64 + bits), Multiplier(bits)}; }

constexpr FoldDistance kOneBlock = Distance(8 * kBlock);

MOLT_FOLDING_TARGET inline __m128i Constants(FoldDistance distance) {
  return _mm_set_epi64x(static_cast<long long>(distance.forLow),
                        static_cast<long long>(distance.forHigh));
}

// `block` times x^D mod P, not yet reduced below 96 bits.
MOLT_FOLDING_TARGET inline __m128i CarryForward(__m128i block, __m128i distance) {
  return _mm_xor_si128(_mm_clmulepi64_si128(block, distance, 0x00),
                       _mm_clmulepi64_si128(block, distance, 0x11));
}

// The block at offset `at` of the data; when descrambling, XORed with the
// key and stored at the destination first.
template <bool kDescramble>
MOLT_FOLDING_TARGET inline __m128i TakeBlock(const std::uint8_t* source, std::uint8_t* destination,
                                             std::size_t at, __m128i key) {
  __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + at));
  if constexpr (kDescramble) {
    block = _mm_xor_si128(block, key);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + at), block);
  }
  return block;
}

// From `folded`, the blocks before `done` carried into one, to the register
// over all `length` bytes: the remaining whole blocks are carried on one by
// one and the last block's remainder taken by the sliced form, as the CRC-32
// of those 16 bytes from a zero register. The fewer than 16 bytes left go
// through the tables too. `done` is a whole number of blocks, so their key
// starts at byte 0 of the line key.
template <bool kDescramble>
MOLT_FOLDING_TARGET inline std::uint32_t FinishFold(__m128i folded, const std::uint8_t* source,
                                                    std::uint8_t* destination, std::size_t done,
                                                    std::size_t length, __m128i key,
                                                    const std::uint8_t lineKey[16]) {
  const __m128i oneBlock = Constants(kOneBlock);
  for (; length - done >= kBlock; done += kBlock) {
    folded = _mm_xor_si128(CarryForward(folded, oneBlock),
                           TakeBlock<kDescramble>(source, destination, done, key));
  }

  std::uint8_t last[kBlock];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(last), folded);
  const std::uint32_t crcRegister = CrcBySlices(0, last, kBlock);

  const std::size_t rest = length - done;
  if constexpr (kDescramble) {
    for (std::size_t i = 0; i < rest; ++i) destination[done + i] = source[done + i] ^ lineKey[i];
    return CrcBySlices(crcRegister, destination + done, rest);
  }
  return CrcBySlices(crcRegister, source + done, rest);
}

}  // namespace molt::crc32_forms::fold_x86
