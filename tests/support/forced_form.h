// A test run under one form of a computation that has several (the CRC-32's,
// descrambling's XOR), forced for the test and given back after it; skipped,
// not failed, where the processor lacks the form.
#pragma once

#include <gtest/gtest.h>

template <typename Form, bool (*kUse)(Form), Form (*kActive)()>
class ForcedFormTest : public testing::TestWithParam<Form> {
 protected:
  void SetUp() override {
    if (!kUse(this->GetParam())) {
      GTEST_SKIP() << "the processor (or its system) lacks what this form executes";
    }
  }
  void TearDown() override { kUse(before_); }

 private:
  const Form before_ = kActive();
};
