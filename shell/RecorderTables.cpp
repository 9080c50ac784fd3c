// Builders of the recorder's tables for tests and the demo data root.
#include "shell/RecorderTables.h"

#include <filesystem>

#include "platform/PathResolver.h"
#include "platform/Text.h"
#include "shell/FoxTblDevs.h"
#include "shell/FoxTblFinger.h"
#include "shell/FoxTblLines.h"
#include "shell/FoxTblSpeak.h"

namespace {
// The table's path in the folder, which is made when it does not exist yet.
std::string TablePath(const std::string& folder, const char* name) {
    // The folder is resolved before it is made, so the folder that gets created and the returned
    // path point at the same place.
    std::string dir = path::Resolve(folder);
    std::error_code ec;
    // The error code keeps a failure to make the folder from throwing; the path is returned
    // anyway, and the table's Create on it then fails.
    std::filesystem::create_directories(dir, ec);
    return path::Join(dir, std::string(name) + ".dbf");
}
}  // namespace

bool CreateSpeakTable(const std::string& dbfsFolder, SpeakLayout layout) {
    CFoxTblSpeak t("speak", UM_EXCL | UM_RDWR, layout == SpeakLayout::Viewer ? kSpeakStruViewer : kSpeakStru);
    std::string p = TablePath(dbfsFolder, "speak");
    // Each step runs only when the one before succeeded: the file is made, then opened exclusively
    // for writing, then CreateTags runs on the open table.
    return t.Create(p, UM_EXCL | UM_RDWR) && t.Open(p, UM_EXCL | UM_RDWR) && t.CreateTags();
}

bool CreateLinesTable(const std::string& dbfsFolder) {
    CFoxTblLines t("lines", UM_EXCL | UM_RDWR);
    std::string p = TablePath(dbfsFolder, "lines");
    return t.Create(p, UM_EXCL | UM_RDWR) && t.Open(p, UM_EXCL | UM_RDWR) && t.CreateTags();
}

bool CreateDevsTable(const std::string& dbfsFolder) {
    CFoxTblDevs t("devs", UM_EXCL | UM_RDWR);
    // The devs table is only created here; it is neither opened nor given tags.
    return t.Create(TablePath(dbfsFolder, "devs"), UM_EXCL | UM_RDWR);
}

bool CreateFingerTable(const std::string& dbfsFolder, const std::string& password) {
    CFoxTblFinger t("finger", UM_EXCL | UM_RDWR);
    std::string p = TablePath(dbfsFolder, "finger");
    // Blank prepares an empty record, the given password goes into it as it stands, and Append
    // adds it as the table's one record.
    if (!t.Create(p, UM_EXCL | UM_RDWR) || !t.Open(p, UM_EXCL | UM_RDWR) || !t.Blank()) return false;
    t.m_Password = password;
    return t.Append();
}

bool CreateRecorderTables(const std::string& dbfsFolder) {
    // The four tables are made in this order and the chain stops at the first that fails; tables
    // already made stay on disk.
    return CreateSpeakTable(dbfsFolder) && CreateLinesTable(dbfsFolder) && CreateDevsTable(dbfsFolder) &&
           CreateFingerTable(dbfsFolder);
}

long AddRecorderDevice(const std::string& dbfsFolder, const std::string& serial, const std::string& devicePath) {
    CFoxTblDevs devs;
    CFoxTblLines lines;
    // Both tables must open; 0 is this function's failure value.
    if (!devs.Open(TablePath(dbfsFolder, "devs")) || !lines.Open(TablePath(dbfsFolder, "lines"))) return 0;
    long devid = devs.NextDevid();
    if (!devs.Blank()) return 0;
    devs.m_Devid = devid;
    // Without a serial the name comes from the id: device 3 is named "Рег 3".
    devs.m_Devname = serial.empty() ? txt::Format("Рег %ld", devid) : serial;
    devs.m_Devsystem = devicePath;
    if (!devs.Append()) return 0;
    // Every device gets four lines numbered 1 to 4, each appended with its default settings and a
    // name built from the serial, the id and the line number.
    for (int lins = 1; lins <= 4; ++lins) {
        if (!lines.Blank()) return 0;
        lines.SetNewLineDefaults(devid, lins, CFoxTblLines::NewLineName(serial, devid, lins));
        if (!lines.Append()) return 0;
    }
    return devid;
}
