// What the notification data tests share: a data root with `abonent`,
// `opovesh` and the folders "spisopov", "opovwave" and "REPORT", settings in
// memory, scripted message boxes, full rights, and helpers that add
// subscribers and lists.
#pragma once
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "fox/Fox.h"
#include "notify/tables/FoxTblAbonent.h"
#include "notify/tables/FoxTblObrspis.h"
#include "notify/tables/FoxTblOpovesh.h"
#include "notify/tables/SubscriberTables.h"
#include "platform/DataRoot.h"
#include "platform/MessageService.h"
#include "platform/Process.h"
#include "platform/Settings.h"
#include "platform/ShellGlobals.h"

namespace notifytest {

class NotifyFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"dbfs", "spisopov", "opovwave", "REPORT"}) std::filesystem::create_directories(root / d);
        SetDataRoot(root.Root());
        FoxSetDefault(g_strDbfsDir);
        ASSERT_TRUE(CreateAbonentTable(root / "dbfs"));
        ASSERT_TRUE(CreateOpoveshTable(root / "dbfs"));
        prevProfile = SetProfileStore(&settings);
        // The text viewer is a program that does nothing.
        settings.Set(kSettingsSection, "TextViewer", "true");
        g_AccessLevel = ACCESS_FULL;
        g_bListsChanged = 0;
    }
    void TearDown() override {
        SetProfileStore(prevProfile);
        FoxSetDefault("");
        SetDataRoot("");
        g_AccessLevel = ACCESS_FULL;
    }

    long Add(const std::string& fam, const std::string& number, const std::string& name = "Иван",
             const std::string& otdel = "", bool vip = false) {
        DemoSubscriber s;
        s.fam = fam;
        s.name = name;
        s.otch = "Петрович";
        s.number1 = number;
        s.otdel = otdel;
        s.vip = vip;
        return AddSubscriber(root / "dbfs", s);
    }
    // Record number of the subscriber with id `id` (0 when none).
    long RecnoOf(long id) {
        CFoxTblAbonent t;
        if (!t.m_tagUniccod.Seek("==", id)) return 0;
        return t.RecNo();
    }
    std::vector<long> ListFile(const std::string& name) {
        std::vector<long> ids;
        CFoxTblObrspis t;
        if (!t.Open(root / ("spisopov/" + name + ".dbf"))) return ids;
        for (bool on = t.Rewind(); on && !t.Eof(); on = t.Next()) ids.push_back(t.m_Uninum.GetLng());
        return ids;
    }

    testutil::TempDir root;
    CMemorySettingsStore settings;
    ISettingsStore* prevProfile = nullptr;
    CScriptedMessageService boxes;
    CMessageServiceScope boxScope{&boxes};
};

}  // namespace notifytest
