// What Dovrel's tests stand on: a data root folder of their own, settings in
// memory in place of the process's own, and message boxes answered by script.
#pragma once
#include <gtest/gtest.h>

#include "TestUtil.h"
#include "platform/MessageService.h"
#include "platform/Settings.h"

namespace shelltest {

class ShellTest : public ::testing::Test {
protected:
    // The settings in memory take the place of the process's own.
    void UseMemorySettings() {
        prevProfile = SetProfileStore(&settings);
        prevIni = SetWinIniStore(&ini);
    }
    // The settings that were in place before.
    void RestoreSettings() {
        SetProfileStore(prevProfile);
        SetWinIniStore(prevIni);
    }

    testutil::TempDir root;
    CMemorySettingsStore settings, ini;
    ISettingsStore* prevProfile = nullptr;
    ISettingsStore* prevIni = nullptr;
    CScriptedMessageService boxes;
    CMessageServiceScope boxScope{&boxes};
};

}  // namespace shelltest
