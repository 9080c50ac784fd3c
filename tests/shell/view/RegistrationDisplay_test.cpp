// The registration window's display: status and type texts, cell colours, the
// minute status line, the context menu and a screenshot with lines in several states.
#include <QImage>
#include <QMenu>
#include <QPixmap>

#include "shell/ViewFixture.h"
#include "Screenshot.h"
#include "platform/qt/Commands.h"

namespace {

using viewtest::FakeLine;
using viewtest::ViewFixture;

// Each case gives a status, a row type and a countdown. For -1 the row type chooses between two
// texts (type 0 versus type 3). Status 12 appends the countdown (345 gives "... 345"). Statuses
// without their own text (11, 14, -3, and here 77 maps to an error text) are checked for their
// fallback that carries the number.
TEST(RegistrationTexts, StatusTexts) {
    struct Case {
        int status;
        int rowType;
        int countdown;
        const char* text;
    } cases[] = {
        {-2, 3, 0, "НЕТ ПОДКЛЮЧЕНИЯ"},
        {-1, 3, 0, "ОБРЫВ ЛИНИИ"},
        {-1, 0, 0, "Не используется"},
        {0, 3, 0, "Ожидание события"},
        {1, 3, 0, "Входящий разговор"},
        {2, 3, 0, "Исходящий разговор"},
        {3, 5, 0, "Запись по уровню"},
        {4, 3, 0, "Запись оператором"},
        {5, 3, 0, "Звонок"},
        {6, 3, 0, "Определение номера"},
        {7, 6, 0, "ОПОВЕЩЕНИЕ !"},
        {8, 6, 0, "ОСТАНОВ"},
        {9, 4, 0, "Автоответчик файл"},
        {10, 4, 0, "Автоответчик"},
        {11, 3, 0, "Не определено 11"},
        {12, 6, 345, "Ожидание набора 345"},
        {13, 6, 0, "Ожидание рез."},
        {14, 6, 0, "Не определено 14"},
        {77, 3, 0, "Ошибка УСТРОЙСТВА!"},
        {-3, 3, 0, "Не определено -3"},
    };
    // The streamed status names the failing case in the gtest message.
    for (const Case& c : cases)
        EXPECT_EQ(CDovrelView::StatusText(c.status, c.rowType, c.countdown), c.text) << c.status;
}

// The text depends on the type and two flags: type 3 with hot set gives a different text, and so
// does type 6 with siren set. The unknown type 9 expects a fallback that shows the number.
TEST(RegistrationTexts, TypeTexts) {
    struct Case {
        int type;
        bool hot;
        bool siren;
        const char* text;
    } cases[] = {
        {0, false, false, "Отключен"},
        {1, false, false, "Телефон (входящие)"},
        {2, false, false, "Телефон (исходящие)"},
        {3, false, false, "Телефон (все)"},
        {3, true, false, "ГОРЯЧАЯ ЛИНИЯ"},
        {4, true, true, "Автоответчик"},
        {5, false, false, "Регистрация по уровню сигнала"},
        {6, false, false, "Оповещение"},
        {6, false, true, "Управление электросиреной"},
        {7, false, false, "Микрофон"},
        {8, false, false, "Мелвар БПР П-739"},
        {9, false, false, "неизвестный тип = 9"},
    };
    for (const Case& c : cases) EXPECT_EQ(CDovrelView::TypeText(c.type, c.hot, c.siren), c.text) << c.type;
}

// SetUp asserts that Register returns 1 and then 2 before the view starts.
class RegistrationDisplay : public ViewFixture {
protected:
    // Two registered devices (lines 1-8), none present; the window shows them.
    void SetUp() override {
        ViewFixture::SetUp();
        ASSERT_EQ(Register(1), 1);
        ASSERT_EQ(Register(2), 2);
        StartView();
        // Message boxes raised while the view starts are dropped, so each test counts only its
        // own.
        boxes.Clear();
    }
    // The cells the grid shows for line `line`, as it read them.
    std::vector<CBrowsCell> Row(int line) {
        // The page is refilled first so the cells reflect the latest UpdateLineState. Columns are
        // 1-based, so cells[0] is column 1. A negative RowOf returns no cells, and at() throws for
        // a row outside the column.
        view->FillPage(false);
        std::vector<CBrowsCell> cells;
        const int row = view->RowOf(line);
        if (row < 0) return cells;
        for (int c = 1; c <= view->GetColumnCount(); ++c)
            cells.push_back(view->GetColumn(c)->m_arrCells.at(static_cast<size_t>(row)));
        return cells;
    }
    // An ASSERT failing inside this void helper returns only from Show, not from the test. With
    // recording set, an incoming call record is started into g_strZvukDir before the state is
    // handed to the view.
    void Show(int number, int type, int status, const std::string& text = "", bool recording = false) {
        auto line = FakeLine(number, type, status, text);
        if (recording) {
            ASSERT_TRUE(line->StartCallRecord(CALL_TYPE_INCOMING, g_strZvukDir));
        }
        view->UpdateLineState(line.get());
    }
};

TEST_F(RegistrationDisplay, ColumnsAndRowsOfLines) {
    ASSERT_EQ(view->GetColumnCount(), 6);
    const char* titles[] = {"Ш", "№", "Название", "Статус канала", "Номер", "Тип канала"};
    const int widths[] = {20, 30, 250, 160, 210, 210};
    for (int c = 1; c <= 6; ++c) {
        EXPECT_EQ(view->GetColumn(c)->m_strTitle, titles[c - 1]);
        EXPECT_EQ(view->GetColumn(c)->m_nWidth, widths[c - 1]);
    }
    g_SpyLine = 2;
    Show(2, LINE_TYPE_ALL, LINE_STATUS_INCOMING, "4957001");
    auto cells = Row(2);
    ASSERT_EQ(cells.size(), 6u);
    EXPECT_EQ(cells[0].strText, "+");
    EXPECT_EQ(cells[1].strText, "02");
    EXPECT_EQ(cells[2].strText, "SIM00001 канал 2");
    EXPECT_EQ(cells[3].strText, "Входящий разговор");
    EXPECT_EQ(cells[4].strText, "4957001");
    EXPECT_EQ(cells[5].strText, "Телефон (все)");
    // A line never seen running: not connected, whatever its row says.
    cells = Row(7);
    EXPECT_EQ(cells[0].strText, " ");
    EXPECT_EQ(cells[3].strText, "НЕТ ПОДКЛЮЧЕНИЯ");
    // A line of type 0 is shown as not connected and without text.
    Show(3, LINE_TYPE_OFF, LINE_STATUS_INCOMING, "123");
    EXPECT_EQ(view->ShownStatus(3), LINE_STATUS_NO_CONNECTION);
    EXPECT_EQ(view->LineText(3), "");
}

TEST_F(RegistrationDisplay, CellColours) {
    Show(1, LINE_TYPE_IN, LINE_STATUS_INCOMING, "", true);
    Show(2, LINE_TYPE_NOTIFY, LINE_STATUS_NOTIFY);
    Show(3, LINE_TYPE_IN, LINE_STATUS_DEVICE_ERROR);
    Show(4, LINE_TYPE_IN, LINE_STATUS_IDLE);
    const COLORREF text = view->GetDefaultTextColor();
    const COLORREF back = view->GetDefaultBackColor();
    // The column is 1-based and is turned into index column - 1.
    auto colours = [&](int line, int column) {
        auto cells = Row(line);
        return std::make_pair(cells.at(static_cast<size_t>(column - 1)).crText,
                              cells.at(static_cast<size_t>(column - 1)).crBack);
    };
    EXPECT_EQ(colours(1, 2), std::make_pair(RGB(255, 0, 0), RGB(64, 255, 255)));
    EXPECT_EQ(colours(1, 4), std::make_pair(text, back));
    // The notify line has blue text in columns 2 and 4 but not in column 5.
    EXPECT_EQ(colours(2, 2), std::make_pair(RGB(0, 0, 255), back));
    EXPECT_EQ(colours(2, 4), std::make_pair(RGB(0, 0, 255), back));
    EXPECT_EQ(colours(2, 5), std::make_pair(text, back));
    // A device error colours only the status column.
    EXPECT_EQ(colours(3, 4), std::make_pair(RGB(240, 0, 0), back));
    EXPECT_EQ(colours(3, 2), std::make_pair(text, back));
    EXPECT_EQ(colours(4, 2), std::make_pair(text, back));
    EXPECT_EQ(colours(4, 4), std::make_pair(text, back));
}

TEST_F(RegistrationDisplay, MinuteLineShowsLines1To32InGroupsOfFour) {
    std::vector<std::unique_ptr<CPhoneLine>> lines;
    for (int n = 1; n <= 36; ++n) {
        int status = LINE_STATUS_IDLE;
        if (n == 2) status = LINE_STATUS_INCOMING;
        if (n == 5) status = LINE_STATUS_BROKEN;
        if (n == 8) status = LINE_STATUS_DEVICE_ERROR;
        if (n == 33) status = LINE_STATUS_RING;
        lines.push_back(FakeLine(n, n >= 9 && n <= 12 ? LINE_TYPE_OFF : LINE_TYPE_ALL, status));
        view->UpdateLineState(lines.back().get());
    }
    // 2*3600 + 3*60 + 4 = 7384 s prints as 02:03:04. 25*3600 + 61 = 90061 s passes 24 h, so it
    // gains the day prefix "1 дней" before 01:01:01.
    EXPECT_EQ(view->MinuteLogLine(2 * 3600 + 3 * 60 + 4),
              "В работе: 02:03:04  0100 ^0077 ^^^^ 0000 0000 0000 0000 0000 ");
    EXPECT_EQ(view->MinuteLogLine(25 * 3600 + 61),
              "В работе: 1 дней 01:01:01  0100 ^0077 ^^^^ 0000 0000 0000 0000 0000 ");
}

TEST_F(RegistrationDisplay, TheStatusLineIsLoggedOnceAMinute) {
    LocalTime t;
    t.year = 2024;
    t.month = 3;
    t.day = 15;
    t.hour = 10;
    t.minute = 20;
    t.second = 58;
    CFakeClockScope clock(t);
    g_tmStart = Clock::Now() - 62;
    // The view is rebuilt so that it starts under the fake clock and the new g_tmStart.
    view.reset();
    StartView();
    auto count = [this] { return viewtest::CountOf(Log(), "В работе: "); };
    view->Tick();
    // Advance takes milliseconds, so 1000 is one second.
    Clock::Advance(1000);
    view->Tick();  // 10:20:59
    EXPECT_EQ(count(), 0);
    Clock::Advance(1000);
    view->Tick();  // 10:21:00
    EXPECT_EQ(count(), 1);
    // The start is 62 s before 10:20:58, so at 10:21:00 the uptime is 64 s.
    EXPECT_NE(Log().find("В работе: 00:01:04  ^^^^ ^^^^ "), std::string::npos);
    Clock::Advance(400);
    view->Tick();  // a second tick in the same second adds nothing
    Clock::Advance(59000);
    view->Tick();  // 10:21:59
    EXPECT_EQ(count(), 1);
    // 10:21:59.4 plus 1.6 s is 10:22:01, so the 10:22:00 boundary had no tick of its own.
    Clock::Advance(1600);
    view->Tick();  // 10:22:01: the minute's tick came late, the line still comes
    EXPECT_EQ(count(), 2);
}

TEST_F(RegistrationDisplay, ContextMenuRemembersTheLineAndOffersTheCommands) {
    view->m_nCurRecNo = 6;
    // The right click stores the current record, 6, in g_MenuLine for the menu commands.
    view->OnRecordRButton(10, 60);
    EXPECT_EQ(g_MenuLine, 6);
    // BuildContextMenu returns a raw pointer, which is owned here by the unique_ptr.
    std::unique_ptr<QMenu> menu(view->BuildContextMenu());
    auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), "Редактировать настройки");
    EXPECT_EQ(actions[1]->text(), "Начать регистрацию");
    EXPECT_EQ(actions[2]->text(), "Остановить регистрацию");
    EXPECT_EQ(actions[3]->text(), "Шпион");
    EXPECT_FALSE(actions[3]->isEnabled());  // nobody handles it yet
    CCommandRouter frame;
    int spied = 0;
    frame.Add(ID_SPY, [&] { spied = g_MenuLine; });
    view->SetFrameCommands(&frame);
    // The menu is rebuilt after SetFrameCommands, and only the new menu's action is checked and
    // triggered.
    menu.reset(view->BuildContextMenu());
    ASSERT_TRUE(menu->actions()[3]->isEnabled());
    // The handler reads g_MenuLine at trigger time, so it sees the 6 stored by the right click.
    menu->actions()[3]->trigger();
    EXPECT_EQ(spied, 6);
    // The remote start belongs to the notification window.
    view->OnRemoteStart();
    EXPECT_EQ(boxes.Texts().back(), "Данный режим включается только в окне \"Оповещение\"");
}

TEST_F(RegistrationDisplay, Screenshot) {
    g_SpyLine = 3;
    Show(1, LINE_TYPE_ALL, LINE_STATUS_IDLE);
    Show(2, LINE_TYPE_ALL, LINE_STATUS_INCOMING, "4957001", true);
    Show(3, LINE_TYPE_ALL, LINE_STATUS_OPERATOR_RECORD, "", true);
    Show(4, LINE_TYPE_ALL, LINE_STATUS_RING, "3051986");
    Show(5, LINE_TYPE_NOTIFY, LINE_STATUS_NOTIFY, "84957001234 Оповещен");
    Show(6, LINE_TYPE_ALL, LINE_STATUS_DEVICE_ERROR, "регистратора к USB2.0");
    Show(7, LINE_TYPE_ALL, LINE_STATUS_BROKEN);
    view->m_nCurRecNo = 4;
    view->FillPage(true);
    view->show();
    // Pending events are processed so that the widget is painted before it is grabbed.
    QCoreApplication::processEvents();
    const QImage image = view->grab().toImage();
    const std::string file = std::string(LR_SCREENSHOT_DIR) + "/registration-window.png";
    ASSERT_TRUE(testutil::SavePicture(image, file));
    EXPECT_GT(std::filesystem::file_size(file), 1000u);
    // Something was drawn: the picture is not of one colour.
    const QRgb first = image.pixel(0, image.height() / 2);
    bool varied = false;
    for (int x = 0; x < image.width() && !varied; x += 3) varied = image.pixel(x, image.height() / 4) != first;
    EXPECT_TRUE(varied);
}

}  // namespace
