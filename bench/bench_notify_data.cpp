// The subscriber directory and the notification lists on a large directory.
//
// `abonent` holds 100,000 subscribers (BENCH_ABON_ROWS) with Cyrillic surnames.
// Figures (goal: each under 0.5 s):
//   - opening the directory view and showing its first page (the view's set-up
//     and its first timer tick, on the offscreen platform);
//   - a search by surname through the view's command (the search dialog answered);
//   - making a list of 10,000 subscribers: the builder dialog opened on clear
//     marks with both lists shown, 10,000 subscribers moved into the list one
//     by one, "Сохранить" (list file and register row); and loading that list
//     again for editing.
#include <QApplication>
#include <QLineEdit>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "TestUtil.h"
#include "fox/Fox.h"
#include "notify/directory/AbonView.h"
#include "notify/directory/DlgSearchParam.h"
#include "notify/lists/DlgFormirSpiska.h"
#include "notify/lists/ListBuilder.h"
#include "notify/lists/SpisOpovCatalog.h"
#include "notify/tables/FoxTblAbonent.h"
#include "notify/tables/FoxTblOpovesh.h"
#include "notify/tables/SubscriberTables.h"
#include "platform/DataRoot.h"
#include "platform/MessageService.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "platform/qt/Commands.h"
#include "platform/qt/DialogRunner.h"

namespace {

using Steady = std::chrono::steady_clock;
double Since(Steady::time_point t) { return std::chrono::duration<double>(Steady::now() - t).count(); }

const char* const kStems[] = {"Иванов", "Петров", "Сидоров", "Кузнецов", "Смирнов", "Попов",  "Васильев",
                              "Соколов", "Михайлов", "Новиков", "Фёдоров", "Морозов", "Волков", "Алексеев",
                              "Лебедев", "Семёнов", "Егоров",  "Павлов",  "Козлов",  "Степанов"};

bool Fill(const std::string& dbfs, long rows) {
    CFoxTblAbonent t("abonent", UM_EXCL | UM_RDWR);
    const std::string path = dbfs + "/abonent.dbf";
    if (!t.Create(path, UM_EXCL | UM_RDWR) || !t.Open(path, UM_EXCL | UM_RDWR)) return false;
    for (long i = 0; i < rows; ++i) {
        if (!t.Blank()) return false;
        t.m_Fam = txt::Format("%s%ld", kStems[(i * 7919) % 20], (i * 104729) % 100000);
        t.m_Name = "Иван";
        t.m_Otch = "Петрович";
        t.m_Number1 = txt::Format("8916%07ld", (i * 7907) % 10000000);
        t.m_Otdel = txt::Format("Отдел %ld", i % 40);
        t.m_Doljn = "Инженер";
        t.m_Uniccod = i + 1;
        t.m_Vip = (i % 50) == 0;
        if (!t.Append()) return false;
    }
    return t.CreateTags();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const long rows = std::getenv("BENCH_ABON_ROWS") ? std::atol(std::getenv("BENCH_ABON_ROWS")) : 100000;
    const long members = std::min(rows, 10000L);
    testutil::TempDir root;
    for (const char* d : {"dbfs", "spisopov", "opovwave"}) std::filesystem::create_directories(root / d);
    SetDataRoot(root.Root());
    FoxSetDefault(g_strDbfsDir);
    CMemorySettingsStore settings;
    SetProfileStore(&settings);
    CScriptedMessageService boxes;
    SetMessageService(&boxes);

    auto t0 = Steady::now();
    if (!Fill(root / "dbfs", rows) || !CreateOpoveshTable(root / "dbfs")) {
        std::fprintf(stderr, "cannot build the tables\n");
        return 1;
    }
    std::printf("directory of %ld subscribers built in %.1f s (8 tags)\n", rows, Since(t0));

    // Opening the view and showing its first page.
    t0 = Steady::now();
    auto view = std::make_unique<CAbonView>();
    view->resize(1300, 800);
    view->show();
    QCoreApplication::processEvents();
    view->OnInitialUpdate();
    view->OnTimer(1);
    QCoreApplication::processEvents();
    const double open = Since(t0);
    std::printf("open the directory and show its first page: %.3f s (%d rows on the page)\n", open,
                view->GetPageRowCount());

    // A search by surname.
    CDialogRunnerScope runner([](QDialog& d) {
        dynamic_cast<CDlgSearchParam&>(d).SetText("СЕМЁНОВ5");
        return IDOK;
    });
    t0 = Steady::now();
    view->Commands().Dispatch(CAbonView::ID_SEARCH_BY_NAME);
    QCoreApplication::processEvents();
    const double search = Since(t0);
    std::printf("search by surname: %.3f s (cursor on \"%s\")\n", search,
                view->GetColumn(2)->Cell(std::max(0, view->GetCurRow())).strText.c_str());
    view.reset();

    // Making a list of 10,000 subscribers: the builder dialog opened (marks
    // cleared, both lists shown), the subscribers moved in, "Сохранить".
    CFoxTblOpovesh reg;
    CFoxTblAbonent abon;
    t0 = Steady::now();
    std::vector<long> marked;
    CSpisOpovCatalog::ClearMarks(abon, &marked);
    const double clear = Since(t0);
    auto dlg = std::make_unique<CDlgFormirSpiska>(root.Root(), &reg, true, nullptr, &marked);
    dlg->show();
    QCoreApplication::processEvents();
    const double openBuilder = Since(t0);
    auto t1 = Steady::now();
    CListBuilder& builder = dlg->Builder();
    for (long i = 0; i < members; ++i) builder.MoveRight(1 + i * (rows / members));
    dlg->All().Reposition();
    dlg->Selected().Reposition();
    const double moves = Since(t1);
    t1 = Steady::now();
    dlg->NameEdit()->setText("Большой список");
    dlg->FileEdit()->setText("сбор.wav");
    dlg->OnOK();
    const double save = Since(t1);
    std::printf("make a list of %ld subscribers: %.3f s (open the builder %.3f of which clearing the marks %.3f, "
                "%ld moves %.3f, save %.3f)%s\n",
                members, Since(t0), openBuilder, clear, members, moves, save,
                dlg->result() == QDialog::Accepted ? "" : " FAILED");
    dlg.reset();

    // Loading it again for editing (as the catalogue does before the builder opens).
    t0 = Steady::now();
    CSpisOpovCatalog cat(root.Root());
    cat.Register().Rewind();
    cat.OpenCurrentListFile();
    const long loaded = cat.LoadMembers();
    std::printf("load a list of %ld subscribers for editing: %.3f s (its marks still set)\n", loaded, Since(t0));
    CSpisOpovCatalog::ClearMarks(cat.Subscribers());
    t0 = Steady::now();
    cat.Register().Rewind();
    cat.OpenCurrentListFile();
    const long cold = cat.LoadMembers();
    std::printf("load a list of %ld subscribers for editing: %.3f s (no marks set)\n", cold, Since(t0));
    std::printf("boxes shown: %zu\n", boxes.Count());
    SetMessageService(nullptr);
    SetProfileStore(nullptr);
    return 0;
}
