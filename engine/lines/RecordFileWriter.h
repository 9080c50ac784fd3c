// The writer of recording files: the lines hand it their full sample buffers
// and their finished recordings, and it creates, writes, closes and renames the
// files on a thread of its own, so that a slow disk never holds up a device's
// lines (the splitter hands a line its samples under the lines' locks, and the
// writer thread builds the output frames under them).
//
// Everything a recording's file needs is fixed when the line hands it on: the
// folder is resolved and made, the name is chosen ("_1", "_2", ... when taken)
// and the header written on this thread, in the order the line handed things
// over. A finished recording's row (CBaseRec) is put into its queue only once
// the file is complete on disk: samples, final header, flushed, closed and in
// place. With a journal (CRecordJournal) a registered recording's file is
// entered in it before it is created, and its row is entered, flushed, before
// it is queued, so no finished recording's row lives in memory alone.
//
// Until Start, and again after Stop, each job runs at once on the thread that
// hands it over (a line driven without device threads). Stop and Flush finish
// every job handed over before them, so nothing is lost at exit.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/lines/BaseRec.h"
#include "engine/lines/LockedQueue.h"
#include "engine/lines/PukHeader.h"

class CRecordJournal;

// Where a recording's file goes, as the line knows it when the recording is armed.
struct RecordFileTarget {
    std::string folder;    // as the programs write it ("<root>zvuk\20240315"); resolved and made on the writer
    std::string name;      // the file name inside it
    std::string relPath;   // the name registered relative to "zvuk\" (empty: not registered)
    bool replace = false;  // written aside as "<name>.part" and put in place of an older file at the end
    int lineNumber = 0;    // for the log lines
};

// One recording's file on the writer (only the writer's thread changes it).
class CRecordFile {
public:
    explicit CRecordFile(RecordFileTarget target) : m_Target(std::move(target)) {}
    ~CRecordFile();  // a file left open (its line went mid-recording) is closed as it stands
    CRecordFile(const CRecordFile&) = delete;
    CRecordFile& operator=(const CRecordFile&) = delete;
    // The recording has been finished and its file is complete (or could not be made).
    bool IsDone() const { return m_bDone.load(); }

private:
    friend class CRecordFileWriter;
    RecordFileTarget m_Target;
    int m_fd = -1;
    bool m_bResolved = false;
    bool m_bFailLogged = false;  // a failed create or write has been logged
    std::string m_strFullPath;   // the file (for a replacing recording, the file it replaces)
    std::string m_strWritePath;  // where the samples go
    std::atomic<bool> m_bDone{false};
};

class CRecordFileWriter {
public:
    using Buffer = std::unique_ptr<uint8_t[]>;
    static constexpr size_t kBufferBytes = 240000;  // a line's recording buffer

    CRecordFileWriter();
    ~CRecordFileWriter();  // finishes every job
    CRecordFileWriter(const CRecordFileWriter&) = delete;
    CRecordFileWriter& operator=(const CRecordFileWriter&) = delete;

    // Jobs run on the writer's own thread from now on.
    void Start();
    // Finishes every job handed over, ends the thread; jobs run at once again.
    void Stop();
    bool IsRunning() const;
    // Waits until every job handed over before the call is done.
    void Flush();
    // Jobs waiting or running.
    size_t Pending() const;
    // The journal that registered recordings and their rows go through (null: none).
    void SetJournal(CRecordJournal* journal) { m_pJournal = journal; }

    // A recording's file-to-be.
    std::shared_ptr<CRecordFile> NewFile(RecordFileTarget target) const;
    // A full buffer of packed samples (`n` bytes). The file is created first when
    // it has not been, with `header` (the header as it stands) at its start; a
    // file that cannot be created loses the buffer, and the next one tries again.
    void WriteSamples(const std::shared_ptr<CRecordFile>& file, const PukHeader& header, Buffer buffer, size_t n);
    // The end of a recording: the last `n` bytes, then `finalHeader` over the
    // header, the close and (for a replacing recording) the rename. A file not
    // created yet is created only when the last bytes reach `minBytes`. Then,
    // when the file was written and `row` is given, the row goes into `queue`
    // with the file's name as created.
    void Finish(const std::shared_ptr<CRecordFile>& file, const PukHeader& header, const PukHeader& finalHeader,
                Buffer buffer, size_t n, int minBytes, const CBaseRec* row, CLockedQueue<CBaseRec>* queue);
    // A missed call: a file of `header` alone, then `row` into `queue` (also when
    // the file cannot be made: a missed call's row names no file).
    void WriteMissedCall(RecordFileTarget target, const PukHeader& header, const CBaseRec& row,
                         CLockedQueue<CBaseRec>* queue);

    // A recording buffer of kBufferBytes: one the writer is done with when there is one.
    Buffer TakeBuffer();

private:
    enum class JobKind { Samples, Finish, Missed };
    struct Job {
        JobKind kind = JobKind::Samples;
        std::shared_ptr<CRecordFile> file;
        PukHeader header{};
        PukHeader finalHeader{};
        Buffer buffer;
        size_t bytes = 0;
        int minBytes = 0;
        bool hasRow = false;
        CBaseRec row;
        CLockedQueue<CBaseRec>* queue = nullptr;
    };

    void Submit(Job job);
    void Loop();
    void Run(Job& job);
    void GiveBack(Buffer buffer);
    // Resolves the folder and makes it, then creates the file and writes `header`; false when it cannot be created.
    bool Create(CRecordFile& file, const PukHeader& header);
    void WriteBytes(CRecordFile& file, const void* data, size_t n);
    // A finished recording's row goes into `queue`, through the journal when there is one.
    void Deliver(CBaseRec row, CLockedQueue<CBaseRec>& queue);

    mutable std::mutex m_mutex;
    std::condition_variable m_cvWork;
    std::condition_variable m_cvIdle;
    std::deque<Job> m_jobs;
    bool m_bBusy = false;
    bool m_bRunning = false;
    bool m_bStop = false;
    std::thread m_thread;
    std::mutex m_runMutex;  // one job at a time when they run on the caller's thread

    std::atomic<CRecordJournal*> m_pJournal{nullptr};

    std::mutex m_freeMutex;
    std::vector<Buffer> m_Free;
};
