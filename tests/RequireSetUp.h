// A step the ground of a test needs (its tables made, its rows written): when
// it fails, nothing the test goes on to check means anything, and going on may
// only hang it in a dialog that waits for an answer. REQUIRE_SETUP records the
// failure and ends the test at once, also from a constructor (of a fixture or
// of an object in the test's body), from which ASSERT cannot end the test: it
// throws, and gtest reports the exception and ends the test there.
#pragma once
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace testutil {

struct SetUpFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline void RequireSetUp(bool ok, const char* what, const char* file, int line) {
    if (ok) return;
    ADD_FAILURE_AT(file, line) << "the test's ground could not be made: " << what;
    throw SetUpFailed(std::string("set-up failed: ") + what);
}

}  // namespace testutil

#define REQUIRE_SETUP(condition) ::testutil::RequireSetUp(static_cast<bool>(condition), #condition, __FILE__, __LINE__)
