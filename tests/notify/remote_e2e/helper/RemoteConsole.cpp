// remote-console: the console's side of the remote-start mailbox, for the
// two-process test and the demo. It prepares a job as the console does and
// hands it to Dovrel's remote-start executor through "dbfs\extstart.dbf".
//
//   remote-console prepare ROOT NAME SUBSCRIBERS [CRITERION]
//       Adds the subscribers of the text file SUBSCRIBERS (UTF-8, one a line:
//       "fam;number1;number2;sms_num"; "#" starts a comment) to the
//       directory, makes their list, and the job folder "report\NAME" with its
//       job table, its message "sound.wav" and the head of "report.txt".
//       CRITERION: 0 pick-up (default), 1 heard to the end (the executor never
//       asks for a code). Rows with an SMS number get the text "Сбор в 9:00".
//   remote-console run ROOT NAME [TIMEOUT_S]
//       Waits until the executor is ready and the mailbox free, writes the
//       name, then the start request with opv_cnt 0; prints each change of the
//       heartbeat and the notified count; at "finished" (status 2) reads the
//       count, acknowledges the end (status, start, trn_num := 0) and appends
//       the end lines to "report.txt". Exit 0 when the job finished, 1 on
//       time-out (default 600 s), 2 on bad arguments or tables.
//   remote-console print ROOT NAME
//       Each row of the job table (name, number, status, queue, outcome), then
//       "report.txt".
//   remote-console modem ROOT PTYFILE
//       A simulated GSM modem on a pseudo-terminal whose path it writes into
//       PTYFILE; it runs until SIGTERM or SIGINT and then prints the messages
//       it was handed.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "notify/job/JobReport.h"
#include "notify/job/NotificationJob.h"
#include "notify/tables/FoxTblExtstart.h"
#include "notify/tables/FoxTblReport.h"
#include "notify/tables/SubscriberTables.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/DataRoot.h"
#include "platform/PathResolver.h"
#include "platform/Text.h"
#include "sim/SimGsmModem.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: remote-console prepare ROOT NAME SUBSCRIBERS [CRITERION]\n"
                 "       remote-console run ROOT NAME [TIMEOUT_S]\n"
                 "       remote-console print ROOT NAME\n");
    return 2;
}

std::string Slash(std::string root) {
    if (root.empty() || root.back() != '/') root += '/';
    return root;
}

std::vector<std::string> Split(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(line);
    while (std::getline(in, item, sep)) out.push_back(txt::Trim(item));
    return out;
}

// Twelve seconds of a 440-Hz tone after the message file's 340-byte head (8 bits, 127 silence).
std::string MessageBytes() {
    std::string bytes(340, 'H');
    for (int i = 0; i < 96000; ++i)
        bytes += static_cast<char>(127 + static_cast<int>(std::lround(40 * std::sin(2 * M_PI * 440 * i / 8000.0))));
    return bytes;
}

int Prepare(const std::string& root, const std::string& name, const std::string& file, int criterion) {
    if (!path::IsSafeName(name)) return Usage();
    const std::string dbfs = root + "dbfs";
    std::ifstream in(file);
    if (!in) {
        std::fprintf(stderr, "remote-console: cannot read %s\n", file.c_str());
        return 2;
    }
    std::vector<long> ids;
    std::string line;
    while (std::getline(in, line)) {
        line = txt::Trim(line);
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f = Split(line, ';');
        f.resize(4);
        DemoSubscriber s;
        s.fam = f[0];
        s.name = "";
        s.number1 = f[1];
        s.number2 = f[2];
        s.smsNum = f[3];
        const long id = AddSubscriber(dbfs, s);
        if (id == 0) return 2;
        ids.push_back(id);
    }
    const std::string listName = "RC" + name;
    if (!CreateListFile(root + "spisopov/" + listName, ids)) return 2;
    const std::string folder = path::Resolve(root + "report/" + name);
    std::filesystem::create_directories(folder);
    JobSettings js;
    js.kritOpov = criterion;
    js.sendSms = true;
    js.smsText = "Сбор в 9:00";
    js.smsTextEng = js.smsText;
    if (NotificationJob::CreateReportTable(folder, listName, false, js) <= 0) return 2;
    std::ofstream(root + "opovwave/remote.wav", std::ios::binary) << MessageBytes();
    if (!NotificationJob::CopyMessage(folder, "remote.wav")) return 2;
    if (!NotificationJob::WriteHead(folder, "Дистанционный запуск", false, Clock::Now())) return 2;
    std::printf("job %s prepared: %zu subscriber(s)\n", name.c_str(), ids.size());
    return 0;
}

// The record as it stands now.
bool Read(CFoxTblExtstart& t, ExtstartRecord& b) {
    if (!t.Goto(1)) return false;
    b = t.Values();
    return true;
}

int Run(const std::string& root, const std::string& name, int timeoutS) {
    if (!path::IsSafeName(name)) return Usage();
    CFoxTblExtstart box;
    if (!box.Open(root + "dbfs/extstart.dbf", UM_DELE | UM_RDWR)) return 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutS);
    auto sleep = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
    ExtstartRecord b;
    // The executor's window is open and the mailbox is free.
    while (!(Read(box, b) && b.Free())) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::printf("the executor is not ready\n");
            return 1;
        }
        sleep();
    }
    if (!box.Goto(1) || !box.Edit()) return 2;
    box.m_Name_opv = name;
    if (!box.Write()) return 2;
    if (!box.Goto(1) || !box.Edit()) return 2;
    box.m_Start = true;
    box.m_Opv_cnt = 0;
    if (!box.Write()) return 2;
    const std::time_t started = Clock::Now();
    std::printf("job %s handed over\n", name.c_str());
    std::fflush(stdout);
    bool taken = false;
    long lastBeat = -1, lastCount = -1;
    while (std::chrono::steady_clock::now() < deadline) {
        sleep();
        if (!Read(box, b)) continue;
        if (!taken && b.startOk && b.status == 1) {
            taken = true;
            std::printf("taken\n");
        }
        if (b.trnNum != lastBeat || b.opvCnt != lastCount) {
            std::printf("heartbeat %ld notified %ld\n", b.trnNum, b.opvCnt);
            lastBeat = b.trnNum;
            lastCount = b.opvCnt;
        }
        std::fflush(stdout);
        if (b.status != 2) continue;
        // The end: the count, the acknowledgement, the end lines.
        if (!box.Goto(1) || !box.Edit()) return 2;
        box.m_Status = 0;
        box.m_Start = false;
        box.m_Trn_num = 0;
        if (!box.Write()) return 2;
        const std::string folder = path::Resolve(root + "report/" + name);
        CFoxTblReport report;
        long rows = 0;
        if (report.Open(NotificationJob::ReportTablePath(folder), UM_DELE | UM_RDONLY | UM_CP866)) rows = report.RecCount();
        report.Close();
        NotificationJob::AppendEndLines(folder, started, Clock::Now(), rows);
        std::printf("finished: notified %ld of %ld\n", b.opvCnt, rows);
        return 0;
    }
    std::printf("time-out: the job did not finish\n");
    return 1;
}

const char* QueueText(long q) {
    switch (q) {
    case OPOV_QUEUE_DONE: return "done";
    case OPOV_QUEUE_REMOVED: return "removed";
    case OPOV_QUEUE_CALLING: return "calling";
    default: return "pending";
    }
}

std::string Pad(const std::string& text, size_t width) {
    size_t chars = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++chars;
    return chars >= width ? text : text + std::string(width - chars, ' ');
}

int Print(const std::string& root, const std::string& name) {
    if (!path::IsSafeName(name)) return Usage();
    const std::string folder = path::Resolve(root + "report/" + name);
    CFoxTblReport r;
    if (!r.Open(NotificationJob::ReportTablePath(folder), UM_DELE | UM_RDONLY | UM_CP866)) return 2;
    std::printf("%s %s %s %s %-8s %s\n", Pad("subscriber", 12).c_str(), Pad("number", 10).c_str(),
                Pad("status", 10).c_str(), Pad("last call", 14).c_str(), "queue", "outcome");
    for (bool on = r.Rewind(); on && !r.Eof(); on = r.Next()) {
        const long q = r.m_Ochered.GetLng();
        const bool ok = r.m_Opov_ok.GetLng() != 0;
        std::string sms;
        if (!txt::Trim(r.m_Sms_num.GetString()).empty())
            sms = !r.m_Sms_send.GetLng() ? "  SMS not sent" : r.m_Sms_time.GetLng() ? "  SMS sent" : "  SMS failed";
        const int status = static_cast<int>(r.m_Status.GetLng());
        std::printf("%s %s %s %s %-8s %s%s\n", Pad(txt::Trim(r.m_Fam.GetString()), 12).c_str(),
                    Pad(txt::Trim(r.m_Number1.GetString()), 10).c_str(),
                    Pad(OpovStatusText(status, static_cast<int>(q)), 10).c_str(),
                    Pad(OpovStatusText(status, OPOV_QUEUE_DONE), 14).c_str(), QueueText(q),
                    ok ? "notified" : "not notified", sms.c_str());
    }
    r.Close();
    std::ifstream in(NotificationJob::ReportTextPath(folder), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string utf8 = cp::Cp1251ToUtf8(text.str());
    std::string out;
    for (char c : utf8)
        if (c != '\r') out += c;
    std::printf("\n%s (report.txt):\n%s\n", name.c_str(), out.c_str());
    return 0;
}

volatile sig_atomic_t g_stop = 0;

int Modem(const std::string& ptyFile) {
    CSimGsmModem modem;
    if (!modem.Start()) {
        std::fprintf(stderr, "remote-console: no pseudo-terminal for the modem\n");
        return 2;
    }
    {
        std::ofstream out(ptyFile + ".tmp");
        out << modem.DevicePath() << "\n";
    }
    std::rename((ptyFile + ".tmp").c_str(), ptyFile.c_str());
    signal(SIGTERM, [](int) { g_stop = 1; });
    signal(SIGINT, [](int) { g_stop = 1; });
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::printf("The GSM modem was handed %zu message(s).\n", modem.SentPdus().size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return Usage();
    const std::string mode = argv[1];
    const std::string root = Slash(argv[2]);
    const std::string name = argv[3];
    SetDataRoot(root);
    FoxSetDefault(root + "dbfs");
    if (mode == "prepare" && argc >= 5) return Prepare(root, name, argv[4], argc > 5 ? txt::Atoi(argv[5]) : 0);
    if (mode == "run") return Run(root, name, argc > 4 ? txt::Atoi(argv[4]) : 600);
    if (mode == "print") return Print(root, name);
    if (mode == "modem") return Modem(name);
    return Usage();
}
