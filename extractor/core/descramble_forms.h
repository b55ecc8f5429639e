// The forms of descrambling's XOR of whole spans with the line key (the
// key twice over, lined up with the span's first byte). All store the same
// bytes; the word form is the portable reference that the others are held
// to. The vector forms run only where the processor and the operating system
// have them, which is checked at run time, never assumed by the build.
#pragma once

#include <cstddef>
#include <cstdint>

namespace molt::descramble_forms {

inline constexpr std::size_t kLine = 32;

enum class XorForm {
  Words,   // two machine words at a time: the reference
  Sse2,    // 64 bytes a step in xmm registers
  Avx2,    // 128 bytes a step in ymm registers
  Avx512,  // 256 bytes a step in zmm registers, the tail under a byte mask
};

// Each XORs `length` bytes of `source` with `lineKey` (byte i goes with
// source[i], and with every byte a whole number of lines after it) and stores
// them at `destination`, which may be `source` itself.
void XorByWords(const std::uint8_t lineKey[kLine], const std::uint8_t* source,
                std::uint8_t* destination, std::size_t length);
// Only where XorFormSupported(form).
void XorBySse2(const std::uint8_t lineKey[kLine], const std::uint8_t* source,
               std::uint8_t* destination, std::size_t length);
void XorByAvx2(const std::uint8_t lineKey[kLine], const std::uint8_t* source,
               std::uint8_t* destination, std::size_t length);
void XorByAvx512(const std::uint8_t lineKey[kLine], const std::uint8_t* source,
                 std::uint8_t* destination, std::size_t length);

// Whether the running processor, and its operating system, have the form.
bool XorFormSupported(XorForm form);

// The form that DescrambleSpan and DescrambleAndCrc run: the fastest
// supported unless UseXorForm chose another.
XorForm ActiveXorForm();

// For tests and benchmarks: makes `form` the active one. False, and nothing
// changes, when the processor lacks it.
bool UseXorForm(XorForm form);

// `length` bytes XORed by the active form.
void XorLines(const std::uint8_t lineKey[kLine], const std::uint8_t* source,
              std::uint8_t* destination, std::size_t length);

}  // namespace molt::descramble_forms
