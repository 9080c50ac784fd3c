// The sound threads of Dovrel and Brenvik: both programs' quit orders end all
// five threads; an order that leaves one out keeps every object (they post to
// one another) instead of deleting a running thread.
#include <gtest/gtest.h>

#include "engine/sound/PlayNormSound.h"
#include "engine/sound/PlayPukSound.h"
#include "engine/sound/PlaySound.h"
#include "engine/sound/RecordSound.h"
#include "engine/sound/WriteSoundFile.h"
#include "notify/voice/PleerCore.h"
#include "shell/app/SoundThreads.h"

namespace {

struct Program {
    const char* name;
    CSoundThreads::FilePlayer kind;
    std::vector<CSoundThreads::Quit> order;
};

TEST(SoundThreads, EachProgramsQuitOrderEndsAllFiveThreads) {
    const Program programs[] = {{"Dovrel", CSoundThreads::FilePlayer::Puk, CSoundThreads::DovrelQuitOrder()},
                                {"Brenvik", CSoundThreads::FilePlayer::MM, CSoundThreads::ConsoleQuitOrder()}};
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.order.size(), 5u);
        CSoundThreads threads;
        threads.Start(p.kind, 0);
        ASSERT_TRUE(threads.Started());
        const bool mm = dynamic_cast<CPlayMMSound*>(threads.FilePlayerThread()) != nullptr;
        EXPECT_EQ(mm, p.kind == CSoundThreads::FilePlayer::MM);
        EXPECT_EQ(dynamic_cast<CPlayPukSound*>(threads.FilePlayerThread()) != nullptr,
                  p.kind == CSoundThreads::FilePlayer::Puk);
        for (CSoundThread* t : std::initializer_list<CSoundThread*>{
                 threads.FilePlayerThread(), threads.NormPlayer(), threads.CardPlayer(), threads.Recorder(), threads.Writer()})
            EXPECT_FALSE(t->HasEnded());
        EXPECT_TRUE(threads.Stop(p.order));
        EXPECT_FALSE(threads.Started());
        EXPECT_TRUE(threads.Stop(p.order));  // a second exit finds nothing to end
    }
}

TEST(SoundThreads, AThreadLeftOutOfTheOrderKeepsEveryObject) {
    CSoundThreads threads;
    threads.Start(CSoundThreads::FilePlayer::MM, 0);
    CPlayNormSound* norm = threads.NormPlayer();
    std::vector<CSoundThreads::Quit> order = CSoundThreads::ConsoleQuitOrder();
    order.pop_back();  // the file player CPlayNormSound is not asked to quit
    EXPECT_FALSE(threads.Stop(order));
    EXPECT_FALSE(threads.Started());
    // The abandoned player still runs and still ends when asked.
    EXPECT_FALSE(norm->HasEnded());
    norm->PostThreadMessage(WM_PLAY_QUIT);
    EXPECT_TRUE(norm->WaitForExit(10000));
}

}  // namespace
