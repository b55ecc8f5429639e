// The folding form of the CRC-32 (crc32_forms.h) for x86 processors with
// carry-less multiplication (PCLMULQDQ).
//
// The bytes are taken as one polynomial over GF(2), bit-reflected: in a
// 16-byte block loaded into a vector register, bit i is the coefficient of
// x^(127 - i). A block X that stands D bits before block Y is carried onto Y
// as X * x^D mod P, which has at most 96 bits and is XORed into Y. Splitting
// X into its high-degree quadword H (the low half of the register) and its
// low-degree quadword L, X * x^D = H * x^(64 + D) + L * x^D, and each product
// is one carry-less multiplication by a 32-bit constant. Four blocks are
// carried 64 bytes at a time, side by side; then they are folded into one,
// the remaining whole blocks carried on one by one, and the last block's
// remainder taken by the sliced form, as the CRC-32 of those 16 bytes from a
// zero register. Bytes short of a whole block go through the tables too.
//
// The functions that execute these instructions carry their own target
// attribute and are reached only after FoldingSupported() has asked the
// processor (processor_x86.h), so the rest of the library stays built for the plain target.
#include <immintrin.h>

#include "crc32_fold_x86.h"
#include "crc32_forms.h"
#include "processor_x86.h"

namespace molt::crc32_forms {
namespace {

using fold_x86::CarryForward;
using fold_x86::Constants;
using fold_x86::kBlock;
using fold_x86::TakeBlock;

// Four lanes keep the multiplier busy; more would not fit the 32-bit build's
// eight vector registers.
constexpr std::size_t kLanes = 4;
constexpr std::size_t kStride = kLanes * kBlock;

constexpr fold_x86::FoldDistance kOneStride = fold_x86::Distance(8 * kStride);

// Entry: at least kStride bytes. Without descrambling, destination is unused
// and the CRC-32 is taken over the source.
template <bool kDescramble>
MOLT_FOLDING_TARGET std::uint32_t Fold(std::uint32_t crcRegister, const std::uint8_t* source,
                                       std::uint8_t* destination, std::size_t length,
                                       const std::uint8_t lineKey[16]) {
  const __m128i key = kDescramble
                          ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(lineKey))
                          : _mm_setzero_si128();
  __m128i lanes[kLanes];
  for (std::size_t lane = 0; lane < kLanes; ++lane) {
    lanes[lane] = TakeBlock<kDescramble>(source, destination, lane * kBlock, key);
  }
  // The register counts as XORed into the first four bytes.
  lanes[0] = _mm_xor_si128(lanes[0], _mm_cvtsi32_si128(static_cast<int>(crcRegister)));

  std::size_t done = kStride;
  const __m128i oneStride = Constants(kOneStride);
  for (; length - done >= kStride; done += kStride) {
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
      const std::size_t at = done + lane * kBlock;
      lanes[lane] = _mm_xor_si128(CarryForward(lanes[lane], oneStride),
                                  TakeBlock<kDescramble>(source, destination, at, key));
    }
  }

  const __m128i oneBlock = Constants(fold_x86::kOneBlock);
  __m128i folded = lanes[0];
  for (std::size_t lane = 1; lane < kLanes; ++lane) {
    folded = _mm_xor_si128(CarryForward(folded, oneBlock), lanes[lane]);
  }
  return fold_x86::FinishFold<kDescramble>(folded, source, destination, done, length, key,
                                           lineKey);
}

}  // namespace

bool FoldingSupported() { return processor_x86::Ask().pclmul; }

std::uint32_t CrcByFolding(std::uint32_t crcRegister, const std::uint8_t* data,
                           std::size_t length) {
  if (length < kStride) return CrcBySlices(crcRegister, data, length);
  return Fold<false>(crcRegister, data, nullptr, length, nullptr);
}

std::uint32_t DescrambleAndCrcByFolding(const std::uint8_t lineKey[16], const std::uint8_t* source,
                                        std::uint8_t* destination, std::size_t length,
                                        std::uint32_t crcRegister) {
  if (length < kStride) {
    for (std::size_t i = 0; i < length; ++i) destination[i] = source[i] ^ lineKey[i % kBlock];
    return CrcBySlices(crcRegister, destination, length);
  }
  return Fold<true>(crcRegister, source, destination, length, lineKey);
}

}  // namespace molt::crc32_forms
