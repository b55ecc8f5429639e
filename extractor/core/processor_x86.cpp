// The processor's vector features (processor_x86.h) from CPUID, and the
// system's part from XCR0: a processor may have AVX or AVX-512 while the
// system does not save those registers on a task switch, and then they must
// not be used.
#include "processor_x86.h"

#include <cpuid.h>

#include <cstdint>

namespace molt::processor_x86 {
namespace {

// CPUID leaf 1, ECX.
constexpr unsigned kOsXsave = 1u << 27;
constexpr unsigned kAvx = 1u << 28;
// CPUID leaf 7 subleaf 0: EBX, then ECX.
constexpr unsigned kAvx2 = 1u << 5;
constexpr unsigned kAvx512F = 1u << 16;
constexpr unsigned kAvx512Bw = 1u << 30;
constexpr unsigned kAvx512Vl = 1u << 31;
constexpr unsigned kVpclmulqdq = 1u << 10;
// XCR0: the register states the system saves.
constexpr std::uint64_t kXmmYmmState = (1u << 1) | (1u << 2);
constexpr std::uint64_t kZmmState = kXmmYmmState | (1u << 5) | (1u << 6) | (1u << 7);

// XGETBV without the xsave target, which the plain build does not have; only
// called once CPUID has reported OSXSAVE.
std::uint64_t ReadXcr0() {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (std::uint64_t{high} << 32) | low;
}

Features AskOnce() {
  Features features;
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return features;
  features.sse2 = (edx & bit_SSE2) != 0;
  features.pclmul = features.sse2 && (ecx & bit_PCLMUL) != 0;
  if ((ecx & kOsXsave) == 0 || (ecx & kAvx) == 0) return features;
  const std::uint64_t xcr0 = ReadXcr0();
  if ((xcr0 & kXmmYmmState) != kXmmYmmState) return features;

  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return features;
  features.avx2 = (ebx & kAvx2) != 0;
  features.avx512 = features.avx2 && (ebx & kAvx512F) != 0 && (ebx & kAvx512Bw) != 0 &&
                    (ebx & kAvx512Vl) != 0 && (xcr0 & kZmmState) == kZmmState;
  features.vpclmulqdq = features.avx2 && features.pclmul && (ecx & kVpclmulqdq) != 0;
  return features;
}

}  // namespace

const Features& Ask() {
  static const Features features = AskOnce();
  return features;
}

}  // namespace molt::processor_x86
