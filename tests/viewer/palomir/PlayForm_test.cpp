// The panes together: the grid hands a recording to the player pane, the pane
// plays it to its end through the fake sound card, and in play-all mode the end
// of each recording (or "Стоп") plays the next record of the grid.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

#include "ViewerFixture.h"
#include "engine/sound/FakeSoundDevice.h"
#include "engine/sound/PlayPukSound.h"
#include "engine/sound/PlaySound.h"
#include "platform/qt/DialogRunner.h"
#include "viewer/MySlider.h"
#include "viewer/Palomir.h"
#include "viewer/PlayForm.h"

using namespace viewer;
using namespace viewertest;

TEST(PlayForm, PlayAllGoesThroughTheGrid) {
    ViewerRoot root;
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    std::vector<Row> rows(3);
    for (int i = 0; i < 3; ++i) {
        rows[i].channel = i + 1;
        rows[i].channame = "Канал " + std::to_string(i + 1);
        rows[i].start = At(2025, 3, 1, 10, i, 0);
        rows[i].dlit = 1;
        rows[i].file = "20250301\\r" + std::to_string(i) + ".puk";
        root.WritePuk(rows[i].file, rows[i], Samples(2000));
    }
    const std::vector<long> recnos = root.Append(rows);

    CFakeSoundDevice fake;
    fake.SetAutoPlay(true);
    CPlayPukSound reader;
    CPlaySound player(8000, 16);
    for (CSoundThread* t : {static_cast<CSoundThread*>(&reader), static_cast<CSoundThread*>(&player)}) {
        t->SetDevice(&fake);
        t->SetSettleMs(0);
        t->CreateThread();
    }
    {
        CUsbDoc doc;
        CPalomir grid(&doc);
        grid.resize(1000, 300);
        grid.show();
        QApplication::processEvents();
        grid.OnInitialUpdate();
        CPlayForm form(&doc, &reader, &player);
        form.OnInitialUpdate();
        EXPECT_EQ(form.Label(1026)->text().toStdString(), "Файл не выбран");
        EXPECT_FALSE(form.Button(1014)->isEnabled());

        grid.SetCurRecNo(recnos[0]);
        grid.FillPage(true);
        grid.OnPlayAll();
        EXPECT_EQ(form.Label(1007)->text().toStdString(), "Канал  №  1:\"Канал 1\"");
        EXPECT_EQ(form.Button(1014)->text().toStdString(), "Пауза");
        // Each recording plays to its end; its end plays the next one.
        ASSERT_TRUE(testutil::WaitUntil(
            [&] { return form.Label(1007)->text().toStdString() == "Канал  №  2:\"Канал 2\""; }, 20000,
            [] { QApplication::processEvents(); }));
        EXPECT_EQ(grid.m_nCurRecNo, recnos[1]);
        // "Стоп" in play-all mode goes on with the next record too.
        form.OnStop();
        EXPECT_EQ(form.Label(1007)->text().toStdString(), "Канал  №  3:\"Канал 3\"");
        ASSERT_TRUE(testutil::WaitUntil([&] { return boxes.Contains("Проигрывание завершено..."); }, 20000,
                                        [] { QApplication::processEvents(); }));
        EXPECT_FALSE(g_bPlayAll);
        EXPECT_EQ(form.Button(1014)->text().toStdString(), "Старт");
        EXPECT_FALSE(form.Button(1019)->isEnabled());

        // "Конвертация": the save dialog proposes a WAV file; the one chosen is written.
        const std::string target = root.Root() + "/saved.wav";
        QString suffix;
        {
            CDialogRunnerScope runner([&](QDialog& d) {
                auto& fd = static_cast<QFileDialog&>(d);
                suffix = fd.defaultSuffix();
                fd.selectFile(QString::fromStdString(target));
                return IDOK;
            });
            form.OnConvert();
        }
        EXPECT_EQ(suffix, "wav");
        EXPECT_TRUE(std::filesystem::exists(target));
        EXPECT_TRUE(std::filesystem::exists(root.Root() + "/saved.txt"));
    }
    reader.PostThreadMessage(WM_PLAY_QUIT);
    reader.WaitForExit(5000);
    player.PostThreadMessage(WM_WAVEOUT_QUIT);
    player.WaitForExit(5000);
}

TEST(PlayForm, ReadOnlyRegisterIsOpenedForReading) {
    ViewerRoot root;
    Row r;
    r.start = At(2025, 3, 1, 10, 0, 0);
    const std::vector<long> recnos = root.Append({r, r, r});
    {
        CFoxTblSpeak other("speak", UM_DELE | UM_RDWR, kSpeakStru);
        ASSERT_TRUE(other.Goto(recnos[1]));
        other.Edit();
        other.Delete(1);
        other.Write();
    }
    g_bReadOnly = true;
    CUsbDoc doc;
    CPalomir grid(&doc);
    grid.resize(1000, 300);
    grid.show();
    QApplication::processEvents();
    grid.OnInitialUpdate();
    ASSERT_TRUE(grid.Speak().IsOpen());
    EXPECT_EQ(grid.Speak().Mode() & UM_RDWR, 0u);
    EXPECT_EQ(grid.GetPageRowCount(), 2);  // the deleted row stays hidden
    EXPECT_EQ(grid.RowOf(recnos[1]), -1);
    g_bReadOnly = false;
}
