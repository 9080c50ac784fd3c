// The TCP command server of the automatic notification under load: 16 clients
// each send 1,000 "OPV739_STATE" requests (one at a time, waiting for each
// reply) while a job runs on 128 lines with a run tick every 100 ms. Prints the
// reply time (p50, p99, worst; goal p99 under 10 ms) and the replies lost or wrong.
//
// Usage: bench_notify_tcp [rows]   (default 20000 subscribers in the list)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchLines.h"
#include "TestUtil.h"
#include "engine/calls/CallResult.h"
#include "fox/Fox.h"
#include "notify/autostart/AutoNotify.h"
#include "notify/tables/FoxTblAbonent.h"
#include "notify/tables/FoxTblOpovesh.h"
#include "notify/tables/SubscriberTables.h"
#include "notify/tcp/Opv739Server.h"
#include "platform/DataRoot.h"
#include "platform/MessageService.h"
#include "platform/Settings.h"
#include "platform/Text.h"

namespace {

using Ms = std::chrono::duration<double, std::milli>;
// 16 clients of 1,000 requests make 16,000 requests in all.
constexpr int kClients = 16;
constexpr int kRequests = 1000;

// One client: its reply times; false for each reply lost or wrong.
void RunClient(int port, std::vector<double>& times, int& bad) {
    // Each client uses one blocking loopback connection to the port the server reports.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect counts all 1,000 requests as bad and records no times.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        bad = kRequests;
        ::close(fd);
        return;
    }
    // Because of the 10-second receive timeout, a stalled reply makes recv return and ends the
    // read with a partial reply, which is counted as wrong instead of hanging the client.
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const std::string request = "OPV739_STATE\r";
    for (int i = 0; i < kRequests; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        // MSG_NOSIGNAL keeps a closed connection from raising SIGPIPE. A failed or short send
        // counts every request not yet sent, so a failure at i = 400 adds 600.
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
            bad += kRequests - i;
            break;
        }
        std::string reply;
        char buf[256];
        // Reads until the reply ends with '\r', so a reply split over several recv calls is
        // joined. An error or close ends the loop early.
        while (reply.empty() || reply.back() != '\r') {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            reply.append(buf, static_cast<size_t>(n));
        }
        // Times are kept even for wrong or cut-off replies, so timeouts show in the worst figure.
        times.push_back(Ms(std::chrono::steady_clock::now() - t0).count());
        // Only this exact reply counts as correct.
        if (reply != "OK OPV739_PROCES\r") ++bad;
    }
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const long rows = argc > 1 ? std::atol(argv[1]) : 20000;
    testutil::TempDir root;
    for (const char* d : {"dbfs", "spisopov", "opovwave", "report", "LOG", "ZVUK"})
        std::filesystem::create_directories(root / d);
    SetDataRoot(root.Root());
    CMemorySettingsStore settings;
    SetProfileStore(&settings);
    for (const char* key : {"Занято", "Неотвечает", "Недослушал", "ОшибкаДТМФ"})
        settings.Set(kSettingsSection, key, "0");  // no row leaves the run: the job goes on
    // The register holds only the single row appended below.
    settings.Set(kSettingsSection, "НомерСписка", "1");
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    CreateAbonentTable(root / "dbfs");
    // The register table is created before the block below opens it and adds the one list row that
    // names SP000001 and msg.wav.
    CreateOpoveshTable(root / "dbfs");
    FoxSetDefault(root / "dbfs");
    {
        CFoxTblAbonent a("abonent", UM_EXCL | UM_RDWR);
        for (long i = 1; i <= rows; ++i) {
            a.Blank();
            a.m_Fam = txt::Format("Фамилия%06ld", i);
            a.m_Number1 = txt::Format("2%06ld", i);
            a.m_Uniccod = i;
            a.Append();
        }
    }
    std::vector<long> ids;
    for (long i = 1; i <= rows; ++i) ids.push_back(i);
    CreateListFile(root / "spisopov/SP000001", ids);
    {
        CFoxTblOpovesh reg;
        reg.Open();
        reg.Blank();
        reg.m_Spisname = "Нагрузка";
        reg.m_Dbfname = "SP000001";
        reg.m_Filename = "msg.wav";
        reg.Append();
    }
    testutil::WriteFile(root / "opovwave/msg.wav", std::string(340 + 8000, '\x7f'));

    // 128 lines whose calls the benchmark ends at each tick.
    CBenchLines lines(128, {CALL_RESULT_BUSY, CALL_RESULT_NO_ANSWER, CALL_RESULT_NO_DIAL_TONE});
    CAutoNotify core(2, nullptr, &lines);
    // The server wraps the core and the core is given the server's protocol. Both links are made
    // before Arm and Listen.
    COpv739Server server(core);
    core.SetProtocol(&server.Protocol());
    core.Arm();
    // The port actually taken is read back from Port() before the clients start.
    if (!server.Listen(0)) {
        std::printf("cannot listen: %s\n", server.ListenError().c_str());
        return 1;
    }
    core.RequestStart(1);
    core.Tick();  // the job is made
    core.Tick();  // its first calls
    // The load needs a running job with all 128 lines busy. Otherwise the status is printed and
    // the run fails.
    if (core.JobState() != 2 || lines.Open() != 128) {
        std::printf("the job did not start: %s\n", core.StatusText().c_str());
        return 1;
    }
    // The run tick every 100 ms (ten times the view's rate, so the ticks fall among the
    // requests): the calls of the last tick end, 128 new ones start.
    std::vector<double> ticks;
    int round = 0;
    QTimer tick;
    // The timer's slot runs only while this thread pumps events in the wait loop below. Each
    // tick's duration is kept for the figures.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        lines.FinishAll(round++);
        const auto t0 = std::chrono::steady_clock::now();
        core.Tick();
        ticks.push_back(Ms(std::chrono::steady_clock::now() - t0).count());
    });
    tick.start(100);

    // Each client writes only its own vector and counter, and main reads them only after the
    // joins, so they need no lock.
    std::vector<std::vector<double>> times(kClients);
    std::vector<int> bad(kClients, 0);
    // The done counter lets the main thread keep pumping events, and so keep ticking, until every
    // client has finished.
    std::atomic<int> done{0};
    std::vector<std::thread> clients;
    const int port = server.Port();
    const auto start = std::chrono::steady_clock::now();
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            RunClient(port, times[c], bad[c]);
            ++done;
        });
    while (done.load() < kClients) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    for (auto& t : clients) t.join();
    const double wallMs = Ms(std::chrono::steady_clock::now() - start).count();

    std::vector<double> all;
    int lost = 0;
    for (int c = 0; c < kClients; ++c) {
        all.insert(all.end(), times[c].begin(), times[c].end());
        lost += bad[c];
    }
    std::sort(all.begin(), all.end());
    std::sort(ticks.begin(), ticks.end());
    // The index is min(n − 1, floor(q·n)). With 16,000 replies, p50 reads index 8000 and p99 reads
    // index 15840. With no replies, the value is 0.
    auto at = [&](double q) { return all.empty() ? 0.0 : all[std::min(all.size() - 1, size_t(q * all.size()))]; };
    std::printf("STATE replies with %d clients x %d requests while a job runs on 128 lines (%ld rows): %zu replies in "
                "%.0f ms\n",
                kClients, kRequests, rows, all.size(), wallMs);
    std::printf("reply time: p50 %.3f ms, p99 %.3f ms, worst %.3f ms (goal p99 under 10 ms)\n", at(0.50), at(0.99),
                all.empty() ? 0.0 : all.back());
    std::printf("replies lost or wrong: %d of %d\n", lost, kClients * kRequests);
    if (!ticks.empty())
        std::printf("run ticks (every 100 ms) meanwhile: %zu, median %.2f ms, worst %.2f ms\n", ticks.size(), ticks[ticks.size() / 2],
                    ticks.back());
    // The timer is stopped first, so no tick runs while the job and the server shut down.
    tick.stop();
    core.StopCurrent();
    server.Shutdown();
    FoxSetDefault("");
    SetProfileStore(nullptr);
    // The exit status is 1 if any reply was lost or wrong.
    return lost == 0 ? 0 : 1;
}
