// dovrel-demo-root: the demo's data root and its report.
//
//   dovrel-demo-root make ROOT [FIRST_SERIAL]
//       Makes ROOT with its folders (dbfs, zvuk, LOG, opovwave), the recorder's
//       tables, and the first simulated recorder (usbrec-sim's serial
//       FIRST_SERIAL, default 1) registered with channels set up for the demo:
//       line 1 takes caller numbers by FSK, line 2 by MF, lines 3 and 4 record
//       every call. Further recorders are left for Dovrel to register when it
//       finds them. Settings go where LR_SETTINGS_DIR points: failed devices
//       are restored, the site name is "Демо".
//   dovrel-demo-root print ROOT
//       Prints every row of the register with its recording file and length.
//   dovrel-demo-root notify ROOT DEVID [GSM_COM]
//       Makes the registered recorder DEVID's four lines notification lines
//       dialling by tones through a city exchange, and adds what remote-start
//       notification needs: the mailbox "dbfs\extstart.dbf", the subscriber
//       directory and list register (when missing), the folders "report" and
//       "spisopov", and the retry limits (busy 2, no answer 1, hung up 1,
//       15 s without an answer). GSM_COM: modem 1 is on port "COM<GSM_COM>".
//   dovrel-demo-root list ROOT SUBSCRIBERS
//       Adds the subscribers of the text file SUBSCRIBERS (UTF-8, one a line:
//       "fam;number1;number2;sms_num"; "#" starts a comment) to the directory
//       and one list of them to `opovesh` (list 1, "Демо", hot number 1),
//       notified when the message was heard to the end, with the SMS text
//       "Сбор в 9:00"; its message "opovwave/demo.wav" is twelve seconds of a
//       tone. Run after `notify` (which makes the tables).
//   dovrel-demo-root mailbox ROOT
//       Prints the mailbox's row: "ready R status S start A start_ok B name N".
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/lines/PhoneLine.h"
#include "engine/lines/PukHeader.h"
#include "fox/FoxWorkplace.h"
#include "notify/tables/FoxTblExtstart.h"
#include "notify/tables/FoxTblOpovesh.h"
#include "notify/tables/SubscriberTables.h"
#include "platform/CodePage.h"
#include "platform/DataRoot.h"
#include "platform/PathResolver.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "platform/qt/QtSettingsStore.h"
#include "shell/tables/FoxTblLines.h"
#include "shell/tables/FoxTblSpeak.h"
#include "shell/tables/RecorderTables.h"
#include "sim/RecorderSim.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: dovrel-demo-root make ROOT [FIRST_SERIAL]\n"
                 "       dovrel-demo-root print ROOT\n"
                 "       dovrel-demo-root notify ROOT DEVID [GSM_COM]\n"
                 "       dovrel-demo-root list ROOT SUBSCRIBERS\n"
                 "       dovrel-demo-root mailbox ROOT\n");
    return 2;
}

std::string Slash(std::string root) {
    if (root.empty() || root.back() != '/') root += '/';
    return root;
}

int Make(const std::string& root, int firstSerial) {
    for (const char* dir : {"dbfs", "zvuk", "LOG", "opovwave"}) std::filesystem::create_directories(root + dir);
    const std::string dbfs = root + "dbfs";
    if (!CreateRecorderTables(dbfs)) {
        std::fprintf(stderr, "dovrel-demo-root: the tables could not be made in %s\n", dbfs.c_str());
        return 1;
    }
    const std::string serial = txt::Format("SIM%05d", firstSerial);
    const long devid = AddRecorderDevice(dbfs, serial, CRecorderSim::DeviceNameFor(firstSerial));
    if (devid != 1) return 1;

    // The channels of the first recorder.
    CFoxTblLines lines;
    if (!lines.Open(path::Join(dbfs, "lines.dbf"))) return 1;
    struct Channel {
        int line;
        const char* name;
        int aontype;  // 0 MF, 1 FSK
    } channels[] = {{1, "Приёмная (FSK)", 1}, {2, "Диспетчер (МЧ)", 0}, {3, "Дежурный", 0}, {4, "Склад", 0}};
    for (const Channel& c : channels) {
        if (!lines.Goto(c.line) || !lines.Edit(-1)) return 1;
        lines.m_Name = c.name;
        lines.m_Aontype = c.aontype;
        lines.m_Antictc = 0;  // no warning signal: the demo's calls are short
        if (!lines.Write()) return 1;
    }

    // Settings of the demo.
    InstallProgramSettings("Регистратор", "Dovrel");
    WriteProfileInt(kSettingsSection, "NOT_RESTORE", 0);
    SetSiteName("Демо");
    std::printf("demo data root %s: recorder %s registered as device 1\n", root.c_str(), serial.c_str());
    return 0;
}

int Notify(const std::string& root, long devid, int gsmCom) {
    for (const char* dir : {"dbfs", "report", "spisopov", "opovwave", "LOG"}) std::filesystem::create_directories(root + dir);
    const std::string dbfs = root + "dbfs";
    CFoxTblLines lines;
    if (!lines.Open(path::Join(dbfs, "lines.dbf"))) return 1;
    int changed = 0;
    for (bool on = lines.Rewind(); on && !lines.Eof(); on = lines.Next()) {
        if (lines.m_Devid.GetLng() != devid || !lines.Edit(-1)) continue;
        lines.m_Name = "Оповещение";
        lines.m_Type = LINE_TYPE_NOTIFY;
        lines.m_Opovesh = true;
        lines.m_Nabtone = true;
        lines.m_Urab = 20;
        lines.m_Umin = 3;
        lines.m_Uring = 70;
        lines.m_Timotboj = "400";
        lines.m_Antictc = 0;
        lines.m_Gudoktime = 100;  // 10 s for the dial tone
        lines.m_Tonats = 425;
        lines.m_Tonmini = 345;
        if (lines.Write()) ++changed;
    }
    lines.Close();
    if (changed != 4) {
        std::fprintf(stderr, "dovrel-demo-root: recorder %ld has %d lines, not 4\n", devid, changed);
        return 1;
    }
    if (!std::filesystem::exists(path::Join(dbfs, "abonent.dbf")) && !CreateAbonentTable(dbfs)) return 1;
    if (!std::filesystem::exists(path::Join(dbfs, "opovesh.dbf")) && !CreateOpoveshTable(dbfs)) return 1;
    if (!CFoxTblExtstart::CreateMailbox(path::Join(dbfs, "extstart.dbf"))) return 1;
    InstallProgramSettings("Регистратор", "Dovrel");
    WriteProfileInt(kSettingsSection, "Занято", 2);
    WriteProfileInt(kSettingsSection, "Неотвечает", 1);
    WriteProfileInt(kSettingsSection, "Недослушал", 1);
    WriteProfileString(kSettingsSection, "Время_неответа", "15");
    if (gsmCom > 0) WriteProfileString(kSettingsSection, "GSM_SMS_1", std::to_string(gsmCom));
    std::printf("recorder %ld: lines set for notification; mailbox %sdbfs/extstart.dbf made\n", devid, root.c_str());
    return 0;
}

int List(const std::string& root, const std::string& file) {
    const std::string dbfs = root + "dbfs";
    std::ifstream in(file);
    if (!in) {
        std::fprintf(stderr, "dovrel-demo-root: cannot read %s\n", file.c_str());
        return 1;
    }
    SetDataRoot(root);
    FoxSetDefault(dbfs);
    std::vector<long> ids;
    std::string line;
    while (std::getline(in, line)) {
        line = txt::Trim(line);
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::string item;
        std::istringstream fields(line);
        while (std::getline(fields, item, ';')) f.push_back(txt::Trim(item));
        f.resize(4);
        DemoSubscriber s;
        s.fam = f[0];
        s.number1 = f[1];
        s.number2 = f[2];
        s.smsNum = f[3];
        const long id = AddSubscriber(dbfs, s);
        if (id == 0) return 1;
        ids.push_back(id);
    }
    // The message: twelve seconds of a 440-Hz tone after the file's 340-byte head (8 bits, 127 silence).
    {
        std::string bytes(340, 'H');
        for (int i = 0; i < 96000; ++i)
            bytes += static_cast<char>(127 + static_cast<int>(std::lround(40 * std::sin(2 * M_PI * 440 * i / 8000.0))));
        std::ofstream(root + "opovwave/demo.wav", std::ios::binary) << bytes;
    }
    if (!AddList(root, 1, "Демо", "demo.wav", 1, ids)) return 1;
    CFoxTblOpovesh reg;
    if (!reg.Open(path::Join(dbfs, "opovesh.dbf")) || !reg.Goto(1) || !reg.Edit()) return 1;
    reg.m_Krit_opov = 1;  // heard to the end: the scripted subscribers key no code
    reg.m_Smssend = true;
    reg.m_Smstext = "Сбор в 9:00";
    if (!reg.Write()) return 1;
    reg.Close();
    FoxSetDefault("");
    std::printf("list 1 \"Демо\": %zu subscriber(s)\n", ids.size());
    return 0;
}

int Mailbox(const std::string& root) {
    CFoxTblExtstart t;
    if (!t.Open(root + "dbfs/extstart.dbf", UM_DELE | UM_RDONLY) || !t.Goto(1)) return 1;
    std::printf("ready %ld status %ld start %ld start_ok %ld name %s\n", t.m_Ready.GetLng(), t.m_Status.GetLng(),
                t.m_Start.GetLng(), t.m_Start_ok.GetLng(), txt::Trim(t.m_Name_opv.GetString()).c_str());
    return 0;
}

// A text padded with blanks to `width` characters (not bytes).
std::string Pad(const std::string& text, size_t width) {
    size_t chars = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++chars;
    return chars >= width ? text : text + std::string(width - chars, ' ');
}

const char* TypeName(long type) {
    switch (type) {
    case CALL_TYPE_INCOMING: return "incoming";
    case CALL_TYPE_OUTGOING: return "outgoing";
    case CALL_TYPE_OPERATOR: return "operator";
    case CALL_TYPE_LEVEL: return "level";
    case CALL_TYPE_MIC: return "microphone";
    case CALL_TYPE_ANSWERER: return "answerer";
    case CALL_TYPE_MISSED: return "missed";
    default: return "?";
    }
}

int Print(const std::string& root) {
    SetDataRoot(root);
    CFoxTblSpeak speak("speak", UM_DELE | UM_RDONLY);
    if (!speak.Open(root + "dbfs/speak.dbf", UM_DELE | UM_RDONLY)) return 1;
    std::printf("%-4s %-10s %-19s %5s  %-16s %-26s %s\n", "line", "type", "start", "secs", "number", "file",
                "recording");
    int rows = 0;
    for (bool on = speak.Rewind(); on && !speak.Eof(); on = speak.Next()) {
        ++rows;
        const std::string file = speak.m_Filename.GetString();
        std::string recording = "-";
        if (!file.empty()) {
            // The file of the row, inside the data root's "zvuk" folder.
            std::string full;
            struct stat st {};
            if (!path::ResolveInside(path::Resolve(g_strZvukDir), file, full) || stat(full.c_str(), &st) != 0) {
                recording = "MISSING";
            } else {
                const long long samples = (static_cast<long long>(st.st_size) - kPukHeaderSize) / 5 * 4;
                recording = txt::Format("%lld bytes, %.1f s", static_cast<long long>(st.st_size),
                                        static_cast<double>(samples) / kPukSampleRate);
            }
        }
        std::printf("%-4ld %-10s %-19s %5ld  %s %-26s %s\n", speak.m_Channel.GetLng(),
                    TypeName(speak.m_Speektype.GetLng()), speak.m_Timestart.GetString().c_str(),
                    speak.m_Dlit.GetLng(), Pad(speak.m_Number.GetString(), 16).c_str(),
                    file.empty() ? "(none)" : file.c_str(), recording.c_str());
    }
    std::printf("%d row(s) in the register\n", rows);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string mode = argv[1];
    const std::string root = Slash(argv[2]);
    if (mode == "make") return Make(root, argc > 3 ? txt::Atoi(argv[3]) : 1);
    if (mode == "print") return Print(root);
    if (mode == "notify" && argc > 3) return Notify(root, txt::Atoi(argv[3]), argc > 4 ? txt::Atoi(argv[4]) : 0);
    if (mode == "mailbox") return Mailbox(root);
    if (mode == "list" && argc > 3) return List(root, argv[3]);
    return Usage();
}
