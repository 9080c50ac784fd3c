// The contact-unit thread: polls the contact unit (a box on a serial port at
// 9600 baud that sends status bytes, bit 0 = contact 1 closed, bit 1 = contact
// 2 closed), records the spoken notification message on its line while contact 1
// asks for it, and raises the automatic-start request when contact 2 (or the
// message's time limit with "StartOnMaxFile") ends the message. Its status text
// goes to a CBskStatus for the automatic-notification view; its events go to
// the notification log.
//
// States: 0 start, 1 alarm (a contact was closed on entry), 2 waiting,
// 3 start recording, 4 recording, 5 and 6 counting down to the request,
// 7 waiting for both contacts to open.
#pragma once
#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "engine/serial/AutoRecordLine.h"
#include "engine/serial/BskStatus.h"
#include "engine/serial/MyComPort.h"
#include "platform/WindowMsg.h"
#include "platform/WorkerThread.h"

// Set by the contact-unit thread when a recorded message asks for the automatic
// start; taken and cleared by the automatic-notification view.
extern std::atomic<int> g_bAutoStartRequest;

// The call type stored in the header of the contact unit's message recording.
constexpr int kAutoRecordCallType = 22;
// The name of that recording in the data root's "ZVUK" folder (".puk" added).
extern const char* const kAutoRecordName;  // "AutoRecord"

class CThreadBsk739 : public CWorkerThread {
public:
    CThreadBsk739(int port, HWND wnd, IAutoRecordLine* line, std::shared_ptr<CBskStatus> status);

    // Ends the loop after the current read (up to 5 s of the unit's silence).
    void RequestStop() { m_bStop = true; }
    bool StopRequested() const { return m_bStop.load(); }
    int GetState() const { return m_nState.load(); }
    int Port() const { return m_nPort; }
    HWND Window() const { return m_hWnd; }
    // Status bytes handled so far (tests wait on it).
    uint64_t BytesHandled() const { return m_nBytes.load(); }

    // One status byte through the state machine (the loop calls it; tests may
    // call it directly on a thread that was never started).
    void HandleByte(unsigned char status);

    // The file of the contact unit's message ("ZVUK\AutoRecord.puk" of the data
    // root). It is removed when contact 1 starts a new message, so it exists only
    // when the latest closing has left a message: a message of an earlier closing
    // is never sent again.
    static std::string MessageFile();
    // The latest closing has left its message (the file exists). Without it the
    // automatic start uses the list's own message.
    static bool HasFreshMessage();

    // Settings read at the start of every recording.
    static const char* const kMaxTimeKey;      // "МаксВремАвто"
    static const char* const kStartOnMaxKey;   // "StartOnMaxFile"

protected:
    int Run() override;

private:
    void SetStatus(const std::string& text, bool log = false);
    void EndRecording();
    // Removes the message of an earlier closing; logged when it cannot be removed.
    void DiscardOldMessage();

    std::unique_ptr<CMyComPort> m_pPort;  // the unit's port, made by the thread
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nState{0};
    int m_nPort;
    HWND m_hWnd;                 // the window that started the thread (kept, not used)
    IAutoRecordLine* m_pLine;    // the line that records the message
    std::shared_ptr<CBskStatus> m_pStatus;

    bool m_bReleased = false;    // contact 1 was let go during the recording
    std::time_t m_tStart = 0;    // start of the recording (whole seconds)
    int m_nMaxTime = 0;
    int m_nStartOnMax = 0;
    std::atomic<uint64_t> m_nBytes{0};
};
