// Shared set-up of the notification-job tests: a data root with the subscriber
// directory, the list register, the list, message and report folders; settings
// in memory; a scripted message service; a fake clock; and helpers that add
// subscribers and start jobs the way the start paths do.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RequireSetUp.h"
#include "TestUtil.h"
#include "fox/Fox.h"
#include "notify/job/NotificationJob.h"
#include "notify/tables/FoxTblAbonent.h"
#include "notify/tables/FoxTblReport.h"
#include "notify/tables/SubscriberTables.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/DataRoot.h"
#include "platform/MessageService.h"
#include "platform/Settings.h"
#include "platform/ShellGlobals.h"
#include "platform/Text.h"

#include <algorithm>

namespace jobtest {

// A subscriber as the tests describe one: the constructor sets the name and the three numbers plus
// the answer code, and the other fields keep these defaults unless a test sets them before handing
// the value to Add or StartJob.
struct Sub {
    Sub(std::string f = "", std::string n1 = "", std::string n2 = "", std::string s = "", std::string k = "")
        : fam(std::move(f)), number1(std::move(n1)), number2(std::move(n2)), sms(std::move(s)), kod(std::move(k)) {}
    std::string fam, number1, number2, sms, kod;
    bool vip = false;
    bool english = false;
    std::time_t noBefore = 0;
    std::string name = "Иван", otch = "Петрович", otdel = "Отдел", doljn = "Инженер";
};

// A message file: a 340-byte head and then the samples.
inline std::string MessageFile(const std::vector<uint8_t>& samples) {
    // The head is 340 filler bytes, so the default message of 4000 samples of 127 gives a file of
    // 4340 bytes.
    std::string bytes(340, 'H');
    bytes.append(samples.begin(), samples.end());
    return bytes;
}

// One row of a job table as the tests compare it.
struct Row {
    std::string number1, number2;
    long ochered = 0, status = 0, zan = 0, na = 0, nedo = 0, erkod = 0;
    bool ok = false, vip = false;
};
// Flag fields are read as numbers and count as true when nonzero, so a stored 1 and any other
// nonzero value compare the same.
inline Row ReadRow(CFoxTblReport& r) {
    Row x;
    x.number1 = r.m_Number1.GetString();
    x.number2 = r.m_Number2.GetString();
    x.ochered = r.m_Ochered.GetLng();
    x.status = r.m_Status.GetLng();
    x.zan = r.m_Cnt_zan.GetLng();
    x.na = r.m_Cnt_na.GetLng();
    x.nedo = r.m_Cnt_nedo.GetLng();
    x.erkod = r.m_Cnd_erkod.GetLng();
    x.ok = r.m_Opov_ok.GetLng() != 0;
    x.vip = r.m_Vip.GetLng() != 0;
    return x;
}
// `got` is `want`, field by field.
inline void ExpectRow(const Row& got, const Row& want) {
    // Each field has its own EXPECT_EQ, so one call reports every differing field and the test
    // goes on past a mismatch.
    EXPECT_EQ(got.number1, want.number1);
    EXPECT_EQ(got.number2, want.number2);
    EXPECT_EQ(got.ochered, want.ochered);
    EXPECT_EQ(got.status, want.status);
    EXPECT_EQ(got.zan, want.zan);
    EXPECT_EQ(got.na, want.na);
    EXPECT_EQ(got.nedo, want.nedo);
    EXPECT_EQ(got.erkod, want.erkod);
    EXPECT_EQ(got.ok, want.ok);
    EXPECT_EQ(got.vip, want.vip);
}

// The subscriber data and jobs of a data root (its tables set up by Prepare).
class CJobData {
public:
    explicit CJobData(std::string rootDir) : root(std::move(rootDir)) {}
    // The folders and tables of a data root for notification.
    void Prepare() {
        // The folders come first because the two tables are created under dbfs; the engine's
        // default folder is set only after both exist.
        for (const char* d : {"LOG", "dbfs", "spisopov", "opovwave", "report", "zvuk"})
            std::filesystem::create_directories(root + "/" + d);
        REQUIRE_SETUP(CreateAbonentTable(root + "/dbfs"));
        REQUIRE_SETUP(CreateOpoveshTable(root + "/dbfs"));
        FoxSetDefault(root + "/dbfs");
    }
    long Add(const Sub& s) {
        CFoxTblAbonent t;
        // The id is taken before Blank, written into Uniccod and returned, so callers can build
        // list files from the returned ids.
        long id = t.NewUniccod();
        REQUIRE_SETUP(t.Blank());
        t.m_Fam = s.fam;
        t.m_Name = s.name;
        t.m_Otch = s.otch;
        t.m_Number1 = s.number1;
        t.m_Number2 = s.number2;
        t.m_Sms_num = s.sms;
        t.m_Kod_otv = s.kod;
        t.m_English = s.english;
        t.m_Otdel = s.otdel;
        t.m_Doljn = s.doljn;
        t.m_Uniccod = id;
        t.m_Vip = s.vip;
        // A zero noBefore leaves No_opvdat as Blank left it; only a positive time is stored.
        if (s.noBefore > 0) t.m_No_opvdat = static_cast<long>(s.noBefore);
        REQUIRE_SETUP(t.Append());
        return id;
    }
    // A list file "SPnnnnnn" of these ids.
    std::string List(const std::vector<long>& ids, int number = 1) {
        // The number is zero-padded to six digits: 1 gives "SP000001" and 12 gives "SP000012".
        std::string name = "SP" + std::string(6 - std::to_string(number).size(), '0') + std::to_string(number);
        REQUIRE_SETUP(CreateListFile(Dir("spisopov/" + name), ids));
        return name;
    }
    // Starts a job of `subs` as the start form does; the job folder, "" when refused.
    std::string StartJob(const std::vector<Sub>& subs, const JobSettings& js = JobSettings(), bool vipFirst = false,
                         const std::vector<uint8_t>& message = std::vector<uint8_t>(4000, 127)) {
        std::vector<long> ids;
        // Every call appends new subscribers, so ids from earlier calls stay in the subscriber
        // table alongside this job's.
        for (const Sub& s : subs) ids.push_back(Add(s));
        // The message file is rewritten on each start, so the latest call's samples are the ones a
        // job sees.
        testutil::WriteFile(Dir("opovwave/msg.wav"), MessageFile(message));
        NotificationJob::StartRequest req;
        req.spisname = "Тестовый список";
        // The counter rises before use, so the first job's list is SP000001 and the second's
        // SP000002, and lists never overwrite each other.
        req.dbfname = List(ids, ++m_lists);
        req.messageFile = "msg.wav";
        req.vipFirst = vipFirst;
        req.settings = js;
        // The switch callback logs each command and returns switchAnswer as read at that moment,
        // so a test can change the answer between starts.
        if (NotificationJob::Start(req, [this](const std::string& c) {
                switchCommands.push_back(c);
                return switchAnswer;
            }) != NotificationJob::StartResult::Started)
            return std::string();
        // The job folder is taken from the global that a successful start fills; any result other
        // than Started gives an empty string.
        return g_strJobFolder;
    }
    std::vector<Row> Rows(const std::string& folder) {
        CFoxTblReport r;
        // EXPECT rather than ASSERT because the function returns a value; a failed open is
        // reported without stopping the test.
        EXPECT_TRUE(r.Open(NotificationJob::ReportTablePath(folder), UM_DELE | UM_RDWR | UM_CP866));
        std::vector<Row> out;
        for (bool on = r.Rewind(); on; on = r.Next()) out.push_back(ReadRow(r));
        return out;
    }
    std::string ReportText(const std::string& folder) {
        // The report file is read as raw bytes and converted from code page 1251 to UTF-8 for
        // comparison.
        return cp::Cp1251ToUtf8(testutil::ReadFile(NotificationJob::ReportTextPath(folder)));
    }


    std::string Dir(const std::string& rel) const { return root + "/" + rel; }

    std::string root;
    std::vector<std::string> switchCommands;
    std::string switchAnswer = "OK";

private:
    int m_lists = 0;
};

// Reads a job table back through the table engine: each tag holds exactly the
// rows its FOR condition names, in the order of its key (equal keys by record).
inline void ExpectTagsHoldTheirRows(const std::string& folder) {
    CFoxTblReport r;
    ASSERT_TRUE(r.Open(NotificationJob::ReportTablePath(folder), UM_DELE | UM_RDWR | UM_CP866));
    struct Info {
        long rec, queue;
        long long updated;
        bool smsPending;
        std::string fam;
    };
    std::vector<Info> all;
    // Rows are gathered in record order, which stable_sort later keeps for equal keys. A row
    // counts as SMS-pending when its trimmed SMS number is not empty and Sms_send is zero.
    for (bool on = r.Rewind(); on; on = r.Next())
        all.push_back({r.RecNo(), r.m_Ochered.GetLng(), r.m_Lastupdate.GetLng(),
                       !txt::Trim(r.m_Sms_num.GetString()).empty() && !r.m_Sms_send.GetLng(),
                       cp::Utf8ToCp866(r.m_Fam.GetString())});
    auto walk = [&](CFoxTag& tag) {
        std::vector<long> out;
        // Moving the tag moves the table, so RecNo is read from the table itself.
        for (bool on = tag.Rewind(); on; on = tag.Next()) out.push_back(r.RecNo());
        return out;
    };
    auto expected = [&](auto keep, auto less) {
        std::vector<Info> v;
        for (const Info& i : all)
            if (keep(i)) v.push_back(i);
        std::stable_sort(v.begin(), v.end(), less);
        std::vector<long> out;
        for (const Info& i : v) out.push_back(i.rec);
        return out;
    };
    // A row belongs to the queue and last-update tags only while its queue value is below 8.
    auto pending = [](const Info& i) { return i.queue < 8; };
    // Queue first, then last update: rows with queue 2 updated at 5 and queue 1 updated at 9 come
    // out as the queue 1 row first.
    EXPECT_EQ(walk(r.m_tagOchered), expected(pending, [](const Info& a, const Info& b) {
                  return a.queue != b.queue ? a.queue < b.queue : a.updated < b.updated;
              }));
    EXPECT_EQ(walk(r.m_tagLastupdate), expected(pending, [](const Info& a, const Info& b) { return a.updated < b.updated; }));
    EXPECT_EQ(walk(r.m_tagSms_send), expected([](const Info& i) { return i.smsPending; },
                                              [](const Info& a, const Info& b) { return a.updated < b.updated; }));
    // Surnames compare as code page 866 bytes, so the expected order follows that encoding.
    EXPECT_EQ(walk(r.m_tagFam), expected([](const Info&) { return true; },
                                         [](const Info& a, const Info& b) { return a.fam < b.fam; }));
}

class JobTest : public ::testing::Test {
protected:
    // The settings stores are swapped before Prepare and the previous ones kept for TearDown. The
    // clock is fixed so job times are the same on every run, and the job globals are reset so a
    // run left behind by an earlier test does not leak in.
    void SetUp() override {
        SetDataRoot(root.Root());
        m_prevProfile = SetProfileStore(&settings);
        m_prevWinIni = SetWinIniStore(&winIni);
        data.Prepare();
        LocalTime t;
        t.year = 2027;
        t.month = 3;
        t.day = 5;
        t.hour = 14;
        t.minute = 7;
        Clock::SetFakeLocal(t);
        g_strJobFolder.clear();
        g_bOpovRunning = 0;
        g_NotifyIdle = 1;
        g_bSmsOnly = 0;
    }
    void TearDown() override {
        // Teardown undoes SetUp's swaps and clears the same globals, leaving the engine, clock and
        // stores as other tests expect.
        FoxSetDefault("");
        Clock::UseReal();
        SetProfileStore(m_prevProfile);
        SetWinIniStore(m_prevWinIni);
        SetDataRoot("");
        g_strJobFolder.clear();
        g_bOpovRunning = 0;
        g_NotifyIdle = 1;
        g_bSmsOnly = 0;
    }

    long Add(const Sub& s) { return data.Add(s); }
    std::string List(const std::vector<long>& ids, int number = 1) { return data.List(ids, number); }
    std::string StartJob(const std::vector<Sub>& subs, const JobSettings& js = JobSettings(), bool vipFirst = false,
                         const std::vector<uint8_t>& message = std::vector<uint8_t>(4000, 127)) {
        return data.StartJob(subs, js, vipFirst, message);
    }
    std::vector<Row> Rows(const std::string& folder) { return data.Rows(folder); }
    std::string ReportText(const std::string& folder) { return data.ReportText(folder); }

    testutil::TempDir root;
    CJobData data{root.Path()};
    CMemorySettingsStore settings;
    CMemorySettingsStore winIni;
    CScriptedMessageService boxes;
    CMessageServiceScope boxScope{&boxes};
    // These alias the rig's fields, so a test can set the switch answer and read the logged
    // commands directly.
    std::vector<std::string>& switchCommands = data.switchCommands;
    std::string& switchAnswer = data.switchAnswer;

private:
    // The stores that were active before SetUp are put back in TearDown.
    ISettingsStore* m_prevProfile = nullptr;
    ISettingsStore* m_prevWinIni = nullptr;
};

}  // namespace jobtest
