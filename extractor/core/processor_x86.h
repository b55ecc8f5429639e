// What the running x86 processor executes, and what state the operating
// system saves for it: the library's vector forms are chosen from these at
// run time, never from the build's target.
#pragma once

namespace molt::processor_x86 {

struct Features {
  bool sse2 = false;
  bool pclmul = false;
  // AVX2 with its ymm state saved by the system (XCR0 bits 1 and 2).
  bool avx2 = false;
  // AVX-512 F, BW and VL with the opmask and zmm state saved as well (XCR0
  // bits 5, 6 and 7).
  bool avx512 = false;
  // Carry-less multiplication of whole ymm (and, with avx512, zmm) registers.
  bool vpclmulqdq = false;
};

// Asked of the processor once, on the first call.
const Features& Ask();

}  // namespace molt::processor_x86
