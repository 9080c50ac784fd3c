// The application's day logs of a data root, as the tests read them.
#pragma once
#include <filesystem>
#include <string>

#include "TestUtil.h"
#include "platform/CodePage.h"

namespace testutil {

// Every day's log file in `folder` (a data root's "LOG"), as one UTF-8 text;
// empty when there is none.
inline std::string DayLogText(const std::filesystem::path& folder) {
    std::string all;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        all += cp::Cp1251ToUtf8(ReadFile(e.path().string()));
    return all;
}

}  // namespace testutil
