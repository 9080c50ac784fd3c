// COpv739Protocol: the text protocol of the automatic notification's TCP
// command server, with no sockets. The socket layer (Opv739Server.h) hands it
// every accept, every read and every close of its clients by a client number;
// tests drive it byte by byte the same way.
//
// A read in line mode: the bytes before the first CR are added to the client's
// line and the line is handled as one command; the bytes after that CR in the
// same read are dropped (a client waits for its reply before it sends again).
// Commands are found anywhere in the line, tested in the order SIREN, SPISOPV,
// START, STATE, STAT, STOP; anything else is handled for the starting client
// only (SEND_FILE, and an unknown line echoed with " ?????").
//
// Safe limits of the server: peers from an allow-list only, at most
// kMaxClients at once, a line of at most kMaxLine bytes (a longer one closes
// the connection), an upload of at most kMaxUpload bytes, written under a
// temporary name and put in place of "Auto739.wav" (an earlier upload
// replaced) only when it is complete: "OK OPV739_FILE_LOAD\r" is sent once the
// new file is in place, "ERROR CREATE FILE !!!" when it cannot be written or
// put there. Text from a client that goes into a log has its CR and LF replaced.
//
// Everything goes out as the bytes on the wire: the program's texts (list
// names, statistics) in CP1251, a client's own bytes (an echoed line) as they came.
#pragma once
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

// What the protocol needs of the job side (the automatic-notification view).
class IOpv739Host {
public:
    virtual ~IOpv739Host() = default;
    // 0 waiting, 1 starting, 2 running.
    virtual int JobState() const = 0;
    // "OPV739_START n" accepted: the job state becomes 1 and the start follows on the job's timer.
    virtual void RequestStart(int listNumber) = 0;
    // Stops the current job (its stop reply goes to the starting client, if any).
    virtual void StopCurrent() = 0;
    // The list catalogue ("%s \t%6d\r" a list).
    virtual std::string Catalogue() = 0;
    virtual void StartAllSirens(int a, int b, const std::string& idents) = 0;
    // The status text changed (the caption, the grid's empty-page text).
    virtual void ShowStatus(const std::string& /*text*/) {}
};

class COpv739Protocol {
public:
    static constexpr size_t kMaxClients = 16;
    static constexpr size_t kMaxLine = 4096;
    static constexpr size_t kLineRead = 4096;        // one read in line mode
    static constexpr size_t kUploadRead = 100000;    // one read in upload mode
    static constexpr long kMaxUpload = 16L * 1024 * 1024;

    // The bytes as they go on the wire.
    using SendFn = std::function<void(int client, const std::string& bytes)>;
    static const char* const kUploadFailed;  // "ERROR CREATE FILE !!!"

    using CloseFn = std::function<void(int client)>;

    COpv739Protocol(IOpv739Host& host, SendFn send, CloseFn close);
    ~COpv739Protocol();

    // The peers that may connect (addresses as text); default the loopback addresses.
    void SetAllowList(std::vector<std::string> peers) { m_allow = std::move(peers); }
    const std::vector<std::string>& AllowList() const { return m_allow; }
    // The setting "TCP_Allow" (addresses separated by commas or blanks); default "127.0.0.1 ::1".
    static std::vector<std::string> AllowListFromProfile();
    // The uploaded message file and its temporary name.
    void SetUploadPath(const std::string& path) { m_uploadPath = path; }
    const std::string& UploadPath() const { return m_uploadPath; }
    std::string UploadTempPath() const { return m_uploadPath + ".part"; }

    // A new connection from `peer`: false when it is refused (the caller closes it).
    bool Accept(int client, const std::string& peer);
    // The bytes of one read of `client`.
    void Receive(int client, const char* data, size_t size);
    void Receive(int client, const std::string& bytes) { Receive(client, bytes.data(), bytes.size()); }
    // The client closed (or its read failed): a job it started is stopped.
    void Closed(int client);
    // How many bytes the next read of `client` may take.
    size_t ReadSize(int client) const;
    // Every client closed ("Остановить автозапуск").
    void CloseAll();

    // ---- The job side ----
    // A job reply to the starting client (none: nothing is sent).
    void JobReply(const std::string& bytes);
    // The starting client is none from here on (job end, stop).
    void ClearStartingClient() { m_starting = -1; }
    int StartingClient() const { return m_starting; }
    void SetStatistics(const std::string& text) { m_statistics = text; }
    const std::string& Statistics() const { return m_statistics; }
    // A complete upload waits for the next start; taking it clears the flag.
    bool UploadReady() const { return m_uploadFlag; }
    bool TakeUpload();
    size_t ClientCount() const { return m_clients.size(); }
    bool HasClient(int client) const { return m_clients.count(client) != 0; }
    const std::string& StatusText() const { return m_status; }

    // Text made fit for one log line (CR and LF replaced).
    static std::string LogSafe(const std::string& text);
    // A client's CP1251 bytes as text for a log line.
    static std::string ClientText(const std::string& bytes);

private:
    struct Client {
        std::string peer;
        std::string line;
        bool upload = false;
        long expected = 0;
        FILE* file = nullptr;
    };
    void HandleLine(int client, const std::string& line);
    void Reply(int client, const std::string& bytes);     // bytes as they are
    void ReplyText(int client, const std::string& utf8);  // the program's text, in CP1251
    void Status(const std::string& text);
    // Closes an upload; a complete one is put in place: true once it is.
    bool FinishUpload(int client, Client& c, bool complete);
    void Drop(int client);

    IOpv739Host& m_host;
    SendFn m_send;
    CloseFn m_close;
    std::vector<std::string> m_allow{"127.0.0.1", "::1"};
    std::string m_uploadPath;
    std::map<int, Client> m_clients;
    int m_starting = -1;
    std::string m_statistics;
    bool m_uploadFlag = false;
    std::string m_status;
};
