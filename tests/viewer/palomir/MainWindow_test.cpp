// The register grid in Palomir's main window as the program makes it: the
// panes get their initial updates before the window is shown, and the grid
// still opens on a full page of the newest rows, the cursor on the last one.
#include <gtest/gtest.h>

#include <QApplication>

#include "ViewerFixture.h"
#include "engine/sound/FakeSoundDevice.h"
#include "engine/sound/PlayPukSound.h"
#include "engine/sound/PlaySound.h"
#include "viewer/MainFrame.h"
#include "viewer/Palomir.h"

using namespace viewer;
using namespace viewertest;

namespace {

// Sound threads on a fake device, stopped at the end.
struct SoundThreads {
    CFakeSoundDevice fake;
    CPlayPukSound reader;
    CPlaySound player{8000, 16};
    SoundThreads() {
        for (CSoundThread* t : {static_cast<CSoundThread*>(&reader), static_cast<CSoundThread*>(&player)}) {
            t->SetDevice(&fake);
            t->SetSettleMs(0);
            t->CreateThread();
        }
    }
    ~SoundThreads() {
        reader.PostThreadMessage(WM_PLAY_QUIT);
        reader.WaitForExit(5000);
        player.PostThreadMessage(WM_WAVEOUT_QUIT);
        player.WaitForExit(5000);
    }
};

// The page ends at the last record with the cursor on it, every row of it in
// sight, and only its last (cut) row is left empty.
void ExpectEndPageOnTheLastRecord(CPalomir& g, long last) {
    const int rows = g.GetRowsPerPage();
    ASSERT_GT(rows, 2);
    EXPECT_EQ(g.GetPageRowCount(), rows - 1);
    ASSERT_GT(g.GetPageRowCount(), 0);
    EXPECT_EQ(g.GetPage().back().nRecNo, last);
    EXPECT_EQ(g.m_nCurRecNo, last);
    EXPECT_EQ(g.GetCurRow(), g.GetPageRowCount() - 1);
    EXPECT_LE(g.RowTop(g.GetPageRowCount() - 1) + g.GetRowHeight(), g.viewport()->height());
}

TEST(MainWindow, TheGridOpensOnAFullPageEndingAtTheLastRecordAndKeepsItWhenTheWindowGrows) {
    ViewerRoot root(SpeakLayout::Viewer);
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    std::vector<Row> rows;
    for (int i = 0; i < 80; ++i) {
        Row r;
        r.channel = 1 + i % 4;
        r.channame = "Канал " + std::to_string(r.channel);
        r.start = At(2025, 3, 1 + i / 24, i % 24, 0, 0);
        r.dlit = 10 + i;
        r.number = std::to_string(1000 + i);
        rows.push_back(r);
    }
    const long last = root.Append(rows).back();
    SoundThreads sound;
    CUsbDoc doc;
    CMainFrame frame(&doc, &sound.reader, &sound.player);
    ASSERT_TRUE(frame.OnCreateClient());
    frame.show();
    QApplication::processEvents();
    CPalomir& g = *frame.Grid();
    ASSERT_LT(g.GetRowsPerPage(), static_cast<int>(rows.size()));
    {
        SCOPED_TRACE("default size");
        ExpectEndPageOnTheLastRecord(g, last);
    }
    const int before = g.GetRowsPerPage();
    frame.resize(frame.width() + 200, frame.height() + 300);
    QApplication::processEvents();
    ASSERT_GT(g.GetRowsPerPage(), before);
    {
        SCOPED_TRACE("grown");
        ExpectEndPageOnTheLastRecord(g, last);
    }
}

}  // namespace
