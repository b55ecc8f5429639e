// The vector forms of descrambling (descramble_forms.h) on processors the
// library has none for: never supported, so never chosen; the entries fall
// back to the word form should anything call them.
#include "descramble_forms.h"

namespace molt::descramble_forms {

bool XorFormSupported(XorForm form) { return form == XorForm::Words; }

void XorBySse2(const std::uint8_t lineKey[kLine], const std::uint8_t* source,
               std::uint8_t* destination, std::size_t length) {
  XorByWords(lineKey, source, destination, length);
}

void XorByAvx2(const std::uint8_t lineKey[kLine], const std::uint8_t* source,
               std::uint8_t* destination, std::size_t length) {
  XorByWords(lineKey, source, destination, length);
}

void XorByAvx512(const std::uint8_t lineKey[kLine], const std::uint8_t* source,
                 std::uint8_t* destination, std::size_t length) {
  XorByWords(lineKey, source, destination, length);
}

}  // namespace molt::descramble_forms
