// CExternalRequestHandler: serves the requests hot-line callers key in (two
// digit groups, each ended by "#") with the outside program
// "<data root>/Vessa_Express/Vessa_Express", and speaks its answer.
//
// The registration window calls RunExternalSender for every running line on
// each one-second tick (CDovrelView::m_serveLine). A line in status 14 (its
// request complete) gets the program:
//   1. the result file "Vessa_Express.res" of the program's folder is taken
//      away, so an old one is never spoken for this request;
//   2. status 13, script countdown 2865 output frames (about 15 s: when it
//      runs out first, the call script plays its prompt "spr_2.wav");
//   3. the program starts in its folder with the arguments "/p:n=<first
//      group>" and "/p:p=<second group>", each one argument, never through a
//      shell; the command line goes to the application log.
// While the line waits in status 13, each tick looks for the result. It is
// read once the program has ended (so never half written): at most 1023
// bytes, items in double quotes separated by commas; the items not beginning
// with "SMS:" become a MessageScript ("OPV:" and one item a line), which is
// logged and assembled (CMessageAssembler) with half a second of silence
// after it, and played to the caller (status 10); the line's hot-line call
// limit applies again from there.
//
// The result file is one for all lines, so one request runs at a time; other
// lines with a complete request wait their turn in the order they completed
// it (their own countdowns still run: one that runs out hears the prompt).
// Every request ends: a program that cannot be started, or that ends without
// a result, gives the caller the prompt at once; a line that leaves status 13
// (its countdown ran out, the caller hung up) or is no longer served (its
// device was replaced) gives up its turn, and a program still running for it
// is stopped, so it cannot write a result into the next request. Each of
// these is logged.
//
// User-interface thread only. The line's state is read and changed under the
// line's lock; files are read and the message is assembled outside it, into a
// buffer of the handler, and copied into the line's play buffer under the lock.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"

class CPhoneLine;

class CExternalRequestHandler {
public:
    static constexpr int kWaitFrames = 2865;        // output frames (about 15 s) the caller waits for a result
    static constexpr int kMaxResultBytes = 1023;    // bytes of the result file read
    static constexpr int kSilenceAfter = 6000;      // samples (0.5 s) of silence after the answer
    // Calls for other lines after which a line that is not seen any more has
    // gone (every running line is served once a tick; a window keeps up to 128).
    static constexpr int kGoneAfterCalls = 2 * 128 + 8;

    CExternalRequestHandler();
    ~CExternalRequestHandler();

    // One tick's step for one running line; acts only on lines in status 13 and 14.
    void RunExternalSender(CPhoneLine& line);

    // The request's two groups from the collected digits "<first>#<second>#":
    // the text up to the first "#", and the rest after it without its last character.
    static void SplitRequest(const std::string& digits, std::string& first, std::string& second);
    // The program, its folder and its result file under the data root.
    static std::string ProgramPath();
    static std::string ProgramFolder();
    static std::string ResultPath();

    // The line whose request runs (its number; 0 when none) and the lines waiting.
    int ActiveLine() const { return m_nActive; }
    std::vector<int> WaitingLines() const { return {m_waiting.begin(), m_waiting.end()}; }

private:
    void Serve(CPhoneLine& line);
    void Begin(CPhoneLine& line);
    void Answer(CPhoneLine& line);
    void GiveUp(CPhoneLine& line, const std::string& why, bool promptNow);
    void Release();
    void Wait(int number);
    void Forget(int number);

    int m_nActive = 0;                 // line number of the request that runs
    const CPhoneLine* m_pActive = nullptr;
    long m_nCallsSinceActive = 0;      // calls for other lines since the active line was served
    CChildProcess m_program;
    std::deque<int> m_waiting;         // lines with a complete request, in the order they completed it
    std::vector<long> m_lastSeen;      // per line number: the call count when it was last seen waiting
    long m_nCalls = 0;
    std::unique_ptr<uint8_t[]> m_message;  // the answer being assembled
};

// The program's one handler (the registration window serves its lines with it).
CExternalRequestHandler& ExternalRequests();
