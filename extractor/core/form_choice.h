// Which form of a computation runs (crc32_forms.h, descramble_forms.h): the
// fastest that the processor has, asked on first use, unless a test or
// benchmark chose another.
#pragma once

#include <atomic>

namespace molt {

template <typename Form>
class FormChoice {
 public:
  // The chosen form; on the first call, the one that `fastest` gives.
  Form Active(Form (*fastest)()) {
    int form = chosen_.load(std::memory_order_relaxed);
    if (form == kUnchosen) {
      form = static_cast<int>(fastest());
      chosen_.store(form, std::memory_order_relaxed);
    }
    return static_cast<Form>(form);
  }

  // Only with a form that the processor has.
  void Use(Form form) { chosen_.store(static_cast<int>(form), std::memory_order_relaxed); }

 private:
  static constexpr int kUnchosen = -1;
  std::atomic<int> chosen_{kUnchosen};
};

}  // namespace molt
