// A picture of Palomir for looking at: the register with Cyrillic rows, a
// search by channel and the player with a recording loaded. The PNG goes
// beside the test program in the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPixmap>

#include "ViewerFixture.h"
#include "Screenshot.h"
#include "engine/sound/FakeSoundDevice.h"
#include "engine/sound/PlayPukSound.h"
#include "engine/sound/PlaySound.h"
#include "viewer/MainFrame.h"
#include "viewer/Palomir.h"
#include "viewer/PlayForm.h"
#include "viewer/SearchForm.h"

using namespace viewer;
using namespace viewertest;

TEST(Screenshot, PalomirWithASearchAndThePlayer) {
    ViewerRoot root(SpeakLayout::Viewer);
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    const char* names[] = {"Дежурная часть", "Приёмная", "Скорая помощь №3", "Щёлково-связь"};
    const char* places[] = {"Центральный пост", "Пост Ёлкино"};
    const char* numbers[] = {"84951234567", "89161234495", "+7 (495) 542-17-64", "", "112"};
    std::vector<Row> rows;
    // Rows cycle through channels 1 to 4 and two places. Every row with i % 5 == 3 is a missed
    // call with no length, type 9 and no file, and the rest alternate between types 1 and 2.
    for (int i = 0; i < 24; ++i) {
        Row r;
        r.channel = 1 + i % 4;
        r.channame = names[i % 4];
        r.place = places[i % 2];
        r.start = At(2025, 3, 10 + i / 6, 8 + i % 12, (i * 7) % 60, (i * 13) % 60);
        r.dlit = i % 5 == 3 ? 0 : 17 + i * 53;
        r.number = numbers[i % 5];
        r.type = i % 5 == 3 ? 9 : 1 + i % 2;
        r.protect = i % 6 == 1;
        r.file = i % 5 == 3 ? "" : "20250310\\rec" + std::to_string(i) + ".puk";
        rows.push_back(r);
    }
    const std::vector<long> recnos = root.Append(rows);
    // Only row 5 gets a recording, and it is the one played below.
    root.WritePuk(rows[5].file, rows[5], Samples(12000 * 3));

    CFakeSoundDevice fake;
    CPlayPukSound reader;
    CPlaySound player(8000, 16);
    // Both sound threads use the fake device with no settle delay, and they run until the quit
    // messages at the end.
    for (CSoundThread* t : {static_cast<CSoundThread*>(&reader), static_cast<CSoundThread*>(&player)}) {
        t->SetDevice(&fake);
        t->SetSettleMs(0);
        t->CreateThread();
    }
    {
        CUsbDoc doc;
        CMainFrame frame(&doc, &reader, &player);
        ASSERT_TRUE(frame.OnCreateClient());
        frame.resize(1280, 640);
        frame.show();
        QApplication::processEvents();
        SearchCriteria c;
        c.channels[2] = true;
        c.byType = true;
        // Channel 2 with type index 2 (speektype 1 or 2): rows 1, 5, 9, 13, 17 and 21 are on
        // channel 2, and 13 is a missed call, which leaves five.
        c.typeIndex = 2;
        frame.SearchPane()->SetCriteria(c);
        ASSERT_TRUE(frame.SearchPane()->OnSearch());
        CPalomir* g = frame.Grid();
        g->SetCurRecNo(recnos[5]);
        g->FillPage(true);
        // Row 9 is also on channel 2, so its mark shows on the page once the page is filled again.
        g->m_arrMarked = {recnos[9]};
        g->FillPage(false);
        g->OnPlay();
        QApplication::processEvents();
        EXPECT_EQ(frame.Player()->Label(1007)->text().toStdString(), "Канал  №  2:\"Приёмная\"");
        EXPECT_EQ(g->GetPageRowCount(), 5);  // channel 2, calls: one of the six is a missed call
        QApplication::processEvents();
        const std::string file = std::string(LR_SCREENSHOT_DIR) + "/palomir.png";
        EXPECT_TRUE(testutil::SavePicture(frame.grab().toImage(), file));
        frame.Player()->OnStop();
    }
    // The frame has gone out of scope before the threads are told to quit, and each thread is
    // waited on for up to 5000 ms.
    reader.PostThreadMessage(WM_PLAY_QUIT);
    reader.WaitForExit(5000);
    player.PostThreadMessage(WM_WAVEOUT_QUIT);
    player.WaitForExit(5000);
}
