// The remote-start executor over lines of the test's own (RunRig.h) and its
// mailbox "dbfs/extstart.dbf" in the job tests' data root: the mailbox made
// empty, its record read and edited as the console does, the executor's
// once-a-second tick and the calls it opened ended by the test.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "notify/remote/RemoteStartExecutor.h"
#include "notify/run/RunRig.h"
#include "notify/tables/FoxTblExtstart.h"
#include "platform/Clock.h"
#include "platform/Text.h"

namespace remotetest {
using namespace runtest;

using Mailbox = ExtstartRecord;

class ExecutorTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        ASSERT_TRUE(CFoxTblExtstart::CreateMailbox(MailboxPath()));
        exec = std::make_unique<CRemoteStartExecutor>(&lines);
    }
    void TearDown() override {
        exec.reset();
        JobTest::TearDown();
    }

    std::string MailboxPath() const { return data.Dir("dbfs/extstart.dbf"); }
    Mailbox Read() {
        const Mailbox m = CFoxTblExtstart::Read(MailboxPath());
        EXPECT_TRUE(m.opened);
        return m;
    }
    // One edit of the record, as the console makes it.
    void Edit(const std::function<void(CFoxTblExtstart&)>& change) {
        CFoxTblExtstart t;
        ASSERT_TRUE(t.Open(MailboxPath(), UM_DELE | UM_RDWR));
        ASSERT_TRUE(t.Goto(1));
        ASSERT_TRUE(t.Edit());
        change(t);
        ASSERT_TRUE(t.Write());
    }
    // The executor's tick, one a second.
    void Tick() {
        Clock::Advance(1000);
        exec->Tick();
    }
    // Ends every open call with the outcome `outcome` gives its number.
    void FinishAll(const std::function<int(const std::string&)>& outcome) {
        const auto open = lines.open;
        for (const auto& c : open) lines.Finish(c.cookie, outcome(c.number));
    }

    CFakeLines lines{4};
    std::unique_ptr<CRemoteStartExecutor> exec;
};

}  // namespace remotetest
