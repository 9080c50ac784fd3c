// The TCP command protocol of the automatic notification.
#include "notify/tcp/Opv739Protocol.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/CodePage.h"
#include "platform/DayLog.h"
#include "platform/FileSys.h"
#include "platform/Settings.h"
#include "platform/Text.h"

// Unlike the OK replies, this reply has no CR at its end.
const char* const COpv739Protocol::kUploadFailed = "ERROR CREATE FILE !!!";

COpv739Protocol::COpv739Protocol(IOpv739Host& host, SendFn send, CloseFn close)
    : m_host(host), m_send(std::move(send)), m_close(std::move(close)) {}

// Open uploads are ended as incomplete, so their temporary files are removed; the close callback
// is not called for the clients.
COpv739Protocol::~COpv739Protocol() {
    for (auto& [id, c] : m_clients) FinishUpload(id, c, false);
}

std::vector<std::string> COpv739Protocol::AllowListFromProfile() {
    std::string text = GetProfileString(kSettingsSection, "TCP_Allow", "127.0.0.1 ::1");
    std::replace(text.begin(), text.end(), ',', ' ');
    std::vector<std::string> out;
    for (const std::string& item : txt::Split(text, ' '))
        if (!txt::Trim(item).empty()) out.push_back(txt::Trim(item));
    return out;
}

std::string COpv739Protocol::LogSafe(const std::string& text) {
    std::string out = text;
    for (char& ch : out)
        if (ch == '\r' || ch == '\n') ch = ' ';
    return out;
}

void COpv739Protocol::Reply(int client, const std::string& bytes) {
    // A reply to a client no longer in the map, or with no send callback, is dropped silently.
    if (m_send && m_clients.count(client)) m_send(client, bytes);
}

void COpv739Protocol::ReplyText(int client, const std::string& utf8) { Reply(client, cp::Utf8ToCp1251(utf8)); }

std::string COpv739Protocol::ClientText(const std::string& bytes) { return LogSafe(cp::Cp1251ToUtf8(bytes)); }

void COpv739Protocol::Status(const std::string& text) {
    m_status = text;
    WriteOpvLog(text);
    m_host.ShowStatus(text);
}

bool COpv739Protocol::Accept(int client, const std::string& peer) {
    // The peer must equal an allow-list entry as text: there is no prefix or range matching.
    if (std::find(m_allow.begin(), m_allow.end(), peer) == m_allow.end()) {
        WriteOpvLog("Соединение отклонено (адрес не разрешён): " + LogSafe(peer));
        return false;
    }
    // The count is checked before the insert, so at most kMaxClients are held at once.
    if (m_clients.size() >= kMaxClients) {
        WriteOpvLog(txt::Format("Соединение отклонено (клиентов уже %d): %s", static_cast<int>(m_clients.size()),
                                LogSafe(peer).c_str()));
        return false;
    }
    m_clients[client].peer = peer;
    Status(txt::Format("Ожидание автозапуска оповещения (TCP)(%d)...Соединение с %s",
                       static_cast<int>(m_clients.size()), peer.c_str()));
    m_uploadFlag = false;  // an uploaded message is forgotten whenever a client connects
    return true;
}

size_t COpv739Protocol::ReadSize(int client) const {
    auto it = m_clients.find(client);
    // An unknown client gets the line-mode size.
    return it != m_clients.end() && it->second.upload ? kUploadRead : kLineRead;
}

bool COpv739Protocol::FinishUpload(int /*client*/, Client& c, bool complete) {
    bool inPlace = false;
    if (c.file) {
        // The close result decides whether the rename is tried: a file that failed to close never
        // replaces the message.
        const bool closed = std::fclose(c.file) == 0;
        c.file = nullptr;
        // The complete upload replaces the message of an earlier one in one step.
        std::error_code ec;
        // A failed rename is reported through ec, not an exception, and counts as not in place.
        if (complete && closed) std::filesystem::rename(UploadTempPath(), m_uploadPath, ec);
        inPlace = complete && closed && !ec;
        if (inPlace) {
            m_uploadFlag = true;
        } else {
            // An incomplete upload, a failed close or a failed rename removes the temporary file
            // and leaves the previous message untouched; a log line is written only when
            // completion was expected.
            std::remove(UploadTempPath().c_str());
            if (complete) WriteOpvLog("Ошибка записи файла " + m_uploadPath);
        }
    }
    // The upload state is reset even without an open file, so the client returns to line mode.
    c.upload = false;
    c.expected = 0;
    return inPlace;
}

void COpv739Protocol::Receive(int client, const char* data, size_t size) {
    auto it = m_clients.find(client);
    if (it == m_clients.end() || size == 0) return;
    Client& c = it->second;
    if (c.upload) {
        // The last chunk may overshoot: only the announced bytes are written.
        const size_t take = std::min(size, static_cast<size_t>(c.expected));
        const bool written = c.file && std::fwrite(data, 1, take, c.file) == take;
        // Example: with 1000 bytes expected and a read of 1500, 1000 are written, expected becomes
        // 0 and 500 are discarded.
        c.expected -= static_cast<long>(take);
        // A failed write ends the upload with an error reply, but the connection stays open in
        // line mode.
        if (!written) {
            WriteOpvLog("Ошибка записи файла " + m_uploadPath);
            c.expected = 0;
            FinishUpload(client, c, false);
            Reply(client, kUploadFailed);
            return;
        }
        // OK only once the new message is in place.
        if (c.expected == 0) Reply(client, FinishUpload(client, c, true) ? "OK OPV739_FILE_LOAD\r" : kUploadFailed);
        return;
    }
    // Only the first CR of the read counts.
    const char* cr = static_cast<const char*>(std::memchr(data, '\r', size));
    const size_t part = cr ? static_cast<size_t>(cr - data) : size;
    // Checked before appending: for example, 4000 bytes held plus a 200-byte part makes 4200,
    // which is over 4096, so the connection is closed.
    if (c.line.size() + part > kMaxLine) {
        WriteOpvLog(txt::Format("Строка длиннее %d байт без CR, соединение закрыто: %s", static_cast<int>(kMaxLine),
                                LogSafe(c.peer).c_str()));
        Drop(client);
        return;
    }
    c.line.append(data, part);
    // Without a CR, the bytes are kept and accumulate across reads.
    if (!cr) return;
    std::string line;
    // The swap empties the client's buffer before the command runs, so the next read starts a
    // fresh line.
    line.swap(c.line);
    HandleLine(client, line);  // the bytes after the CR in this read are dropped
}

void COpv739Protocol::Drop(int client) {
    // The bookkeeping (upload end, job stop, status) runs first; the socket is then closed through
    // the callback.
    Closed(client);
    if (m_close) m_close(client);
}

void COpv739Protocol::Closed(int client) {
    auto it = m_clients.find(client);
    if (it == m_clients.end()) return;
    FinishUpload(client, it->second, false);  // a broken upload never becomes the message
    m_clients.erase(it);
    // When the starting client disconnects, a job that is starting or running is stopped.
    if (client == m_starting) {
        m_starting = -1;
        if (m_host.JobState() != 0) m_host.StopCurrent();
    }
    Status(txt::Format("СОКЕТ  закрылся (TCP)... %d ", static_cast<int>(m_clients.size())));
}

void COpv739Protocol::CloseAll() {
    // The ids are collected first, because erasing from the map while iterating it would break the
    // loop.
    std::vector<int> ids;
    for (const auto& [id, c] : m_clients) ids.push_back(id);
    for (int id : ids) {
        FinishUpload(id, m_clients[id], false);
        m_clients.erase(id);
        if (m_close) m_close(id);
    }
    // Unlike Closed, this stops no job and sets no status.
    m_starting = -1;
}

void COpv739Protocol::JobReply(const std::string& bytes) {
    if (m_starting >= 0) Reply(m_starting, bytes);
}

bool COpv739Protocol::TakeUpload() {
    // The flag is read and cleared, so one completed upload is taken by at most one start.
    const bool ready = m_uploadFlag;
    m_uploadFlag = false;
    return ready;
}

void COpv739Protocol::HandleLine(int client, const std::string& line) {
    // Commands are matched as substrings, so the order of tests matters: "OPV739_STATE" contains
    // "OPV739_STAT" and must be tested first.
    auto has = [&](const char* command) { return line.find(command) != std::string::npos; };
    const size_t blank = line.find(' ');
    const std::string fromBlank = blank == std::string::npos ? std::string() : line.substr(blank);
    // Example: "OPV739_START 5" gives n 5; a missing or non-numeric argument gives 0.
    const int n = blank == std::string::npos ? 0 : std::atoi(fromBlank.c_str());
    const std::string rest = txt::Trim(fromBlank);

    if (has("OPV739_SIREN")) {
        WriteOpvLog("Запуск электросирен");
        if (blank == std::string::npos) {
            Reply(client, "ERROR SIREN!!!");
            return;
        }
        // Fixed offsets: for rest "12 3 X Y", a is 12; skipping 3 characters gives "3 X Y", so b
        // is 3; skipping 2 more gives idents "X Y".
        const int a = std::atoi(rest.c_str());
        const std::string afterA = txt::Trim(rest.size() > 3 ? rest.substr(3) : std::string());
        const int b = std::atoi(afterA.c_str());
        const std::string idents = txt::Trim(afterA.size() > 2 ? afterA.substr(2) : std::string());
        WriteOpvLog("___" + ClientText(rest));
        WriteOpvLog(ClientText(afterA));
        WriteOpvLog(ClientText(idents));
        WriteOpvLog("StartAllSiren");
        m_host.StartAllSirens(a, b, idents);
        Reply(client, "OPV739_SIREN CMD OK\r");
    } else if (has("OPV739_SPISOPV")) {
        ReplyText(client, m_host.Catalogue());
    } else if (has("OPV739_START")) {
        // A start is refused unless the job state is 0 (waiting).
        if (m_host.JobState() != 0) {
            Reply(client, "ERROR FALSE START\r");
        } else if (blank == std::string::npos || n == 0) {
            // The trailing dot tells a missing or zero list number apart from the busy error
            // above.
            Reply(client, "ERROR FALSE START.\r");
        } else {
            m_statistics = "Запуск оповещения...";
            // No reply is sent here: replies come from the job side through JobReply to this
            // client, which also becomes the only one allowed to send SEND_FILE.
            m_starting = client;
            m_host.RequestStart(n);
        }
    } else if (has("OPV739_STATE")) {
        // Job state 0, 1 and 2 map to FREE, START and PROCES; any other value also gives PROCES.
        switch (m_host.JobState()) {
            case 0: Reply(client, "OK OPV739_FREE\r"); break;
            case 1: Reply(client, "OK OPV739_START\r"); break;
            default: Reply(client, "OK OPV739_PROCES\r"); break;
        }
    } else if (has("OPV739_STAT")) {
        ReplyText(client, m_statistics + "\r");
    } else if (has("OPV739_STOP")) {
        // With nothing running, the starting client is only cleared; otherwise this client becomes
        // the starting one, so the stop reply goes to it.
        if (m_host.JobState() == 0) {
            m_starting = -1;
            Reply(client, "OK OPV739_STOP..\r");
        } else {
            m_host.StopCurrent();
            m_starting = client;
            Reply(client, "OK OPV739_STOP.\r");
        }
    } else if (client != m_starting) {
        // Uploads and unknown lines of other clients get no reply.
    } else if (has("OPV739_SEND_FILE")) {
        // A non-numeric size gives 0 and so the "==0" error.
        const long size = blank == std::string::npos ? 0 : std::atol(fromBlank.c_str());
        if (blank == std::string::npos || size > kMaxUpload) {
            Reply(client, "ERROR FILE LEN!!!");
        } else if (size < 1) {
            Reply(client, "ERROR FILE LEN ==0!!!");
        } else {
            Client& c = m_clients[client];
            // An upload already open on this client is ended as incomplete first.
            FinishUpload(client, c, false);
            m_uploadFlag = false;  // the earlier upload is being replaced
            // With no upload path set, no file is opened and the failure reply is sent.
            c.file = m_uploadPath.empty() ? nullptr : std::fopen(UploadTempPath().c_str(), "wb");
            if (!c.file) {
                Reply(client, kUploadFailed);
                return;
            }
            c.upload = true;
            c.expected = size;
            // From here on, Receive treats this client's bytes as file content, and ReadSize gives
            // kUploadRead for it.
            Reply(client, txt::Format("OK OPV739_FILE_GET %ld\r", size));
        }
    } else {
        // The client's own bytes go back as they came.
        Reply(client, line + " ?????\r");
    }
}
