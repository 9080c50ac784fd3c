// The channel editor and the channel's additional settings without windows,
// on a real `lines` table: what each page shows, what it writes on OK, and what
// it refuses.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "platform/Text.h"
#include "shell/FrameFixture.h"
#include "shell/channels/ChannelSettings.h"
#include "shell/channels/LineEditor.h"
#include "shell/tables/FoxTblLines.h"

namespace {

using frametest::FrameFixture;

class ChannelSettingsTest : public FrameFixture {
protected:
    // Base SetUp first, so the data root exists before the devices are added under its dbfs
    // folder.
    void SetUp() override {
        FrameFixture::SetUp();
        // Two devices: lines 1 to 8.
        ASSERT_NE(AddRecorderDevice(root / "dbfs", "00000001", "PIPE"), 0);
        // Asserted in SetUp so that a failed device aborts the test before any line number up to 8
        // is relied on.
        ASSERT_NE(AddRecorderDevice(root / "dbfs", "00000002", "PIPE"), 0);
    }
    void TearDown() override {
        // The shared table is closed before the base TearDown. The global view-only flag is
        // cleared here so one test's read-only mode never reaches the next.
        table.Close();
        g_ViewOnly = 0;
        FrameFixture::TearDown();
    }
    // The record of `line` as stored (read again from the file).
    LinesRecord Record(int line) {
        CFoxTblLines fresh;
        // EXPECT rather than ASSERT because the helper returns a value. A failed Goto is reported,
        // and the read still runs on whatever record is current.
        EXPECT_TRUE(fresh.Goto(line));
        return fresh.ReadLinesRecord();
    }
    std::string Field(int line, const char* name) {
        CFoxTblLines fresh;
        EXPECT_TRUE(fresh.Goto(line));
        // Reads one named field through a fresh table, trimmed so padding in the stored field does
        // not affect comparisons.
        return txt::Trim(CFoxRecord(&fresh, fresh.FieldNo(name)).GetString());
    }
    void SetField(int line, const char* name, const std::string& value) {
        CFoxTblLines t;
        ASSERT_TRUE(t.Goto(line));
        // The record must be put into edit mode before the assignment and Write. An ASSERT failing
        // here only returns from this helper, but the test is still marked failed.
        ASSERT_TRUE(t.Edit(-1));
        CFoxRecord(&t, t.FieldNo(name)) = value;
        ASSERT_TRUE(t.Write());
    }
    // The settings of `line` as the pages of a channel of `type` show them.
    CChannelSettings Shown(int line, int type) {
        CChannelSettings s;
        // Load is checked here so each caller of Shown can compare values without checking it
        // again.
        EXPECT_TRUE(s.Load(table, line, type)) << "line " << line;
        return s;
    }
    // The settings of `line` as a channel of `type`, `typed` typed in and
    // stored: what Store answers, and in `why` the reason of a refusal.
    bool TypeAndStore(int line, int type, std::initializer_list<std::pair<const char*, std::string>> typed,
                      std::string* why = nullptr) {
        CChannelSettings s;
        // A line that does not load is reported and answers false, so a caller asserting true
        // still fails with a clear message.
        if (!s.Load(table, line, type)) {
            ADD_FAILURE() << "line " << line << " does not load";
            return false;
        }
        // Every pair is applied as typed text before Store, which checks the text and writes it.
        // When Store refuses, `why` receives its reason.
        for (const auto& [field, text] : typed) s.Set(field, text);
        return s.Store(table, line, why);
    }
    // The editor opened on `line`, `change` made in it, stored: what Store answers.
    bool EditAndStore(int line, const std::function<void(CLineEditor&)>& change) {
        CLineEditor editor;
        if (!editor.Open(table, line)) {
            ADD_FAILURE() << "the editor does not open on line " << line;
            return false;
        }
        change(editor);
        // Store's answer is returned as is, so read-only or refused edits show up as false.
        return editor.Store(table);
    }

    // The table handed to Load, Store and the editor; the helpers that read back use their own
    // fresh tables instead.
    CFoxTblLines table;
};

std::vector<std::string> Captions(int type) {
    // Captions are collected in the order PagesFor returns them, so the comparisons below check
    // page order as well as the set.
    std::vector<std::string> out;
    for (const ChannelPage* p : CChannelSettings::PagesFor(type)) out.push_back(p->caption);
    return out;
}

TEST_F(ChannelSettingsTest, EachTypeHasItsPages) {
    const std::vector<std::string> phone = {"Общие",        "АТС",           "Мини Атс",
                                            "AOH",          "Автоответчик",  "Горячая линия",
                                            "Предупреждение о записи"};
    // Types 1 to 4 all share the same seven phone pages.
    for (int type = 1; type <= 4; ++type) EXPECT_EQ(Captions(type), phone) << type;
    EXPECT_EQ(Captions(6), (std::vector<std::string>{"Общие", "АТС", "Мини Атс", "Управление электросиреной"}));
    EXPECT_EQ(Captions(5), std::vector<std::string>{"Активация по уровню"});
    EXPECT_EQ(Captions(7), std::vector<std::string>{"Активация по уровню"});
    // Types 0 and 8 have no pages, yet CaptionFor still gives type 8 its own dialog caption.
    EXPECT_TRUE(Captions(0).empty());
    EXPECT_TRUE(Captions(8).empty());
    EXPECT_EQ(CChannelSettings::CaptionFor(7), "Настройки микрофонного входа");
    EXPECT_EQ(CChannelSettings::CaptionFor(8), "Настройки BSK");
    EXPECT_EQ(CChannelSettings::CaptionFor(3), "Настройки канала");
}

TEST_F(ChannelSettingsTest, ANewDevicesLineShowsItsDefaults) {
    const CChannelSettings s = Shown(2, 3);
    const std::pair<const char*, const char*> expected[] = {
        {"urab", "20"},      {"umin", "3"},         {"uring", "70"},  {"detpuls", "1"},   {"opovesh", "0"},
        {"timotboj", "400"}, {"tonats", "425"},     {"tonmini", "345"}, {"mprefix", "9"}, {"aon", "1"},
        {"aoncnt", "3"},     {"aontype", "0"},      {"answ_path", "autootvet.wav"},     {"autoa_ring", "3"},
        {"hot_sym3", "3"},   {"hot_maxtim", "30"},  {"antictc", "2"}, {"en_privet", "0"},
    };
    for (const auto& [field, value] : expected) EXPECT_EQ(s.Get(field), value) << field;
    CChannelSettings none;
    EXPECT_FALSE(none.Load(table, 99, 3));
}

TEST_F(ChannelSettingsTest, DigitsAndTheLineBreakTimeAreStoredInRange) {
    struct Case {
        const char* field;
        const char* typed;
        const char* stored;
    };
    // The cases show how typed text is stored. For timotboj, 100, 2000, empty or non-numeric text
    // falls back to 400, while 200 and 1500 are kept. Digit fields keep their leading digits and
    // are cut to the field width, so "123" stores 12 and "7a" stores 7; empty text stores 0, and
    // mprefix is trimmed.
    const Case cases[] = {
        {"timotboj", "100", "400"},  {"timotboj", "2000", "400"}, {"timotboj", "200", "200"},
        {"timotboj", "1500", "1500"}, {"timotboj", "", "400"},    {"timotboj", "7x", "400"},
        {"urab", "45", "45"},         {"urab", "", "0"},          {"urab", "7a", "7"},
        {"urab", "123", "12"},        {"tonats", "abc", "0"},     {"aoncnt", "5", "5"},
        {"mprefix", " 810 ", "810"},  {"hot_sym0", "*", "*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        ASSERT_TRUE(TypeAndStore(1, 3, {{c.field, c.typed}}));
        EXPECT_EQ(Field(1, c.field), c.stored);
    }
}

TEST_F(ChannelSettingsTest, HotLineNumbersKeepOnlyDialCharacters) {
    struct Case {
        const char* typed;
        const char* kept;
    };
    // Dashes, spaces and lowercase letters are dropped. As "N12ab" and "NN5N" show, a number
    // containing N keeps only its N characters, while "P9W12#_F" survives whole.
    const Case cases[] = {{"8-800-555-35", "880055535"}, {"N12ab", "N"},   {"NN5N", "NNN"},
                          {"P9W12#_F", "P9W12#_F"},     {"12 34", "1234"}, {"", ""}};
    for (const Case& c : cases) EXPECT_EQ(CChannelSettings::FilterNumber(c.typed), c.kept) << c.typed;
    // Store runs the same filter, so "N99" is stored as "N".
    ASSERT_TRUE(TypeAndStore(1, 1, {{"hot_num2", "8 (495) 123-45-67"}, {"hot_defa", "N99"}}));
    // Field hot_num2 lands in hot_num[2]; compare sir_num1, which lands in sir_num[0] further
    // down.
    EXPECT_EQ(Record(1).hot_num[2], "84951234567");
    EXPECT_EQ(Field(1, "hot_defa"), "N");
}

TEST_F(ChannelSettingsTest, FileNamesMustStayInsideTheirFolder) {
    struct Case {
        const char* name;
        bool accepted;
    };
    // Relative names with either slash are accepted, and so is an empty name. Parent references,
    // absolute paths, drive letters and doubled slashes are refused.
    const Case cases[] = {{"privet.puk", true}, {"sub/privet.puk", true}, {"sub\\privet.puk", true}, {"", true},
                          {"../privet.puk", false}, {"sub/../../x", false}, {"/etc/passwd", false},
                          {"C:\\x.wav", false}, {"a//b", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The field is reset every round, so a refusal is visible as the old value left untouched.
        SetField(1, "f_privet", "old.puk");
        std::string why;
        EXPECT_EQ(TypeAndStore(1, 1, {{"f_privet", c.name}}, &why), c.accepted);
        EXPECT_EQ(Field(1, "f_privet"), c.accepted ? c.name : "old.puk");
        if (!c.accepted) {
            // A refusal names its reason through the kBadFile text.
            EXPECT_NE(why.find(CChannelSettings::kBadFile), std::string::npos);
        }
    }
    // The answer and hot-line files go through the same check.
    for (const char* field : {"answ_path", "hot_path"})
        EXPECT_FALSE(TypeAndStore(1, 1, {{field, "../../dbfs/lines.dbf"}})) << field;
}

TEST_F(ChannelSettingsTest, ChecksChoicesAndTheNotificationLinesSirenControl) {
    // Choice fields are stored as typed on a phone channel.
    ASSERT_TRUE(TypeAndStore(1, 3,
                             {{"aon", "0"}, {"aontype", "1"}, {"antictc", "0"}, {"en_privet", "1"}, {"net_8", "1"}}));
    LinesRecord r = Record(1);
    EXPECT_FALSE(r.aon);
    EXPECT_EQ(r.aontype, 1);
    EXPECT_EQ(r.antictc, 0);
    EXPECT_TRUE(r.en_privet);
    EXPECT_TRUE(r.net_8);

    // A stored warning above 2 shows as the voice warning; a caller-number
    // standard above the stored two ("DTMF" is shown, stored nowhere) as "Call ID".
    SetField(1, "antictc", "7");
    SetField(1, "aontype", "2");
    const CChannelSettings shown = Shown(1, 3);
    EXPECT_EQ(shown.Get("antictc"), "2");
    EXPECT_EQ(shown.Get("aontype"), "1");

    // A notification line shows "used for notification" as the opposite of its siren control.
    SetField(2, "sir_ctrl", "T");
    SetField(2, "opovesh", "T");
    // The line is opened as type 6. The stored opovesh "T" shows as 0 because sir_ctrl is "T".
    const CChannelSettings notification = Shown(2, 6);
    EXPECT_EQ(notification.Get("opovesh"), "0");
    EXPECT_EQ(notification.Get("sir_ctrl"), "1");
    // Storing writes the shown opposite back: opovesh becomes false even though it was stored
    // true.
    ASSERT_TRUE(TypeAndStore(2, 6, {{"sir_phone", "84951112233"}, {"sir_num1", "17"}}));
    r = Record(2);
    EXPECT_FALSE(r.opovesh);
    EXPECT_EQ(txt::Trim(r.sir_phone), "84951112233");
    EXPECT_EQ(txt::Trim(r.sir_num[0]), "17");
}

TEST_F(ChannelSettingsTest, TheLevelDialogEditsItsThreeFields) {
    const CChannelSettings shown = Shown(4, 7);
    EXPECT_EQ(shown.Get("actvolum"), "100");
    EXPECT_EQ(shown.Get("acttime"), "5");
    EXPECT_EQ(shown.Get("actenable"), "0");  // the fourth line records by the operator
    // actvolum 2500 is kept, but acttime "123" is cut to 12, like the two-digit urab case above.
    ASSERT_TRUE(TypeAndStore(4, 7, {{"actvolum", "2500"}, {"acttime", "123"}, {"actenable", "1"}}));
    const LinesRecord r = Record(4);
    EXPECT_EQ(r.actvolum, 2500);
    EXPECT_EQ(r.acttime, 12);
    EXPECT_TRUE(r.actenable);
}

TEST_F(ChannelSettingsTest, ViewOnlyModeWritesNothing) {
    // View-only is the global flag that Store and the editor consult.
    g_ViewOnly = 1;
    std::string why;
    EXPECT_FALSE(TypeAndStore(1, 3, {{"urab", "44"}}, &why));
    EXPECT_EQ(why, "Доступно только для просмотра!");
    // The editor opens read-only, and a change made in it is not written.
    EXPECT_FALSE(EditAndStore(1, [](CLineEditor& editor) {
        EXPECT_TRUE(editor.m_bReadOnly);
        editor.m_strName = "Новое";
    }));
    // Cleared before reading back, so the checks see what is on disk: neither urab nor the name
    // changed.
    g_ViewOnly = 0;
    EXPECT_EQ(Record(1).urab, 20);
    EXPECT_EQ(txt::Trim(Record(1).name), "00000001 канал 1");
}

// ---------------------------------------------------------------- the editor

TEST_F(ChannelSettingsTest, EditorOffersTheDeviceTypesOnTheFourthChannelOnly) {
    EXPECT_EQ(CLineEditor::TypeItems(4).size(), 9u);
    EXPECT_EQ(CLineEditor::TypeItems(8).size(), 9u);
    EXPECT_EQ(CLineEditor::TypeItems(5).size(), 7u);
    EXPECT_EQ(CLineEditor::TypeItems(4)[8], "Мелвар БПР П-739");
    CLineEditor editor;
    EXPECT_FALSE(editor.Open(table, 0));
    // A stored type 7 on a line that does not offer it shows no selection and is kept.
    SetField(5, "type", "7");
    ASSERT_TRUE(EditAndStore(5, [](CLineEditor& shown) {
        EXPECT_EQ(shown.m_nTypeIndex, -1);
        EXPECT_EQ(shown.ChosenType(), 7);
    }));
    EXPECT_EQ(Record(5).type, 7);
}

TEST_F(ChannelSettingsTest, EditorStoresItsFields) {
    struct Case {
        const char* mintime;
        int stored;
    };
    // mintime is capped at 19, empty text stores 0, and "5s" keeps its leading 5.
    const Case cases[] = {{"25", 19}, {"20", 19}, {"19", 19}, {"0", 0}, {"", 0}, {"5s", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mintime);
        ASSERT_TRUE(EditAndStore(3, [&](CLineEditor& editor) { editor.m_strMintime = c.mintime; }));
        EXPECT_EQ(Record(3).mintime, c.stored);
    }
    ASSERT_TRUE(EditAndStore(3, [](CLineEditor& editor) {
        // A new device's line defaults to the name "<device> канал <n>", type index 3 and
        // auto-delete on.
        EXPECT_EQ(editor.m_strName, "00000001 канал 3");
        EXPECT_EQ(editor.m_nTypeIndex, 3);
        EXPECT_TRUE(editor.m_bAutoDelete);
        EXPECT_TRUE(editor.MoreSettingsEnabled());
        // "Отключен" has no additional settings.
        editor.m_nTypeIndex = 0;
        EXPECT_FALSE(editor.MoreSettingsEnabled());
        // The name is trimmed when stored. Turning auto-delete off stores noautodel as true, so
        // the two are opposites.
        editor.m_strName = "  Дежурный  ";
        editor.m_nTypeIndex = 1;
        editor.m_strHranday = "30";
        editor.m_bAutoDelete = false;
    }));
    const LinesRecord r = Record(3);
    EXPECT_EQ(txt::Trim(r.name), "Дежурный");
    EXPECT_EQ(r.type, 1);
    EXPECT_TRUE(r.noautodel);
    EXPECT_EQ(Field(3, "hranday"), "30");
}

TEST_F(ChannelSettingsTest, ChoosingNotificationOnASirenLineDoesNotUseItForCalls) {
    for (const char* siren : {"T", "F"}) {
        SCOPED_TRACE(siren);
        SetField(2, "sir_ctrl", siren);
        ASSERT_TRUE(EditAndStore(2, [](CLineEditor& editor) { editor.m_nTypeIndex = 6; }));
        EXPECT_EQ(Record(2).opovesh, std::string(siren) == "F");
    }
}

}  // namespace
