// The day logs in the data root's "LOG" folder: one file a day and kind, each
// line "HH:MM:SS  text" in CP1251 with CR LF line ends (every LF of the text
// becomes CR LF, as a text-mode write makes it). The folder is found without
// regard to case and is never created: without it nothing is written. Each
// line is one write under a lock, so lines of different threads never tear.
#pragma once
#include <ctime>
#include <string>

class CDayLog {
public:
    // dateFormat: strftime format of the date part ("%Y%m%d" or "%d%m%Y");
    // suffix: what follows it (".log", "_OPV.log", "_SMS.log").
    CDayLog(const char* dateFormat, const char* suffix) : m_dateFormat(dateFormat), m_suffix(suffix) {}

    // Appends one line for `text` (UTF-8) to the file of today's date under `rootDir`.
    // Returns false when nothing was written (no root, no folder, no access).
    bool Write(const std::string& rootDir, const std::string& text) const;

    std::string FileNameFor(std::time_t t) const;
    // The bytes one line of `text` at time `t` has in the file.
    static std::string LineBytes(std::time_t t, const std::string& text);

private:
    const char* m_dateFormat;
    const char* m_suffix;
};

// Dovrel's three logs under g_strRootDir.
void WriteAppLog(const std::string& text);
void WriteOpvLog(const std::string& text);
void WriteSmsLog(const std::string& text);
// Brenvik's application log (date "%d%m%Y") under g_strRootDir.
void WriteConsoleLog(const std::string& text);

extern const CDayLog g_AppLog;
extern const CDayLog g_OpvLog;
extern const CDayLog g_SmsLog;
extern const CDayLog g_ConsoleLog;
