// The ground of the viewer's tests: a data root whose tables cannot be made
// ends its test at once, before any view or dialog opens on it.
#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>

#include "ViewerFixture.h"

namespace {

// In a child of its own, where no file may grow (the tables' headers cannot be
// written): 3 when making the root ended the test, 0 when it went on.
[[noreturn]] void MakeARootThatCannotWriteItsTables() {
    signal(SIGXFSZ, SIG_IGN);
    rlimit none{};
    setrlimit(RLIMIT_FSIZE, &none);
    try {
        viewertest::ViewerRoot root;
    } catch (const testutil::SetUpFailed&) {
        std::_Exit(3);
    }
    std::_Exit(0);
}

TEST(ViewerRootDeathTest, ARootWhoseTablesCannotBeMadeEndsItsTestAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(MakeARootThatCannotWriteItsTables(), ::testing::ExitedWithCode(3), "");
}

}  // namespace
