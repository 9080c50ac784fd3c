// The register grid over a register Dovrel wrote: columns, texts and colours,
// the search reaching the grid, play, comments, protection, delete (rows and
// files), the rights and the read-only mode, and rows another table object
// appends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "ViewerFixture.h"
#include "platform/FileSys.h"
#include "viewer/DlgComment.h"
#include "viewer/Palomir.h"
#include "viewer/SearchForm.h"

using namespace viewer;
using namespace viewertest;

namespace {

// Records what the other panes are told.
class CHintLog : public IUsbView {
public:
    // The hints in the order they arrive, one for each OnUpdate call.
    std::vector<int> hints;
    // File names captured for each HINT_PLAY_FILE, so a test can count the plays and check which
    // recording each one named.
    std::vector<std::string> files;
    CUsbDoc* doc = nullptr;
    void OnUpdate(IUsbView*, int hint) override {
        hints.push_back(hint);
        // The document's file name is read at the moment the hint arrives, so doc must be set
        // before the view is added to the document, as SetUp does.
        if (hint == HINT_PLAY_FILE) files.push_back(doc->m_strFile);
    }
};

class RegisterGrid : public ::testing::Test {
protected:
    void SetUp() override {
        // From here on, message boxes go to m_boxes. Tests queue answers with PushAnswer before
        // the box that takes them, and read the texts shown afterwards.
        CMessageServiceScope* s = new CMessageServiceScope(&m_boxes);
        m_scope.reset(s);
        Row r;
        // Appends one register row. Every row starts at 10:00:00 on its own day of March 2025, so
        // row index i lies on day i + 1.
        auto add = [this](int ch, int day, int dlit, const char* num, int type, bool prot, const char* name,
                          const char* file) {
            Row row;
            row.channel = ch;
            row.start = At(2025, 3, day, 10, 0, 0);
            row.dlit = dlit;
            row.number = num;
            row.type = type;
            row.protect = prot;
            row.channame = name;
            row.file = file;
            m_rows.push_back(row);
        };
        // Row 0 is 3725 s long, which the length column shows as 01:02:05 (3600 + 2 × 60 + 5). Row
        // 1 is a missed call with no length and no file, row 2 is the only protected one, and row
        // 4 carries a name that climbs out of the data root.
        add(1, 1, 3725, "84951234567", 1, false, "Дежурная часть", "20250301\\10000001.puk");
        add(2, 2, 0, "89161234495", 9, false, "Канал 2", "");
        add(3, 3, 61, "12345", 2, true, "Ёлочка", "20250303\\10000003.puk");
        add(4, 4, 5, "555", 6, false, "Щёлково", "20250304\\10000004.puk");
        // A name leading out of the data root, to a file of this test's own.
        const std::string outsideName = std::filesystem::path(m_root.Root()).filename().string() + "-outside.puk";
        add(4, 5, 7, "777", 13, false, "Щёлково", ("..\\..\\" + outsideName).c_str());
        // The record numbers come back in the order of m_rows, so m_recnos[i] is the record of
        // m_rows[i].
        m_recnos = m_root.Append(m_rows);
        // Recordings are written only for names that stay inside the data root. The missed call
        // has no name and the climbing name starts with '.', so both are skipped.
        for (const Row& row : m_rows)
            if (!row.file.empty() && row.file[0] != '.') m_root.WritePuk(row.file, row, Samples(400));
        m_outside = m_root.Root() + "/../" + outsideName;
        // A real file where the climbing name points, so the delete tests can check that it
        // survives; TearDown removes it.
        testutil::WriteFile(m_outside, "keep");
        m_log.doc = &m_doc;
        m_doc.AddView(&m_log);
    }
    void TearDown() override {
        m_grid.reset();
        std::filesystem::remove(m_outside);
    }

    CPalomir& Grid() {
        // Built on first use, so each test gets one grid. It is sized and shown, with events
        // processed before and after OnInitialUpdate, so the first page is filled on a laid-out
        // widget.
        if (!m_grid) {
            m_grid = std::make_unique<CPalomir>(&m_doc);
            m_grid->resize(1200, 300);
            m_grid->show();
            QApplication::processEvents();
            m_grid->OnInitialUpdate();
            QApplication::processEvents();
        }
        return *m_grid;
    }
    std::vector<long> Page() {
        std::vector<long> out;
        // The record numbers of the rows on the current page, from top to bottom.
        for (const RecInfo& r : Grid().GetPage()) out.push_back(r.nRecNo);
        return out;
    }
    // The cell text of a 1-based column in a page row.
    std::string Cell(int column, int row) { return Grid().GetColumn(column)->m_arrCells.at(row).strText; }
    int RowOf(long recno) { return Grid().RowOf(recno); }
    void PutCursor(long recno) {
        Grid().SetCurRecNo(recno);
        // The page is filled again after the cursor moves, so Page, Cell and RowOf reflect the new
        // cursor.
        Grid().FillPage(true);
    }
    bool Deleted(long recno) {
        // Each check opens its own table object on "speak", so it reads what was written to the
        // table rather than the grid's page. A record that cannot be reached counts as not
        // deleted.
        CFoxTblSpeak t("speak", UM_RDWR, kSpeakStruViewer);
        return t.Goto(recno) && t.Deleted();
    }
    bool Protected(long recno) {
        CFoxTblSpeak t("speak", UM_RDWR, kSpeakStruViewer);
        // A record counts as protected when its Noautodel field is nonzero; a record that cannot
        // be reached counts as unprotected.
        return t.Goto(recno) && t.m_Noautodel.GetLng() != 0;
    }
    std::string Comment(long recno) {
        CFoxTblSpeak t("speak", UM_RDWR, kSpeakStruViewer);
        // "?" marks a record that cannot be reached, which no stored comment in these tests
        // equals.
        return t.Goto(recno) ? t.m_Comment.GetString() : "?";
    }
    // Looks for row i's recording under the sound folder by the name kept in m_rows, whatever the
    // table holds now.
    bool FileExists(int i) { return fsys::Exists(m_root.ZvukPath(m_rows[static_cast<size_t>(i)].file)); }

    ViewerRoot m_root;
    CScriptedMessageService m_boxes;
    // Declared after m_boxes, so it is destroyed first and no box reaches a service that is
    // already gone.
    std::unique_ptr<CMessageServiceScope> m_scope;
    std::vector<Row> m_rows;
    std::vector<long> m_recnos;
    std::string m_outside;
    CUsbDoc m_doc;
    // Holds a pointer to m_doc, which is declared before it and so outlives it.
    CHintLog m_log;
    // Declared last, so the grid, which is built on m_doc, is destroyed before the document and
    // the log.
    std::unique_ptr<CPalomir> m_grid;
};

}  // namespace

TEST_F(RegisterGrid, ShowsTheRegisterWithItsColumns) {
    CPalomir& g = Grid();
    EXPECT_EQ(m_doc.m_strTitle, "База переговоров \"" + m_root.Root() + "\"");
    const char* titles[] = {"З", "№", "Название", "Начало ", "Прод.", "номер", "Тип записи", "Место записи",
                            "Коментарий"};
    ASSERT_EQ(g.GetColumnCount(), 9);
    for (int c = 1; c <= 9; ++c) EXPECT_EQ(g.GetColumn(c)->m_strTitle, titles[c - 1]);
    EXPECT_EQ(Page(), m_recnos);
    EXPECT_EQ(g.m_nCurRecNo, m_recnos.back());  // the cursor on the last record
    EXPECT_TRUE(g.m_bMultiSelect);
    // Computed texts: mark, length, type.
    EXPECT_EQ(Cell(1, 2), "!");
    // Row 2 is the protected one, so its mark column holds "!" while row 0's stays empty.
    EXPECT_EQ(Cell(1, 0), "");
    EXPECT_EQ(Cell(5, 0), "01:02:05");
    // Row 1 has length 0, which is shown as this text instead of a time.
    EXPECT_EQ(Cell(5, 1), "Н Е Т");
    // Types 1, 9, 2 and 6 of the five rows have names. Type 13 has none and is shown as its
    // number.
    const char* types[] = {"Входящий  зв.", "Непринятый звонок", "Исходящий зв.", "Микрофон(уровень)", "13"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Cell(7, i), types[i]);
    EXPECT_EQ(Cell(3, 2), "Ёлочка");
    // The protection mark is red; the cursor row dark grey on light grey.
    EXPECT_EQ(g.GetColumn(1)->m_arrCells.at(2).crText, RGB(255, 0, 0));
    EXPECT_NE(g.GetColumn(1)->m_arrCells.at(0).crText, RGB(255, 0, 0));
    EXPECT_EQ(g.GetColumn(2)->m_crCurText, RGB(10, 10, 10));
    EXPECT_EQ(g.GetColumn(2)->m_crCurBack, RGB(221, 221, 221));
    // Header clicks sort by the column's tag.
    g.OnHeaderClick(6, 0);  // "номер", ascending
    // The numbers compare as text, so "12345" < "555" < "777" < "84951234567" < "89161234495",
    // which puts rows 2, 3, 4, 0 and 1 in that order.
    EXPECT_EQ(Page(), (std::vector<long>{m_recnos[2], m_recnos[3], m_recnos[4], m_recnos[0], m_recnos[1]}));
}

TEST_F(RegisterGrid, TheSearchPaneFiltersTheGrid) {
    CPalomir& g = Grid();
    CSearchForm search(&m_doc);
    search.OnInitialUpdate();
    SearchCriteria c;
    // Rows 3 and 4 are the only rows on channel 4.
    c.channels[4] = true;
    search.SetCriteria(c);
    ASSERT_TRUE(search.OnSearch());
    // The filter text lands both in the global g_strFilter and in the document the grid reads it
    // from.
    EXPECT_EQ(g_strFilter, "(CHANNEL=4)");
    EXPECT_EQ(m_doc.m_strFilter, "(CHANNEL=4)");
    EXPECT_EQ(Page(), (std::vector<long>{m_recnos[3], m_recnos[4]}));
    EXPECT_EQ(g.m_nCurRecNo, m_recnos[3]);  // the first record of the order
    // A refused number leaves the filter.
    c.byNumber = true;
    // A number holding ', " and ] together is refused, as the search filter tests below show, and
    // a box reports it.
    c.number = "'\"]";
    search.SetCriteria(c);
    EXPECT_FALSE(search.OnSearch());
    EXPECT_TRUE(m_boxes.Contains(kBadNumberText));
    EXPECT_EQ(m_doc.m_strFilter, "(CHANNEL=4)");
    // No criteria: everything again.
    search.SetCriteria(SearchCriteria());
    // Empty criteria give the filter that keeps every channel but 0, so all five rows come back in
    // record order.
    ASSERT_TRUE(search.OnSearch());
    EXPECT_EQ(Page(), m_recnos);
}

TEST_F(RegisterGrid, PlayHandsTheRecordingToThePlayer) {
    CPalomir& g = Grid();
    PutCursor(m_recnos[0]);
    // Set beforehand to show that a single play by Enter switches play-all off.
    g_bPlayAll = true;
    g.OnKeyDown(VK_RETURN);
    EXPECT_FALSE(g_bPlayAll);
    ASSERT_EQ(m_log.files.size(), 1u);
    // The player is given the full path under the sound folder, not the name stored in the row.
    EXPECT_EQ(m_log.files[0], m_root.ZvukPath(m_rows[0].file));
    // A name that leads outside "zvuk" is never played.
    PutCursor(m_recnos[4]);
    g.OnPlay();
    EXPECT_EQ(m_log.files.size(), 1u);
    // The refusal is reported in one box, and no file is handed on.
    EXPECT_EQ(m_boxes.Count(), 1u);
    // Play all goes on with the next record and ends with a box.
    PutCursor(m_recnos[2]);
    // Play-all starts with the cursor record (row 2, files[1]). Each HINT_PLAY_NEXT then moves the
    // cursor one record on and plays it, so the next one is row 3.
    g.OnPlayAll();
    EXPECT_TRUE(g_bPlayAll);
    m_doc.UpdateAllViews(nullptr, HINT_PLAY_NEXT);
    ASSERT_EQ(m_log.files.size(), 3u);
    EXPECT_EQ(m_log.files[2], m_root.ZvukPath(m_rows[3].file));
    EXPECT_EQ(g.m_nCurRecNo, m_recnos[3]);
    PutCursor(m_recnos[4]);
    // With the cursor on the last record there is nothing left to play, so play-all ends and says
    // so in a box.
    m_doc.UpdateAllViews(nullptr, HINT_PLAY_NEXT);
    EXPECT_FALSE(g_bPlayAll);
    EXPECT_TRUE(m_boxes.Contains("Проигрывание завершено..."));
}

TEST_F(RegisterGrid, CommentsAreShownAndEdited) {
    CPalomir& g = Grid();
    PutCursor(m_recnos[1]);
    // F3 shows the comment, and row 1 has none yet.
    g.OnKeyDown(VK_F3);
    EXPECT_TRUE(m_boxes.Contains("НЕТ КОММЕНТАРИЯ !!!"));
    std::string offered = "?";
    // The hook stands in for the comment dialog. It gets the stored text, may change it, and
    // returns true to save.
    g.m_editComment = [&offered](std::string& text) {
        offered = text;
        text = "  Звонок \"с угрозой\" ' ; DELETE  ";
        return true;
    };
    g.OnKeyDown(VK_F4);
    EXPECT_EQ(offered, "");
    // Surrounding blanks are trimmed, while quotes, semicolons and keywords are stored as typed.
    EXPECT_EQ(Comment(m_recnos[1]), "Звонок \"с угрозой\" ' ; DELETE");
    // The page cell shows the new text too, with no separate refresh.
    EXPECT_EQ(Cell(9, RowOf(m_recnos[1])), "Звонок \"с угрозой\" ' ; DELETE");
    g.OnShowComment();
    EXPECT_EQ(m_boxes.Texts().back(), "Звонок \"с угрозой\" ' ; DELETE");
    // Cancel keeps it.
    g.m_editComment = [](std::string& text) {
        text = "другой";
        return false;
    };
    g.OnEditComment();
    EXPECT_EQ(Comment(m_recnos[1]), "Звонок \"с угрозой\" ' ; DELETE");
}

TEST_F(RegisterGrid, ProtectionOfMarkedAndCursorRecords) {
    CPalomir& g = Grid();
    // With marks present, the command acts on the marked records and clears the marks afterwards.
    g.m_arrMarked = {m_recnos[3], m_recnos[0]};
    ASSERT_TRUE(g.RunCommand(ID_FORBID_AUTODELETE));
    EXPECT_TRUE(Protected(m_recnos[3]));
    EXPECT_TRUE(Protected(m_recnos[0]));
    EXPECT_TRUE(g.m_arrMarked.empty());
    // Row 0 now shows the protection mark on the page.
    EXPECT_EQ(Cell(1, 0), "!");
    PutCursor(m_recnos[2]);
    // Without marks, only the cursor record is changed, so row 0 stays protected.
    g.OnAllowAutoDelete();
    EXPECT_FALSE(Protected(m_recnos[2]));
    EXPECT_TRUE(Protected(m_recnos[0]));
    EXPECT_EQ(Cell(1, RowOf(m_recnos[2])), "");
}

TEST_F(RegisterGrid, DeletingOneRecordRemovesItsRowAndFile) {
    CPalomir& g = Grid();
    PutCursor(m_recnos[0]);
    // Answers are used in the order the boxes appear. Cancel at the confirmation leaves the record
    // as it was.
    m_boxes.PushAnswer(IDCANCEL);
    g.OnKeyDown(VK_DELETE);
    EXPECT_TRUE(m_boxes.Contains("Удалить запись?"));
    EXPECT_FALSE(Deleted(m_recnos[0]));
    m_boxes.PushAnswer(IDOK);
    g.OnKeyDown(VK_DELETE);
    EXPECT_TRUE(Deleted(m_recnos[0]));
    EXPECT_FALSE(FileExists(0));
    EXPECT_EQ(g.m_nCurRecNo, m_recnos[1]);  // the cursor on the following record
    // Deleted rows leave the page.
    EXPECT_EQ(Page(), (std::vector<long>{m_recnos[1], m_recnos[2], m_recnos[3], m_recnos[4]}));
    // A protected recording is refused.
    PutCursor(m_recnos[2]);
    // No answer is queued, because the protected record is refused before any confirmation.
    g.OnDelete();
    EXPECT_EQ(m_boxes.Texts().back(),
              "Запись защищена от удаления!\r\nРазрешите автоудаление данной записи и повторите операцию. ");
    EXPECT_FALSE(Deleted(m_recnos[2]));
    EXPECT_TRUE(FileExists(2));
    // A missed call has no file: its row goes, nothing else is touched.
    PutCursor(m_recnos[1]);
    m_boxes.PushAnswer(IDOK);
    g.OnDelete();
    EXPECT_TRUE(Deleted(m_recnos[1]));
    // The sound folder itself stays in place when a row without a file goes.
    EXPECT_TRUE(fsys::IsDirectory(m_root.Zvuk()));
    // A name that leads outside "zvuk": the file outside stays and so does the row.
    PutCursor(m_recnos[4]);
    m_boxes.PushAnswer(IDOK);
    // The confirmation is answered OK, yet nothing is deleted.
    g.OnDelete();
    EXPECT_FALSE(Deleted(m_recnos[4]));
    EXPECT_TRUE(fsys::Exists(m_outside));
}

TEST_F(RegisterGrid, MarkedDeleteStopsAtAProtectedRecordWhenCancelled) {
    CPalomir& g = Grid();
    g.m_arrMarked = {m_recnos[0], m_recnos[2], m_recnos[3]};
    m_boxes.PushAnswer(IDOK);      // "Удалить 3 записей?"
    m_boxes.PushAnswer(IDCANCEL);  // the protected one
    // Records are handled in mark order. Row 0 goes first, then the box for protected row 2 is
    // cancelled, which stops the run before row 3 and keeps every mark.
    g.OnDelete();
    EXPECT_EQ(m_boxes.Texts().at(0), "Удалить 3 записей?");
    EXPECT_TRUE(Deleted(m_recnos[0]));
    EXPECT_FALSE(FileExists(0));
    EXPECT_FALSE(Deleted(m_recnos[2]));
    EXPECT_FALSE(Deleted(m_recnos[3]));
    EXPECT_EQ(g.m_arrMarked.size(), 3u);
    // OK skips the protected one and goes on.
    m_boxes.PushAnswer(IDOK);
    // The count confirmation comes first, then OK at row 2's box, which skips that record and goes
    // on to row 3. Row 0, already deleted, is still among the marks.
    m_boxes.PushAnswer(IDOK);
    g.OnDelete();
    EXPECT_FALSE(Deleted(m_recnos[2]));
    EXPECT_TRUE(FileExists(2));
    EXPECT_TRUE(Deleted(m_recnos[3]));
    EXPECT_FALSE(FileExists(3));
    EXPECT_TRUE(g.m_arrMarked.empty());
    EXPECT_EQ(Page(), (std::vector<long>{m_recnos[1], m_recnos[2], m_recnos[4]}));
}

TEST_F(RegisterGrid, RightsAndReadOnlyMode) {
    CPalomir& g = Grid();
    PutCursor(m_recnos[0]);
    // Rights and the read-only flag are process-wide globals, so the test puts each one back
    // before it ends.
    g_nRights = RIGHTS_LIMITED;
    g.OnDelete();
    // Limited rights refuse delete with a box.
    EXPECT_EQ(m_boxes.Texts().back(), "Доступно только для администратора !!!!");
    EXPECT_FALSE(Deleted(m_recnos[0]));
    g_nRights = RIGHTS_FULL;
    g_bReadOnly = true;
    m_boxes.Clear();
    // In read-only mode, delete and comment editing do nothing and show no box.
    g.OnKeyDown(VK_DELETE);
    g.OnKeyDown(VK_F4);
    EXPECT_EQ(m_boxes.Count(), 0u);
    for (UINT id : {ID_DELETE, ID_EDIT_COMMENT, ID_ALLOW_AUTODELETE, ID_FORBID_AUTODELETE})
        EXPECT_FALSE(g.IsCommandEnabled(id)) << id;
    g.OnKeyDown(VK_F3);  // F3 still works
    // Row 0 has no comment, so F3 shows the single "no comment" box.
    EXPECT_EQ(m_boxes.Count(), 1u);
    g_bReadOnly = false;
    // The popup menu: play only without marks, the export only with them.
    EXPECT_TRUE(g.IsCommandEnabled(ID_PLAY));
    g.m_arrMarked = {m_recnos[0]};
    EXPECT_FALSE(g.IsCommandEnabled(ID_PLAY));
    std::unique_ptr<QMenu> menu(g.BuildMenu(nullptr));
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) texts << a->text();
    // The menu has 13 actions, 4 of them separators, which leaves 9 commands with play first.
    EXPECT_EQ(texts.size(), 9);
    EXPECT_EQ(texts.first(), QString::fromUtf8("Воспроизвести  \t<Enter>"));
    EXPECT_EQ(menu->actions().size(), 13);
}

TEST_F(RegisterGrid, RowsAnotherTableObjectAppendsAreSeenOnRefresh) {
    CPalomir& g = Grid();
    ASSERT_EQ(Page(), m_recnos);
    Row r;
    r.channel = 7;
    r.channame = "Новый канал";
    r.start = At(2025, 3, 9, 9, 0, 0);
    r.number = "89990000000";
    // The row goes in through the fixture root, not through the grid's table object.
    const long added = m_root.Append({r}).front();
    // F5 reads the table again, so the appended record appears as the sixth row of the page.
    g.OnKeyDown(VK_F5);
    std::vector<long> expected = m_recnos;
    expected.push_back(added);
    EXPECT_EQ(Page(), expected);
    EXPECT_EQ(Cell(3, 5), "Новый канал");
    // And a row deleted there leaves the page.
    {
        // UM_DELE opens the table for deletion. The block closes this object before the grid
        // refreshes.
        CFoxTblSpeak other("speak", UM_DELE | UM_RDWR, kSpeakStru);
        ASSERT_TRUE(other.Goto(m_recnos[1]));
        other.Edit();
        other.Delete(1);
        other.Write();
    }
    g.OnKeyDown(VK_F5);
    // Row 1's record is second in the natural order, hence index 1.
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(Page(), expected);
}

TEST(RegisterGridReference, WorksOnAReferenceTableWithAMemoComment) {
    ViewerRoot root;
    const std::string ref = FoxproFixtures();
    // The reference table, with its index and memo file, replaces the one the root made, so the
    // grid works on rows another FoxPro implementation wrote.
    for (const char* ext : {".dbf", ".cdx", ".fpt"})
        std::filesystem::copy_file(ref + "/speak" + ext, root.Dbfs() + "/speak" + ext,
                                   std::filesystem::copy_options::overwrite_existing);
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    CUsbDoc doc;
    CPalomir g(&doc);
    g.resize(1200, 300);
    g.show();
    QApplication::processEvents();
    g.OnInitialUpdate();
    // The reference table has a comment field, which the edit below needs.
    ASSERT_TRUE(g.HasComment());
    ASSERT_GT(g.GetPageRowCount(), 0);
    // The comment is written to whichever record the cursor starts on.
    const long rec = g.m_nCurRecNo;
    g.m_editComment = [](std::string& text) {
        text = "проверено";
        return true;
    };
    g.OnEditComment();
    // Read back through a separate table object, so the memo is checked as it is stored.
    CFoxTblSpeak t("speak", UM_DELE | UM_RDWR, kSpeakStruViewer);
    ASSERT_TRUE(t.Goto(rec));
    EXPECT_EQ(t.m_Comment.GetString(), "проверено");
    // Searches through an index range find what the filter alone finds.
    CSearchForm search(&doc);
    for (const char* pattern : {"8916*", "84722*", "+7*", "8*"}) {
        SearchCriteria c;
        c.byNumber = true;
        c.number = pattern;
        search.SetCriteria(c);
        ASSERT_TRUE(search.OnSearch());
        // A number pattern with a trailing star is served from the number tag's range.
        EXPECT_EQ(g.m_pLocate, &g.Speak().m_tagNumber);
        // The range walk comes in tag order; sorting it lets it be compared with the filter walk,
        // which comes in record order.
        std::vector<long> viaRange = Walk(*g.m_pLocate);
        std::sort(viaRange.begin(), viaRange.end());
        // The same filter applied to a plain table object, with no index range, gives the expected
        // records.
        ASSERT_TRUE(t.SetFilter(doc.m_strFilter));
        EXPECT_EQ(viaRange, Walk(t)) << pattern;
        EXPECT_FALSE(viaRange.empty()) << pattern;
    }
    SearchCriteria c;
    c.byDate = true;
    // Read as std::tm fields: seconds, minutes, hours, day, month counted from 0, and years since
    // 1900. So this is 15 to 29 March 2025.
    c.firstDay = {0, 0, 0, 15, 2, 125};
    c.lastDay = {0, 0, 0, 29, 2, 125};
    search.SetCriteria(c);
    ASSERT_TRUE(search.OnSearch());
    std::vector<long> viaRange = Walk(*g.m_pLocate);
    std::sort(viaRange.begin(), viaRange.end());
    ASSERT_TRUE(t.SetFilter(doc.m_strFilter));
    EXPECT_EQ(viaRange, Walk(t));
    // The range holds more than five records, so the comparison is not made on a trivial set.
    EXPECT_GT(viaRange.size(), 5u);
    // None of the searches raised a box.
    EXPECT_EQ(boxes.Count(), 0u);
}

namespace {
// The records an order shows now (the grid's order walked through).
std::vector<long> Sorted(std::vector<long> v) {
    // Returns a sorted copy, so a walk in any index order can be compared with record numbers
    // listed in ascending order.
    std::sort(v.begin(), v.end());
    return v;
}
}  // namespace

TEST_F(RegisterGrid, SearchesByDateOrNumberPatternReadOnlyTheirRange) {
    CPalomir& g = Grid();
    CSearchForm search(&m_doc);
    struct Case {
        const char* name;
        std::function<void(SearchCriteria&)> set;
        std::vector<int> rows;  // indexes of m_rows found
        // The order the grid should end up walking: a tag, or the table itself for the natural
        // order.
        CFoxLocate* order;
    };
    CFoxTblSpeak& t = g.Speak();
    const Case cases[] = {
        {"days 2 to 4",
         [](SearchCriteria& c) {
             c.byDate = true;
             // Same std::tm field order as above: days 2 to 4 of March 2025, which are rows 1, 2
             // and 3.
             c.firstDay = {0, 0, 0, 2, 2, 125};
             c.lastDay = {0, 0, 0, 4, 2, 125};
         },
         {1, 2, 3}, &t.m_tagTimestart},
        {"day 3 from 09:00 to day 5 09:59:59",
         [](SearchCriteria& c) {
             c.byDate = c.byTime = true;
             c.firstDay = {0, 0, 0, 3, 2, 125};
             c.lastDay = {0, 0, 0, 5, 2, 125};
             c.firstTime = {0, 0, 9, 0, 0, 0};
             // This is 09:59:59. The span runs from day 3 09:00:00 to day 5 09:59:59, so row 4, at
             // 10:00 on day 5, is left out.
             c.lastTime = {59, 59, 9, 0, 0, 0};
         },
         {2, 3}, &t.m_tagTimestart},
        {"numbers 849*", [](SearchCriteria& c) { c.byNumber = true; c.number = "849*"; }, {0}, &t.m_tagNumber},
        {"numbers 5*5 on channel 4",
         [](SearchCriteria& c) {
             c.channels[4] = true;
             c.byNumber = true;
             // Of the two channel 4 rows, "555" matches 5*5 and "777" does not.
             c.number = "5*5";
         },
         {3}, &t.m_tagNumber},
        {"no range: back to the natural order", [](SearchCriteria&) {}, {0, 1, 2, 3, 4}, &t},
    };
    for (const Case& c : cases) {
        SearchCriteria crit;
        c.set(crit);
        search.SetCriteria(crit);
        // The read counter starts from zero before each search, so it counts only that search.
        FoxResetRecordsRead();
        ASSERT_TRUE(search.OnSearch()) << c.name;
        std::vector<long> expected;
        for (int i : c.rows) expected.push_back(m_recnos[static_cast<size_t>(i)]);
        EXPECT_EQ(g.m_pLocate, c.order) << c.name;
        EXPECT_EQ(Sorted(Page()), expected) << c.name;
        // A range search must stay within three reads per record found plus four, for example 7
        // for the single row of 849*. The natural order reads the whole table and is not bounded.
        if (c.order != &t) EXPECT_LE(FoxRecordsRead(), expected.size() * 3 + 4) << c.name;
        EXPECT_EQ(Sorted(Walk(*g.m_pLocate)), expected) << c.name;
    }
}

TEST(PaneControls, ChannelChecksAndTheCommentEditor) {
    CSearchForm search(nullptr);
    const std::pair<int, int> ids[] = {{1, 1000}, {16, 1015}, {17, 1018}, {18, 1025}, {19, 1032},
                                       {22, 1035}, {23, 1038}, {32, 1047}};
    for (const auto& [ch, id] : ids) {
        // The table pins the control id of each channel check. The ids do not run on evenly past
        // channel 16.
        EXPECT_EQ(ChannelCheckId(ch), id);
        // Each check carries its id as its object name and its channel number as its text.
        EXPECT_EQ(search.ChannelCheck(ch)->objectName().toInt(), id);
        EXPECT_EQ(search.ChannelCheck(ch)->text().toInt(), ch);
    }
    // Ticks reach the filter; no search runs without a document, but g_strFilter is kept.
    search.ChannelCheck(18)->setChecked(true);
    // Without a document no grid is refreshed, but the filter is still built and stored.
    EXPECT_TRUE(search.OnSearch());
    EXPECT_EQ(g_strFilter, "(CHANNEL=18)");

    CDlgComment dlg;
    dlg.SetText(std::string(150, 'a') + std::string(100, 'b'));
    // The 250 characters are cut to kMaxChars.
    EXPECT_EQ(dlg.Edit()->toPlainText().size(), CDlgComment::kMaxChars);
    dlg.SetText("  Комментарий с пробелами  \n");
    // Surrounding blanks and the trailing newline are trimmed.
    EXPECT_EQ(dlg.Text(), "Комментарий с пробелами");
}

TEST(PaneControls, TheTypedChannelListReachesTheFilterAndABadOneIsRefused) {
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    CSearchForm search(nullptr);
    EXPECT_EQ(search.ChannelList()->objectName().toInt(), kChannelListId);
    search.ChannelCheck(2)->setChecked(true);
    // The checks and the typed list are merged into one channel term in ascending order.
    search.ChannelList()->setText("100-101, 128");
    EXPECT_TRUE(search.OnSearch());
    EXPECT_EQ(g_strFilter, "(CHANNEL=2 OR CHANNEL=100 OR CHANNEL=101 OR CHANNEL=128)");
    search.ChannelList()->setText("129");
    // 129 is out of range, so it is refused with one box and the previous filter stays.
    EXPECT_FALSE(search.OnSearch());
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kBadChannelsText});
    EXPECT_EQ(g_strFilter, "(CHANNEL=2 OR CHANNEL=100 OR CHANNEL=101 OR CHANNEL=128)");
    // The criteria shown again: channels of the checks ticked, the others listed.
    SearchCriteria c;
    // SetCriteria ticks the check for 5 and lists the others, collapsing 40, 41 and 42 into one
    // range.
    c.channels[5] = c.channels[40] = c.channels[41] = c.channels[42] = c.channels[128] = true;
    search.SetCriteria(c);
    EXPECT_TRUE(search.ChannelCheck(5)->isChecked());
    EXPECT_FALSE(search.ChannelCheck(2)->isChecked());
    EXPECT_EQ(search.ChannelList()->text().toStdString(), "40-42, 128");
    EXPECT_TRUE(search.OnSearch());
    EXPECT_EQ(g_strFilter, "(CHANNEL=5 OR CHANNEL=40 OR CHANNEL=41 OR CHANNEL=42 OR CHANNEL=128)");
}

TEST_F(RegisterGrid, ANumberPatternFindsNumbersStoredWithLeadingBlanks) {
    CPalomir& g = Grid();
    CSearchForm search(&m_doc);
    SearchCriteria c;
    c.byNumber = true;
    c.number = "12*";
    search.SetCriteria(c);
    ASSERT_TRUE(search.OnSearch());
    // Without blanks, the pattern is served from the number tag's range and finds only "12345".
    EXPECT_EQ(g.m_pLocate, &g.Speak().m_tagNumber);
    EXPECT_EQ(Walk(*g.m_pLocate), std::vector<long>{m_recnos[2]});
    // A row written by another program with a leading blank: the range would miss it.
    Row r;
    r.start = At(2025, 3, 8, 8, 0, 0);
    // Written with two leading blanks, which a prefix range on the number tag would miss.
    r.number = "  1299";
    const long added = m_root.Append({r}).front();
    {
        CFoxTblSpeak other("speak", UM_DELE | UM_RDWR, kSpeakStru);
        ASSERT_TRUE(other.Goto(added));
        // The blanks are really stored, so the search below meets them.
        ASSERT_EQ(other.m_Number.GetString(), "  1299");
    }
    ASSERT_TRUE(search.OnSearch());
    // After the row appears, the same search walks the table itself instead of the tag range, and
    // the filter's ALLTRIM lets it find both records.
    EXPECT_EQ(g.m_pLocate, &g.Speak());
    EXPECT_EQ(Walk(*g.m_pLocate), (std::vector<long>{m_recnos[2], added}));
}
