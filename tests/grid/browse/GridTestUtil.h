// Tables for the grid tests: a people table with a surname tag and an id tag,
// built in a temporary folder, and helpers that count the records a step reads.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "fox/Fox.h"
#include "platform/MessageService.h"
#include "platform/Text.h"

namespace gridtest {

inline const char* kPeopleStru = "id:N:6:0,fam:C:20:0,phone:C:12:0,score:N:7:2,vip:L:1:0";

class CPeople : public CFoxTable {
public:
    explicit CPeople(unsigned mode = UM_DELE | UM_RDWR, const char* name = "people")
        : CFoxTable(name, mode, kPeopleStru) {}
    CFoxField m_id{this, "Id"};
    CFoxField m_fam{this, "Fam"};
    CFoxField m_phone{this, "Phone"};
    CFoxField m_score{this, "Score"};
    CFoxField m_vip{this, "Vip"};
    CFoxIndex m_index{this};
    CFoxTag m_tagFam{&m_index, "Fam"};
    CFoxTag m_tagId{&m_index, "Id"};
};

// Surnames that do not sort like the record numbers.
inline std::string SurnameOf(long i) {
    static const char* names[] = {"Сидоров", "Андреев", "Борисов", "Яковлев", "Петров", "Жуков", "Ершов"};
    return txt::Format("%s %04ld", names[i % 7], (i * 37) % 1000);
}

// Writes "people" with `count` records (record i has id i and fam(i)) and its two tags.
inline void BuildPeople(const std::string& dir, long count,
                        const std::function<std::string(long)>& fam = SurnameOf) {
    FoxSetDefault(dir);
    CPeople t(UM_EXCL | UM_RDWR);
    ASSERT_TRUE(t.Create(dir + "/people", UM_EXCL | UM_RDWR));
    ASSERT_TRUE(t.Open());
    for (long i = 1; i <= count; ++i) {
        ASSERT_TRUE(t.Blank());
        t.m_id = i;
        t.m_fam = fam(i);
        t.m_phone = txt::Format("8-495-%06ld", i);
        t.m_score = static_cast<double>(i) / 4;
        t.m_vip = i % 3 == 0;
        ASSERT_TRUE(t.Append());
    }
    ASSERT_TRUE(t.m_tagFam.Index("fam"));
    ASSERT_TRUE(t.m_tagId.Index("id"));
    t.Close();
}

// The record numbers of an order, first to last.
inline std::vector<long> Walk(CFoxLocate& order) {
    std::vector<long> out;
    for (bool on = order.Rewind(); on; on = order.Next()) out.push_back(order.RecNo());
    return out;
}

// Records read by the table engine while `step` runs.
inline uint64_t ReadsOf(const std::function<void()>& step) {
    FoxResetRecordsRead();
    step();
    return FoxRecordsRead();
}

// A temporary data folder with the engine's default folder on it and a
// message service that records any "LIBFOX" box.
class TableFixture : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Texts().back() : std::string());
        FoxSetDefault("");
    }
    testutil::TempDir dir;
    CScriptedMessageService boxes;
    CMessageServiceScope scope{&boxes};
};

}  // namespace gridtest
