// Builders of the recorder's tables for tests and the demo data root.
#include "shell/tables/RecorderTables.h"

#include "fox/FoxBuild.h"
#include "platform/Text.h"
#include "shell/tables/FoxTblDevs.h"
#include "shell/tables/FoxTblFinger.h"
#include "shell/tables/FoxTblLines.h"
#include "shell/tables/FoxTblSpeak.h"

bool CreateSpeakTable(const std::string& dbfsFolder, SpeakLayout layout) {
    // The layout picks the declaration: Viewer gives the 30-wide place and channame, and Dovrel
    // the 100-wide ones. The table is opened exclusively, as building its tags requires.
    CFoxTblSpeak t("speak", UM_EXCL | UM_RDWR, layout == SpeakLayout::Viewer ? kSpeakStruViewer : kSpeakStru);
    return FoxCreateWithTags(t, FoxTablePathIn(dbfsFolder, "speak"));
}

bool CreateLinesTable(const std::string& dbfsFolder) {
    CFoxTblLines t("lines", UM_EXCL | UM_RDWR);
    return FoxCreateWithTags(t, FoxTablePathIn(dbfsFolder, "lines"));
}

bool CreateDevsTable(const std::string& dbfsFolder) {
    CFoxTblDevs t("devs", UM_EXCL | UM_RDWR);
    // devs is created directly rather than through FoxCreateWithTags, so it gets no index tags.
    return t.Create(FoxTablePathIn(dbfsFolder, "devs"), UM_EXCL | UM_RDWR);
}

bool CreateFingerTable(const std::string& dbfsFolder, const std::string& password) {
    CFoxTblFinger t("finger", UM_EXCL | UM_RDWR);
    std::string p = FoxTablePathIn(dbfsFolder, "finger");
    // finger is created, opened and blanked, then the password (empty by default) is set and the
    // single record appended; any failing step gives false.
    if (!t.Create(p, UM_EXCL | UM_RDWR) || !t.Open(p, UM_EXCL | UM_RDWR) || !t.Blank()) return false;
    t.m_Password = password;
    return t.Append();
}

bool CreateRecorderTables(const std::string& dbfsFolder) {
    // The chain stops at the first table that fails, so later tables are not created; speak takes
    // the Viewer layout.
    return CreateSpeakTable(dbfsFolder) && CreateLinesTable(dbfsFolder) && CreateDevsTable(dbfsFolder) &&
           CreateFingerTable(dbfsFolder);
}

long AddRecorderDevice(const std::string& dbfsFolder, const std::string& serial, const std::string& devicePath) {
    CFoxTblDevs devs;
    CFoxTblLines lines;
    if (!devs.Open(FoxTablePathIn(dbfsFolder, "devs")) || !lines.Open(FoxTablePathIn(dbfsFolder, "lines"))) return 0;
    long devid = devs.NextDevid();
    if (!devs.Blank()) return 0;
    devs.m_Devid = devid;
    devs.m_Devname = serial.empty() ? txt::Format("Рег %ld", devid) : serial;
    devs.m_Devsystem = devicePath;
    if (!devs.Append()) return 0;
    // Four lines records, numbered 1 to 4, are added for the new devid. A failure returns 0 but
    // keeps the devs record and any lines records already appended.
    for (int lins = 1; lins <= 4; ++lins) {
        if (!lines.Blank()) return 0;
        lines.SetNewLineDefaults(devid, lins, CFoxTblLines::NewLineName(serial, devid, lins));
        if (!lines.Append()) return 0;
    }
    return devid;
}
