// The vector forms of descrambling (descramble_forms.h) for x86 processors.
// The key repeats every 16 bytes, so one vector of the line key, of any of
// the three widths, goes with every vector of the span at a multiple of its
// width; what is short of a whole vector goes to the word form, or, with
// AVX-512, under a byte mask (masked-off bytes are neither read nor written,
// so nothing past the span is touched).
//
// The functions carry their own target attribute and are reached only after
// XorFormSupported() has asked the processor (processor_x86.h), so the rest
// of the library stays built for the plain target. Each keeps its key and one
// vector in registers: no spills, with the 32-bit build's eight vector
// registers as with more. On 32-bit targets they realign the stack on entry
// (force_align_arg_pointer), as 32-bit Windows may call with a stack aligned
// to 4 bytes; on 64-bit Windows, where GCC cannot realign it for 32- and
// 64-byte spills, this source is assembled with every aligned vector move
// made unaligned (extractor/CMakeLists.txt).
#include <immintrin.h>

#include "descramble_forms.h"
#include "processor_x86.h"

#if defined(__i386__)
#define MOLT_XOR_TARGET(features) __attribute__((target(features), force_align_arg_pointer))
#else
#define MOLT_XOR_TARGET(features) __attribute__((target(features)))
#endif

namespace molt::descramble_forms {

namespace {

// One vector of each width as GCC's and Clang's generic vectors: the loop
// below is written once, and compiled for the target of the function it is
// inlined into.
using Vector16 = std::uint8_t __attribute__((vector_size(16)));
using Vector32 = std::uint8_t __attribute__((vector_size(32)));

template <typename Vector>
[[gnu::always_inline]] inline void XorVectors(const std::uint8_t lineKey[kLine],
                                              const std::uint8_t* source,
                                              std::uint8_t* destination, std::size_t length) {
  static_assert(sizeof(Vector) <= kLine);
  Vector key;
  __builtin_memcpy(&key, lineKey, sizeof key);
  std::size_t done = 0;
  for (; length - done >= sizeof key; done += sizeof key) {
    Vector bytes;
    __builtin_memcpy(&bytes, source + done, sizeof bytes);
    bytes ^= key;
    __builtin_memcpy(destination + done, &bytes, sizeof bytes);
  }
  XorByWords(lineKey, source + done, destination + done, length - done);
}

}  // namespace

MOLT_XOR_TARGET("sse2")
void XorBySse2(const std::uint8_t lineKey[kLine], const std::uint8_t* source,
               std::uint8_t* destination, std::size_t length) {
  XorVectors<Vector16>(lineKey, source, destination, length);
}

MOLT_XOR_TARGET("avx2")
void XorByAvx2(const std::uint8_t lineKey[kLine], const std::uint8_t* source,
               std::uint8_t* destination, std::size_t length) {
  XorVectors<Vector32>(lineKey, source, destination, length);
}

MOLT_XOR_TARGET("avx2,avx512f,avx512bw,avx512vl")
void XorByAvx512(const std::uint8_t lineKey[kLine], const std::uint8_t* source,
                 std::uint8_t* destination, std::size_t length) {
  // The zero-masked broadcast with every quadword kept: the same
  // instruction, where GCC 12's unmasked one warns of its undefined source.
  constexpr __mmask8 kAllQuadwords = 0xFF;
  const __m512i key = _mm512_maskz_broadcast_i64x4(
      kAllQuadwords, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lineKey)));
  std::size_t done = 0;
  for (; length - done >= sizeof key; done += sizeof key) {
    const __m512i bytes = _mm512_loadu_si512(source + done);
    _mm512_storeu_si512(destination + done, _mm512_xor_si512(bytes, key));
  }
  const __mmask64 rest = (__mmask64{1} << (length - done)) - 1;  // fewer than 64 bytes
  const __m512i bytes = _mm512_maskz_loadu_epi8(rest, source + done);
  _mm512_mask_storeu_epi8(destination + done, rest, _mm512_xor_si512(bytes, key));
}

bool XorFormSupported(XorForm form) {
  const processor_x86::Features& features = processor_x86::Ask();
  switch (form) {
    case XorForm::Avx512:
      return features.avx512;
    case XorForm::Avx2:
      return features.avx2;
    case XorForm::Sse2:
      return features.sse2;
    case XorForm::Words:
      break;
  }
  return true;
}

}  // namespace molt::descramble_forms
