// Notification lists: numbering of new list files, the builder's moves, checks
// and writes, the catalogue's loading, delete and export, and the hot buttons.
#include <gtest/gtest.h>

#include "notify/NotifyFixture.h"
#include "notify/lists/HotButtonChoice.h"
#include "notify/lists/ListBuilder.h"
#include "notify/lists/SpisOpovCatalog.h"
#include "notify/tables/ListFiles.h"
#include "platform/CodePage.h"
#include "platform/FileSys.h"

namespace {

// Fixture whose helpers write register rows and read tables directly, so each test sets up exactly
// the state it checks; root, Add, AddList, ListFile and RecnoOf come from NotifyFixture.
class ListsTest : public notifytest::NotifyFixture {
protected:
    // A register row with a given list file name, no file.
    void AddRow(const std::string& dbfname, const std::string& name = "Список", int hot = 0, bool deleted = false) {
        // Each call opens its own register table and appends one row.
        CFoxTblOpovesh t;
        ASSERT_TRUE(t.Blank());
        t.m_Spisname = name;
        t.m_Dbfname = dbfname;
        t.m_Hot_num = hot;
        ASSERT_TRUE(t.Append());
        // A deleted row is appended first and then only marked deleted with Edit/Delete/Write. It
        // stays in the table with its file name, so a numbering that reads every row still sees
        // it.
        if (deleted) {
            ASSERT_TRUE(t.Edit());
            ASSERT_TRUE(t.Delete());
            ASSERT_TRUE(t.Write());
        }
    }
    // Creates a message file of that name under opovwave; the calling tests depend only on its
    // name.
    void Message(const std::string& name) { testutil::WriteFile(root / ("opovwave/" + name), "RIFF....WAVEfmt "); }
    // Collects the Uniccod of each row the table walks, from Rewind until Eof or a failed Next, in
    // the order the table walks them.
    std::vector<long> Members(CFoxTblAbonent& b) {
        std::vector<long> ids;
        for (bool on = b.Rewind(); on && !b.Eof(); on = b.Next()) ids.push_back(b.m_Uniccod.GetLng());
        return ids;
    }
};

TEST_F(ListsTest, NewListNamesFollowTheHighestNumberAndNeverNameAnExistingFile) {
    CFoxTblOpovesh reg;
    // An empty register starts the numbering at 1, padded to six digits.
    EXPECT_EQ(CSpisOpovCatalog::NewListName(reg, root.Root()), "SP000001");  // empty register
    AddRow("SP000041");
    EXPECT_EQ(CSpisOpovCatalog::NewListName(reg, root.Root()), "SP000042");
    // The highest number anywhere counts, deleted rows and rows out of order included.
    AddRow("SP000050", "Старый", 0, true);
    AddRow("SP000007");
    // The highest number is 50, although its row is deleted and the last numbered row holds 7, so
    // the next name is 51.
    EXPECT_EQ(CSpisOpovCatalog::NewListName(reg, root.Root()), "SP000051");
    // A last row off the pattern does not restart the numbering.
    AddRow("Особый");
    // "Особый" does not match the SP pattern and is skipped, so the highest number is still 50.
    EXPECT_EQ(CSpisOpovCatalog::NewListName(reg, root.Root()), "SP000051");
    // A file that is there already (a list of another program) is skipped.
    ASSERT_TRUE(CreateListFile(root / "spisopov/SP000051", {1}));
    ASSERT_TRUE(CreateListFile(root / "spisopov/SP000052", {1}));
    // Files SP000051 and SP000052 already exist on disk, so the candidate moves past both to the
    // first name with no file.
    EXPECT_EQ(CSpisOpovCatalog::NewListName(reg, root.Root()), "SP000053");
}

TEST_F(ListsTest, ListAndMessageNamesStayInsideTheirFolders) {
    std::string p;
    // Surrounding spaces are trimmed and ".dbf" is appended under spisopov.
    EXPECT_TRUE(listfiles::ListFilePath(root.Root(), " SP000001 ", p));
    EXPECT_EQ(p, root / "spisopov/SP000001.dbf");
    // Each of these is refused: empty names, parent references, either separator and absolute
    // paths. No name can then resolve outside spisopov.
    for (const char* bad : {"", "..", "..\\dbfs\\abonent", "../x", "/etc/passwd", "a/b"})
        EXPECT_FALSE(listfiles::ListFilePath(root.Root(), bad, p)) << bad;
    EXPECT_TRUE(listfiles::MessageFilePath(root.Root(), "привет.wav", p));
    EXPECT_FALSE(listfiles::MessageFilePath(root.Root(), "..\\sound.wav", p));
    // A typed name is refused if it is empty, starts with a space, contains any of the shown path,
    // wildcard or quote characters, or is "..".
    for (const char* bad : {"", " x", "a:b", "a*b", "a?b", "a\\b", "..", "a\"b"})
        EXPECT_FALSE(listfiles::IsTypedNameSafe(bad)) << bad;
    // Cyrillic letters, digits and inner spaces are accepted.
    EXPECT_TRUE(listfiles::IsTypedNameSafe("Тревога 1"));
}

TEST_F(ListsTest, BuilderMovesSubscribersAndSavesANewList) {
    const long a = Add("Абрамов", "1"), b = Add("Борисов", "2"), c = Add("Власов", "3"), d = Add("Громов", "4");
    CFoxTblOpovesh reg;
    CFoxTblAbonent abon;
    CSpisOpovCatalog::ClearMarks(abon);  // the builder opens on clear marks
    CListBuilder builder(root.Root(), &reg);
    ASSERT_TRUE(builder.Init(true));
    // A new list takes the next free name, here SP000001 because the register is empty.
    EXPECT_EQ(builder.m_strDbfName, "SP000001");
    EXPECT_EQ(builder.MemberCount(), 0);
    // The checks of "Сохранить", in order.
    int focus = 0;
    // Save returns the first failing check's message and sets focus to a value for that check. The
    // checks come in a fixed order: name, then message file, then members. An empty return means
    // the list was saved.
    EXPECT_EQ(builder.Save(&focus), "Введите имя списка оповещения");
    EXPECT_EQ(focus, 1058);
    // The name is given with surrounding spaces; the register later holds it trimmed.
    builder.m_strName = "  Руководство ";
    EXPECT_EQ(builder.Save(&focus), "Файл оповещения не выбран !!!");
    EXPECT_EQ(focus, 1068);
    builder.m_strFile = "тревога.wav";
    EXPECT_EQ(builder.Save(&focus), "Пустой список оповещения!!!");
    // Moves: one, all, back.
    ASSERT_TRUE(builder.MoveRight(RecnoOf(c)));
    EXPECT_EQ(Members(builder.B()), (std::vector<long>{c}));
    // MoveAllRight moves every remaining subscriber, so side A is left empty: its Rewind fails or
    // lands on Eof.
    ASSERT_TRUE(builder.MoveAllRight());
    EXPECT_EQ(Members(builder.B()), (std::vector<long>{a, b, c, d}));
    EXPECT_TRUE(builder.A().Rewind() == false || builder.A().Eof());
    // MoveLeft returns b to side A, so the saved members are a, c and d.
    ASSERT_TRUE(builder.MoveLeft(RecnoOf(b)));
    EXPECT_EQ(Members(builder.A()), (std::vector<long>{b}));
    builder.m_nHotNum = 5;
    builder.m_nKrit = 2;
    builder.m_bVipFirst = true;
    ASSERT_EQ(builder.Save(&focus), "");
    // The file holds the members in record order, not in the order they were moved.
    EXPECT_EQ(ListFile("SP000001"), (std::vector<long>{a, c, d}));  // record order
    ASSERT_TRUE(reg.Rewind());
    EXPECT_EQ(reg.m_Spisname.GetString(), "Руководство");
    EXPECT_EQ(reg.m_Dbfname.GetString(), "SP000001");
    EXPECT_EQ(reg.m_Filename.GetString(), "тревога.wav");
    EXPECT_EQ(reg.m_Hot_num.GetLng(), 5);
    EXPECT_EQ(reg.m_Krit_opov.GetLng(), 2);
    EXPECT_EQ(reg.m_Vip_first.GetLng(), 1);
    EXPECT_GT(reg.m_Lastupdate.GetLng(), 0);
}

// The catalogue tells the builder whom it left marked, so the builder neither
// reads the directory to find the members nor to save them: the list file
// holds those and the builder's own moves, each checked afresh at the save.
TEST_F(ListsTest, BuilderTakesTheMarkedSubscribersFromTheCatalogue) {
    // Four subscribers, and a message file so that the file check passes.
    const long a = Add("Абрамов", "1"), b = Add("Борисов", "2"), c = Add("Власов", "3"), d = Add("Громов", "4");
    Message("т.wav");
    CFoxTblOpovesh reg;
    CFoxTblAbonent abon;
    // The vector starts non-empty so the test can see ClearMarks empty it.
    std::vector<long> marked{99};
    ASSERT_TRUE(CSpisOpovCatalog::ClearMarks(abon, &marked));
    EXPECT_TRUE(marked.empty());
    CListBuilder builder(root.Root(), &reg);
    // Init takes the catalogue's marked record numbers instead of reading the directory; here
    // there are none, so side B starts empty.
    ASSERT_TRUE(builder.Init(true, &marked));
    // Nobody marked: the members' order in `Fam` is empty until the first move.
    EXPECT_TRUE(builder.B().m_tagFam.Rewind() == false || builder.B().m_tagFam.Eof());
    builder.m_strName = "Двое";
    builder.m_strFile = "т.wav";
    EXPECT_EQ(builder.Save(), "Пустой список оповещения!!!");
    // d is moved before b, yet the Fam walk yields b then d (Борисов, then Громов). Side B is
    // ordered by surname, not by the order of the moves.
    ASSERT_TRUE(builder.MoveRight(RecnoOf(d)));
    ASSERT_TRUE(builder.MoveRight(RecnoOf(b)));
    ASSERT_TRUE(builder.B().m_tagFam.Rewind());
    EXPECT_EQ(builder.B().m_Uniccod.GetLng(), b);
    ASSERT_TRUE(builder.B().m_tagFam.Next());
    EXPECT_EQ(builder.B().m_Uniccod.GetLng(), d);
    ASSERT_EQ(builder.Save(), "");
    EXPECT_EQ(ListFile("SP000001"), (std::vector<long>{b, d}));

    // Editing: the loaded members come from the catalogue; one unmarked by
    // somebody else meanwhile and one deleted meanwhile are left out.
    CSpisOpovCatalog cat(root.Root());
    // LoadMembers returns how many members it found and fills marked with their record numbers,
    // here those of b and d.
    ASSERT_TRUE(cat.Register().Rewind());
    ASSERT_TRUE(cat.OpenCurrentListFile());
    ASSERT_EQ(cat.LoadMembers(&marked), 2);
    EXPECT_EQ(marked, (std::vector<long>{RecnoOf(b), RecnoOf(d)}));
    CListBuilder edit(root.Root(), &cat.Register());
    // Init(false, &marked) edits the current register row, with those members already on side B.
    ASSERT_TRUE(edit.Init(false, &marked));
    EXPECT_EQ(Members(edit.B()), (std::vector<long>{b, d}));
    ASSERT_TRUE(edit.MoveRight(RecnoOf(a)));
    ASSERT_TRUE(edit.MoveRight(RecnoOf(c)));
    {
        // A second table object changes the shared subscriber table behind the builder. b loses
        // its mark and c is deleted, both after they were put on side B.
        CFoxTblAbonent other;
        ASSERT_TRUE(other.Goto(RecnoOf(b)) && other.Edit());
        other.m_Spissel = false;
        ASSERT_TRUE(other.Write());
        ASSERT_TRUE(other.Goto(RecnoOf(c)) && other.Edit() && other.Delete() && other.Write());
    }
    // Save checks each member afresh, so the unmarked b and the deleted c are dropped and only a
    // and d are written.
    ASSERT_EQ(edit.Save(), "");
    EXPECT_EQ(ListFile("SP000001"), (std::vector<long>{a, d}));
}

TEST_F(ListsTest, EditingLoadsTheMembersAndRewritesTheFileButNotItsName) {
    const long a = Add("Абрамов", "1"), b = Add("Борисов", "2"), c = Add("Власов", "3");
    // List SP000041 holds c, the id 999 with no subscriber record, then a; its hot button is 3.
    ASSERT_TRUE(AddList(root.Root(), 41, "Дежурные", "д.wav", 3, {c, 999, a}));  // 999: no such subscriber
    CSpisOpovCatalog cat(root.Root());
    ASSERT_TRUE(cat.Register().Rewind());
    ASSERT_TRUE(cat.OpenCurrentListFile());
    // Marks left by an earlier builder: a stranger's goes, a member's stays.
    for (long id : {b, c}) {
        CFoxTblAbonent t;
        t.Goto(RecnoOf(id));
        t.Edit();
        t.m_Spissel = true;
        t.Write();
    }
    // Only members with a subscriber record are counted: a and c give 2 and 999 is skipped. b's
    // mark is dropped, since side B then holds only a and c.
    EXPECT_EQ(cat.LoadMembers(), 2);
    CListBuilder builder(root.Root(), &cat.Register());
    ASSERT_TRUE(builder.Init(false));
    EXPECT_EQ(builder.m_strName, "Дежурные");
    EXPECT_EQ(builder.m_strDbfName, "SP000041");
    EXPECT_EQ(builder.m_nHotNum, 3);
    // HotStart keeps the button the list had when it was opened, next to HotNum.
    EXPECT_EQ(builder.m_nHotStart, 3);
    // Side B yields a then c, not the file's order c, 999, a.
    EXPECT_EQ(Members(builder.B()), (std::vector<long>{a, c}));
    ASSERT_TRUE(builder.MoveRight(RecnoOf(b)));
    builder.m_strName = "Дежурные смены";
    // A list file that cannot be written leaves the old file and the register row as they were.
    std::filesystem::create_directories(root / "spisopov/SP000041.dbf.part");
    EXPECT_EQ(builder.Save(), "Список отсутствует ,поврежден или нет доступа!!!\r\nРабота со списком невозможна.");
    EXPECT_EQ(ListFile("SP000041"), (std::vector<long>{c, 999, a}));
    {
        CFoxTblOpovesh reg;
        ASSERT_TRUE(reg.Rewind());
        EXPECT_EQ(reg.m_Spisname.GetString(), "Дежурные");
    }
    std::filesystem::remove(root / "spisopov/SP000041.dbf.part");
    // Messages are cleared so later checks see only what follows.
    boxes.Clear();
    // A run that has the list open meanwhile does not stop the save.
    CFoxTblObrspis running;
    ASSERT_TRUE(running.Open(root / "spisopov/SP000041.dbf"));
    ASSERT_EQ(builder.Save(), "");
    // The rewritten file holds a, b, c in record order with 999 gone, and no ".part" file remains.
    EXPECT_EQ(ListFile("SP000041"), (std::vector<long>{a, b, c}));
    EXPECT_FALSE(fsys::Exists(root / "spisopov/SP000041.dbf.part"));
    CFoxTblOpovesh reg;
    // Still one row: editing rewrites the row in place and keeps the file name SP000041, though
    // the list was renamed.
    EXPECT_EQ(reg.RecCount(), 1);
    ASSERT_TRUE(reg.Rewind());
    EXPECT_EQ(reg.m_Spisname.GetString(), "Дежурные смены");
    EXPECT_EQ(reg.m_Dbfname.GetString(), "SP000041");
}

TEST_F(ListsTest, CloningCopiesTheMembersButNotTheSettings) {
    const long a = Add("Абрамов", "1"), b = Add("Борисов", "2");
    ASSERT_TRUE(AddList(root.Root(), 1, "Исходный", "и.wav", 7, {b}));
    CSpisOpovCatalog cat(root.Root());
    ASSERT_TRUE(cat.Register().Rewind());
    ASSERT_TRUE(cat.OpenCurrentListFile());
    // Marks are cleared before LoadMembers so that side B holds only the source list's members.
    CSpisOpovCatalog::ClearMarks(cat.Subscribers());
    cat.LoadMembers();
    CListBuilder builder(root.Root(), &cat.Register());
    // Init(true) with the register on an existing list clones it. The members come over; name,
    // file and hot button start empty; and a new name, SP000002, is taken.
    ASSERT_TRUE(builder.Init(true));
    EXPECT_EQ(builder.m_strName, "");
    EXPECT_EQ(builder.m_strFile, "");
    EXPECT_EQ(builder.m_nHotNum, 0);
    EXPECT_EQ(builder.m_strDbfName, "SP000002");
    EXPECT_EQ(Members(builder.B()), (std::vector<long>{b}));
    builder.m_strName = "Копия";
    builder.m_strFile = "и.wav";
    ASSERT_EQ(builder.Save(), "");
    EXPECT_EQ(ListFile("SP000002"), (std::vector<long>{b}));
    // The source list keeps its member b.
    EXPECT_EQ(ListFile("SP000001"), (std::vector<long>{b}));
    (void)a;
}

TEST_F(ListsTest, FindPositionsOnASurnameAndEmptyTextOnTheFirst) {
    Add("Борисов", "1");
    Add("О'Нил", "2");
    Add("Абрамов", "3");
    CFoxTblAbonent t;
    // Find ignores surrounding spaces and case and matches a surname prefix, apostrophe included.
    ASSERT_TRUE(CListBuilder::Find(t, " о'н "));
    EXPECT_EQ(t.m_Fam.GetString(), "О'Нил");
    // Empty text positions on the first surname in sorted order, Абрамов, not on the first record
    // added.
    ASSERT_TRUE(CListBuilder::Find(t, ""));
    EXPECT_EQ(t.m_Fam.GetString(), "Абрамов");
    // No surname starts with the text, so Find returns false.
    EXPECT_FALSE(CListBuilder::Find(t, "ЯЯ"));
}

TEST_F(ListsTest, AListFileNameFromTheRegisterCannotLeadOutside) {
    Add("Абрамов", "1");
    // A register row whose file name leads out of spisopov to the subscriber table.
    AddRow("..\\dbfs\\abonent");
    CSpisOpovCatalog cat(root.Root());
    ASSERT_TRUE(cat.Register().Rewind());
    // The path check refuses the name, so no list file is opened.
    EXPECT_FALSE(cat.OpenCurrentListFile());
    EXPECT_FALSE(cat.DeleteCurrent());  // the row is marked deleted, the table it names stays
    EXPECT_TRUE(fsys::Exists(root / "dbfs/abonent.dbf"));
    // Export returns an empty path for such a row.
    EXPECT_EQ(cat.ExportCurrent(), "");
}

TEST_F(ListsTest, DeleteRemovesTheRowAndItsFile) {
    ASSERT_TRUE(AddList(root.Root(), 1, "Первый", "1.wav", 0, {1}));
    ASSERT_TRUE(AddList(root.Root(), 2, "Второй", "2.wav", 0, {1}));
    CSpisOpovCatalog cat(root.Root());
    ASSERT_TRUE(cat.Register().Goto(2));
    // Deleting the second list removes its file only.
    EXPECT_TRUE(cat.DeleteCurrent());
    EXPECT_FALSE(fsys::Exists(root / "spisopov/SP000002.dbf"));
    EXPECT_TRUE(fsys::Exists(root / "spisopov/SP000001.dbf"));
    CFoxTblOpovesh reg;
    EXPECT_EQ(reg.RecCount(), 2);  // not packed
    int shown = 0;
    // The walk skips the row marked deleted, so one row shows although the table still has two.
    for (bool on = reg.Rewind(); on && !reg.Eof(); on = reg.Next()) ++shown;
    EXPECT_EQ(shown, 1);
    // The deleted number is not given again.
    EXPECT_EQ(CSpisOpovCatalog::NewListName(reg, root.Root()), "SP000003");
}

TEST_F(ListsTest, ExportNumbersOnlyTheMembersFound) {
    const long a = Add("Абрамов", "1", "Анна", "ИТ"), b = Add("Борисов", "2", "Борис", "Склад");
    // Members b, 777 and a, where 777 has no subscriber record.
    ASSERT_TRUE(AddList(root.Root(), 1, "Склад и ИТ", "1.wav", 0, {b, 777, a}));
    CSpisOpovCatalog cat(root.Root());
    ASSERT_TRUE(cat.Register().Rewind());
    const std::string file = cat.ExportCurrent();
    ASSERT_FALSE(file.empty());
    // The exported file is CP1251 and is converted before the comparisons.
    const std::string text = cp::Cp1251ToUtf8(testutil::ReadFile(file));
    EXPECT_EQ(text.find("\r\n\tСПИСОК \"Склад и ИТ\" \r\n\t на "), 0u);
    // Rows are numbered with two digits in the list file's order, b before a, each followed by its
    // department in quotes.
    EXPECT_NE(text.find("| 01 | Борисов Борис Петрович \"Склад\"\r\n| 02 | Абрамов Анна Петрович \"ИТ\"\r\n"),
              std::string::npos);
    // The missing 777 takes no number, so there is no row 03.
    EXPECT_EQ(text.find("| 03 |"), std::string::npos);
}

TEST_F(ListsTest, HotButtonsOfOtherListsAreTakenAndClearRemovesTheListsButton) {
    AddRow("SP000001", "Пожар", 1);
    AddRow("SP000002", "Эвакуация", 12);
    AddRow("SP000003", "Этот", 5);
    CFoxTblOpovesh reg;
    CHotButtonChoice c;
    // Buttons 1 and 12, held by other register rows, show those lists' names and are disabled.
    // Button 5 shows the name passed in and stays enabled.
    c.Init(reg, 5, "Этот список", 5);
    EXPECT_EQ(c.Caption(), "Список \"Этот список\"");
    EXPECT_EQ(c.Text(1), "Пожар");
    EXPECT_FALSE(c.Enabled(1));
    EXPECT_EQ(c.Text(12), "Эвакуация");
    EXPECT_FALSE(c.Enabled(12));
    EXPECT_EQ(c.Text(5), "Этот список");
    EXPECT_TRUE(c.Enabled(5));
    // Clicking a taken button changes nothing.
    c.Click(12);  // taken: nothing
    EXPECT_EQ(c.Chosen(), 5);
    // A free button takes the choice: 36 gets the list's name and 5 becomes empty.
    c.Click(36);
    EXPECT_EQ(c.Chosen(), 36);
    EXPECT_EQ(c.Text(5), "");
    EXPECT_EQ(c.Text(36), "Этот список");
    // Clear leaves no button chosen: Chosen is 0 and 36 is empty.
    c.Clear();
    EXPECT_EQ(c.Chosen(), 0);
    EXPECT_EQ(c.Text(36), "");
}

}  // namespace
