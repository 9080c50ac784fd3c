/*
 * Runs an outside program for one line's keyed-in request at a time and plays the program's result
 * back to that caller. RunExternalSender is called once per running line on each tick. It first
 * drops an active request whose line has not been served for too long, then hands the line to
 * Serve. For the active line, Serve waits until the program has ended and then calls Answer. Any
 * other line whose request is ready joins the waiting queue through Wait, and the line at the
 * front starts through Begin once nothing is active. m_nActive and m_pActive mark the single
 * running request, m_waiting keeps the queue in order, and m_lastSeen holds each line's last-seen
 * call count. Each finished request goes through Answer or GiveUp, and both end in Release.
 */
#include "notify/request/ExternalRequestHandler.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "engine/lines/PhoneLine.h"
#include "notify/scripts/MessageAssembler.h"
#include "notify/scripts/MessageScript.h"
#include "platform/DataRoot.h"
#include "platform/DayLog.h"
#include "platform/FileSys.h"
#include "platform/PathResolver.h"
#include "platform/Text.h"

namespace {

// The program file has the same name as its folder and lies in that folder under the data root.
constexpr const char* kFolder = "Vessa_Express";
constexpr const char* kProgram = "Vessa_Express";
constexpr const char* kResultFile = "Vessa_Express.res";

}  // namespace

CExternalRequestHandler::CExternalRequestHandler() = default;
CExternalRequestHandler::~CExternalRequestHandler() = default;

// Function-local static, built on the first call and shared by every caller for the rest of the
// program.
CExternalRequestHandler& ExternalRequests() {
    static CExternalRequestHandler handler;
    return handler;
}

// The folder name is appended straight to g_strRootDir, with no separator added in between.
std::string CExternalRequestHandler::ProgramFolder() { return path::Resolve(g_strRootDir + kFolder); }
std::string CExternalRequestHandler::ProgramPath() {
    return path::Resolve(g_strRootDir + kFolder + "\\" + kProgram);
}
std::string CExternalRequestHandler::ResultPath() { return path::Join(ProgramFolder(), kResultFile); }

// Example: "123#45#" gives "123" and "45", "123#" gives "123" and "", and "123" gives "123" and
// "". The last character of the second group is dropped whatever it is, so "123#45" gives "4".
void CExternalRequestHandler::SplitRequest(const std::string& digits, std::string& first, std::string& second) {
    const size_t hash = digits.find('#');
    if (hash == std::string::npos) {
        first = digits;
        second.clear();
        return;
    }
    first = digits.substr(0, hash);
    second = digits.substr(hash + 1);
    if (!second.empty()) second.pop_back();  // the closing "#"
}

void CExternalRequestHandler::RunExternalSender(CPhoneLine& line) {
    // m_nCalls goes up on every call and serves as the clock for both the stale-request check and
    // the waiting-list cleanup.
    ++m_nCalls;
    // The active request is dropped after more than kGoneAfterCalls (264) calls for other lines
    // since its line was last served. The address check also catches a new line object that
    // carries the old number.
    if (m_nActive != 0 && &line != m_pActive && ++m_nCallsSinceActive > kGoneAfterCalls) {
        // The line of the running request is not served any more (its device was replaced).
        WriteAppLog(txt::Format("Запрос линии %d снят: линия больше не обслуживается", m_nActive));
        // The program is stopped before Release so it cannot write a result that the next request
        // would read.
        m_program.Stop();
        Release();
    }
    Serve(line);
    // Lines that are no longer seen waiting lose their place.
    m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(),
                                   [&](int n) { return m_nCalls - m_lastSeen[static_cast<size_t>(n)] > kGoneAfterCalls; }),
                    m_waiting.end());
}

void CExternalRequestHandler::Serve(CPhoneLine& line) {
    const int number = line.LineNumber();
    // The status is copied under the lock, and every decision below works on that copy after the
    // lock is released.
    int status;
    {
        std::lock_guard<std::mutex> lock(line.Mutex());
        status = line.m_nStatus;
    }
    // The active line must match by both address and number before it counts as the running
    // request.
    if (&line == m_pActive && number == m_nActive) {
        m_nCallsSinceActive = 0;
        if (status != LINE_STATUS_WAIT_RESULT) {
            // The countdown ran out (the caller has heard the prompt) or the call ended.
            GiveUp(line, txt::Format("Внешний обработчик запросов не ответил вовремя (линия %d)", number), false);
            return;
        }
        // The result is complete once the program has ended.
        if (m_program.Running()) return;
        Answer(line);
        return;
    }
    // A line that is neither active nor ready is taken out of the queue, so a caller who hung up
    // is not served later.
    if (status != LINE_STATUS_REQUEST_READY) {
        Forget(number);
        return;
    }
    Wait(number);
    // Wait has just registered the line. It starts only when nothing is active and it is first in
    // line; otherwise it waits for a later tick.
    if (m_nActive != 0 || m_waiting.front() != number) return;
    m_waiting.pop_front();
    Begin(line);
}

void CExternalRequestHandler::Wait(int number) {
    // Negative numbers are ignored. m_lastSeen grows with zeros to hold the highest number seen.
    if (number < 0) return;
    if (m_lastSeen.size() <= static_cast<size_t>(number)) m_lastSeen.resize(static_cast<size_t>(number) + 1, 0);
    m_lastSeen[static_cast<size_t>(number)] = m_nCalls;
    // A line already in the queue keeps its place; only its last-seen count is refreshed.
    if (std::find(m_waiting.begin(), m_waiting.end(), number) == m_waiting.end()) m_waiting.push_back(number);
}

void CExternalRequestHandler::Forget(int number) {
    // Removes every occurrence of the number.
    m_waiting.erase(std::remove(m_waiting.begin(), m_waiting.end(), number), m_waiting.end());
}

void CExternalRequestHandler::Begin(CPhoneLine& line) {
    std::string digits;
    {
        std::lock_guard<std::mutex> lock(line.Mutex());
        // The status is checked again under the lock, because it may have changed since Serve read
        // it. The status change and the countdown start happen in one locked step.
        if (line.m_nStatus != LINE_STATUS_REQUEST_READY) return;
        digits = line.m_strDigits;
        line.m_nStatus = LINE_STATUS_WAIT_RESULT;
        line.m_nScriptCountdown = kWaitFrames;
    }
    // The line is marked active before the old result is removed, so the GiveUp paths below
    // release it.
    m_nActive = line.LineNumber();
    m_pActive = &line;
    m_nCallsSinceActive = 0;

    // An old result is never spoken for this request.
    const std::string result = ResultPath();
    std::error_code ec;
    // The error_code overload does not throw, and a missing file is not an error. symlink_status
    // then catches anything still at the path, including a dangling link.
    std::filesystem::remove(result, ec);
    if (std::filesystem::symlink_status(result, ec).type() != std::filesystem::file_type::not_found) {
        GiveUp(line, "Не удалось удалить старый файл ответа " + result, true);
        return;
    }
    std::string first, second;
    SplitRequest(digits, first, second);
    const std::string program = ProgramPath();
    // Example: "123#45#" becomes the two separate arguments "/p:n=123" and "/p:p=45".
    const std::vector<std::string> args = {"/p:n=" + first, "/p:p=" + second};
    WriteAppLog(program + " " + args[0] + " " + args[1]);
    std::string error;
    if (!m_program.Start(program, args, ProgramFolder(), &error))
        GiveUp(line, "Внешний обработчик запросов не запущен: " + program + " (" + error + ")", true);
}

void CExternalRequestHandler::Answer(CPhoneLine& line) {
    std::vector<uint8_t> bytes;
    // A missing or unreadable result file is treated as no answer: the caller gets the prompt at
    // once.
    if (!fsys::ReadFileStart(ResultPath(), kMaxResultBytes, bytes)) {
        GiveUp(line, txt::Format("Внешний обработчик запросов закончил работу без ответа (линия %d)", line.LineNumber()),
               true);
        return;
    }
    const std::string script = MessageScript::FormatOpvBlock(std::string(bytes.begin(), bytes.end()));
    WriteAppLog(script);
    // The buffer is allocated on first use and reused for every later answer.
    if (!m_message) m_message.reset(new uint8_t[CPhoneLine::kPlayBufferBytes]);
    // The assembler is limited to the buffer size minus kSilenceAfter, so the 6000 samples of
    // silence always fit after the spoken part.
    CMessageAssembler message(m_message.get(), CPhoneLine::kPlayBufferBytes - kSilenceAfter);
    message.RunExtScript(script);
    const int spoken = message.Length();
    std::memset(m_message.get() + spoken, CPhoneLine::kSilence, kSilenceAfter);
    const int length = spoken + kSilenceAfter;
    {
        std::lock_guard<std::mutex> lock(line.Mutex());
        // A line that has left the wait meanwhile (its prompt, a hang-up) keeps what it does.
        line.PlayRequestAnswer(m_message.get(), length);
    }
    // Only Release is needed here, because the program has already ended.
    Release();
}

void CExternalRequestHandler::GiveUp(CPhoneLine& line, const std::string& why, bool promptNow) {
    WriteAppLog(why);
    // The program is stopped on every give-up path, including one where it never started.
    m_program.Stop();
    if (promptNow) {
        // The caller hears the prompt in the next output frame instead of waiting for nothing.
        std::lock_guard<std::mutex> lock(line.Mutex());
        // A countdown of 1 makes the script play its prompt on the next frame; a line that has
        // already left the wait is left as it is.
        if (line.m_nStatus == LINE_STATUS_WAIT_RESULT) line.m_nScriptCountdown = 1;
    }
    Release();
}

void CExternalRequestHandler::Release() {
    // The waiting queue is left untouched; the next line at its front starts on a later tick.
    m_nActive = 0;
    m_pActive = nullptr;
    m_nCallsSinceActive = 0;
}
