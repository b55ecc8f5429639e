// The wide folding form of the CRC-32 (crc32_forms.h) for x86 processors
// with carry-less multiplication of whole zmm registers (VPCLMULQDQ with
// AVX-512 F, BW and VL).
//
// The folding is crc32_fold_x86.cpp's, four blocks to a register: each
// 64-byte lane holds four consecutive 16-byte blocks, and one VPCLMULQDQ pair
// carries all four forward by the same distance, so one constant, broadcast
// to the four places, serves the lane. Four lanes are carried 256 bytes at a
// time, side by side; then folded into one lane, which is carried on 64 bytes
// at a time while whole lanes remain. Its four blocks are carried onto the
// last by 48, 32 and 16 bytes (a different constant in each place) and
// summed, and the 128-bit fold finishes as the narrow form's does. Spans
// shorter than one step go to the narrow form.
//
// Registers: four lanes, the stride constant, the key, one loaded lane and
// one product in flight are eight zmm registers, all that a 32-bit build has
// (zmm0-7). GCC keeps them there; Clang spills a few in a 32-bit build, to
// the stack that the function realigns (below). A 64-bit build has 32 and
// spills nothing.
//
// Stack alignment: the functions below are reached only after
// WideFoldingSupported(), and carry their own target attribute, so the rest
// of the library stays built for the plain target. On 32-bit targets they
// realign the stack on entry (force_align_arg_pointer), as 32-bit Windows may
// call with a stack aligned to 4 bytes. GCC for 64-bit Windows cannot realign
// the stack for 64-byte locals or spills; should one reach the stack it gets
// only 16-byte alignment, so this source is assembled there with every
// aligned vector move made unaligned (-Wa,-muse-unaligned-vector-move,
// extractor/CMakeLists.txt), and no vmovdqa64 to the stack can fault.
#include <immintrin.h>

#include "crc32_fold_x86.h"
#include "crc32_forms.h"
#include "processor_x86.h"

#if defined(__i386__)
#define MOLT_WIDE_FOLDING_TARGET                                              \
  __attribute__((target("sse2,pclmul,avx2,avx512f,avx512bw,avx512vl,vpclmulqdq"), \
                 force_align_arg_pointer))
#else
#define MOLT_WIDE_FOLDING_TARGET \
  __attribute__((target("sse2,pclmul,avx2,avx512f,avx512bw,avx512vl,vpclmulqdq")))
#endif

namespace molt::crc32_forms {
namespace {

using fold_x86::Distance;
using fold_x86::FoldDistance;

constexpr std::size_t kLaneBytes = 4 * fold_x86::kBlock;
constexpr std::size_t kLanes = 4;
constexpr std::size_t kStride = kLanes * kLaneBytes;

// The broadcasts and extractions are their zero-masked forms with every
// element kept: the same instructions, where GCC 12's unmasked ones warn of
// their undefined source operand (-Wuninitialized).
constexpr __mmask8 kAllQuadwords = 0xFF;
constexpr __mmask16 kAllDoublewords = 0xFFFF;

// `block` in each of the four places.
MOLT_WIDE_FOLDING_TARGET inline __m512i Broadcast(__m128i block) {
  return _mm512_maskz_broadcast_i32x4(kAllDoublewords, block);
}

// The same distance in each of the four places.
MOLT_WIDE_FOLDING_TARGET inline __m512i Broadcast(FoldDistance distance) {
  return Broadcast(fold_x86::Constants(distance));
}

// Each block of `lane` times x^D mod P, XORed into `onto`.
MOLT_WIDE_FOLDING_TARGET inline __m512i CarryOnto(__m512i lane, __m512i distance, __m512i onto) {
  constexpr int kXorOfThree = 0x96;
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(lane, distance, 0x00),
                                   _mm512_clmulepi64_epi128(lane, distance, 0x11), onto,
                                   kXorOfThree);
}

// The lane at offset `at` of the data; when descrambling, XORed with the key
// and stored at the destination first.
template <bool kDescramble>
MOLT_WIDE_FOLDING_TARGET inline __m512i TakeLane(const std::uint8_t* source,
                                                 std::uint8_t* destination, std::size_t at,
                                                 __m512i key) {
  __m512i lane = _mm512_loadu_si512(source + at);
  if constexpr (kDescramble) {
    lane = _mm512_xor_si512(lane, key);
    _mm512_storeu_si512(destination + at, lane);
  }
  return lane;
}

// The lane's four blocks carried onto its last and summed: block i stands
// 16 * (3 - i) bytes before the last. The last block's place has no
// multiplier; it is added as it is.
MOLT_WIDE_FOLDING_TARGET inline __m128i FoldLaneToBlock(__m512i lane) {
  constexpr FoldDistance k48 = Distance(8 * 48);
  constexpr FoldDistance k32 = Distance(8 * 32);
  constexpr FoldDistance k16 = Distance(8 * 16);
  const __m512i toLast = _mm512_set_epi64(
      0, 0, static_cast<long long>(k16.forLow), static_cast<long long>(k16.forHigh),
      static_cast<long long>(k32.forLow), static_cast<long long>(k32.forHigh),
      static_cast<long long>(k48.forLow), static_cast<long long>(k48.forHigh));
  const __m512i carried = _mm512_xor_si512(_mm512_clmulepi64_epi128(lane, toLast, 0x00),
                                           _mm512_clmulepi64_epi128(lane, toLast, 0x11));
  const __m256i halves =
      _mm256_xor_si256(_mm512_maskz_extracti64x4_epi64(kAllQuadwords, carried, 0),
                       _mm512_maskz_extracti64x4_epi64(kAllQuadwords, carried, 1));
  constexpr __mmask8 kFourDoublewords = 0xF;
  return _mm_xor_si128(
      _mm_xor_si128(_mm256_castsi256_si128(halves), _mm256_extracti128_si256(halves, 1)),
      _mm512_maskz_extracti32x4_epi32(kFourDoublewords, lane, 3));
}

// Entry: at least kStride bytes. Without descrambling, destination is unused
// and the CRC-32 is taken over the source.
template <bool kDescramble>
MOLT_WIDE_FOLDING_TARGET std::uint32_t WideFold(std::uint32_t crcRegister,
                                                const std::uint8_t* source,
                                                std::uint8_t* destination, std::size_t length,
                                                const std::uint8_t lineKey[16]) {
  const __m128i blockKey = kDescramble
                               ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(lineKey))
                               : _mm_setzero_si128();
  const __m512i key = Broadcast(blockKey);
  // The lane loops are unrolled so that the lanes stay in registers rather
  // than in an array on the stack.
  __m512i lanes[kLanes];
#pragma GCC unroll 4
  for (std::size_t lane = 0; lane < kLanes; ++lane) {
    lanes[lane] = TakeLane<kDescramble>(source, destination, lane * kLaneBytes, key);
  }
  // The register counts as XORed into the first four bytes.
  lanes[0] = _mm512_xor_si512(
      lanes[0], _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(crcRegister))));

  std::size_t done = kStride;
  const __m512i oneStride = Broadcast(Distance(8 * kStride));
  for (; length - done >= kStride; done += kStride) {
#pragma GCC unroll 4
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
      const std::size_t at = done + lane * kLaneBytes;
      lanes[lane] =
          CarryOnto(lanes[lane], oneStride, TakeLane<kDescramble>(source, destination, at, key));
    }
  }

  const __m512i oneLane = Broadcast(Distance(8 * kLaneBytes));
  __m512i folded = lanes[0];
#pragma GCC unroll 4
  for (std::size_t lane = 1; lane < kLanes; ++lane) {
    folded = CarryOnto(folded, oneLane, lanes[lane]);
  }
  for (; length - done >= kLaneBytes; done += kLaneBytes) {
    folded = CarryOnto(folded, oneLane, TakeLane<kDescramble>(source, destination, done, key));
  }
  return fold_x86::FinishFold<kDescramble>(FoldLaneToBlock(folded), source, destination, done,
                                           length, blockKey, lineKey);
}

}  // namespace

bool WideFoldingSupported() {
  const processor_x86::Features& features = processor_x86::Ask();
  return features.avx512 && features.vpclmulqdq;
}

std::uint32_t CrcByWideFolding(std::uint32_t crcRegister, const std::uint8_t* data,
                               std::size_t length) {
  if (length < kStride) return CrcByFolding(crcRegister, data, length);
  return WideFold<false>(crcRegister, data, nullptr, length, nullptr);
}

std::uint32_t DescrambleAndCrcByWideFolding(const std::uint8_t lineKey[16],
                                            const std::uint8_t* source, std::uint8_t* destination,
                                            std::size_t length, std::uint32_t crcRegister) {
  if (length < kStride) {
    return DescrambleAndCrcByFolding(lineKey, source, destination, length, crcRegister);
  }
  return WideFold<true>(crcRegister, source, destination, length, lineKey);
}

}  // namespace molt::crc32_forms
