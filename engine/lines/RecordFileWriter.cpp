/*
 * Runs the file work of recordings as jobs. WriteSamples, Finish and WriteMissedCall each pack
 * their arguments into a Job and pass it to Submit. Submit queues the job for the thread started
 * by Start, or, when no thread runs, runs it at once under m_runMutex. Loop takes jobs in order
 * under m_mutex, sets m_bBusy while Run works unlocked, and wakes Flush once the queue empties;
 * Stop joins only after the queue is drained. Run creates each file lazily through Create, appends
 * through WriteBytes, and on Finish writes the final header, syncs, closes, renames and hands the
 * row to Deliver. Buffers cycle between TakeBuffer and GiveBack through a bounded free list.
 */
#include "engine/lines/RecordFileWriter.h"

#include <pthread.h>

#include "engine/lines/LineFileLayer.h"
#include "engine/lines/RecordJournal.h"
#include "platform/DayLog.h"
#include "platform/FileSys.h"
#include "platform/PathResolver.h"
#include "platform/Text.h"

namespace {
// Added to the full path of a replacing recording, so its samples go to "<name>.part" until Finish
// renames that file over the old one.
constexpr const char* kPartSuffix = ".part";
// Buffers kept for the next recordings; more are freed.
constexpr size_t kFreeBuffersKept = 8;
}  // namespace

CRecordFile::~CRecordFile() {
    // Closes without the final header, sync or rename that Finish does.
    if (m_fd >= 0) LineFileLayer().Close(m_fd);
}

CRecordFileWriter::CRecordFileWriter() = default;

CRecordFileWriter::~CRecordFileWriter() { Stop(); }

void CRecordFileWriter::Start() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second Start while running does nothing, so only one writer thread exists at a time.
    if (m_bRunning) return;
    // Cleared because an earlier Stop left it set, and Loop would otherwise end at once.
    m_bStop = false;
    m_bRunning = true;
    m_thread = std::thread(&CRecordFileWriter::Loop, this);
}

void CRecordFileWriter::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Stop without Start, or a second Stop, returns here, since the join below needs a running
        // thread.
        if (!m_bRunning) return;
        m_bStop = true;
    }
    // Loop runs every queued job before it sees m_bStop with an empty queue and ends.
    m_cvWork.notify_all();
    m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Cleared only after the join, so Submit keeps queueing to the thread while it drains.
    m_bRunning = false;
}

bool CRecordFileWriter::IsRunning() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bRunning;
}

void CRecordFileWriter::Flush() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Waits for an empty queue and no job inside Run; with no writer thread the queue stays empty,
    // so it returns at once.
    m_cvIdle.wait(lock, [this] { return m_jobs.empty() && !m_bBusy; });
}

size_t CRecordFileWriter::Pending() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The job Loop has taken off the queue but not finished counts as one more: 3 queued and one
    // running gives 4.
    return m_jobs.size() + (m_bBusy ? 1 : 0);
}

std::shared_ptr<CRecordFile> CRecordFileWriter::NewFile(RecordFileTarget target) const {
    return std::make_shared<CRecordFile>(std::move(target));
}

void CRecordFileWriter::WriteSamples(const std::shared_ptr<CRecordFile>& file, const PukHeader& header, Buffer buffer,
                                     size_t n) {
    Job job;
    job.kind = JobKind::Samples;
    job.file = file;
    job.header = header;
    job.buffer = std::move(buffer);
    job.bytes = n;
    Submit(std::move(job));
}

void CRecordFileWriter::Finish(const std::shared_ptr<CRecordFile>& file, const PukHeader& header,
                               const PukHeader& finalHeader, Buffer buffer, size_t n, int minBytes,
                               const CBaseRec* row, CLockedQueue<CBaseRec>* queue) {
    Job job;
    job.kind = JobKind::Finish;
    job.file = file;
    job.header = header;
    job.finalHeader = finalHeader;
    job.buffer = std::move(buffer);
    job.bytes = n;
    job.minBytes = minBytes;
    // The row is copied only when a queue is given as well, because Run needs the queue to deliver
    // it.
    job.hasRow = row != nullptr && queue != nullptr;
    if (job.hasRow) job.row = *row;
    job.queue = queue;
    Submit(std::move(job));
}

void CRecordFileWriter::WriteMissedCall(RecordFileTarget target, const PukHeader& header, const CBaseRec& row,
                                        CLockedQueue<CBaseRec>* queue) {
    Job job;
    job.kind = JobKind::Missed;
    // A fresh file object for each missed call; only the job holds it.
    job.file = NewFile(std::move(target));
    job.header = header;
    // Unlike Finish, the row is delivered whenever a queue is given, even when no file can be
    // made.
    job.hasRow = queue != nullptr;
    job.row = row;
    job.queue = queue;
    Submit(std::move(job));
}

CRecordFileWriter::Buffer CRecordFileWriter::TakeBuffer() {
    {
        std::lock_guard<std::mutex> lock(m_freeMutex);
        // Reuses the most recently returned buffer, last in first out.
        if (!m_Free.empty()) {
            Buffer b = std::move(m_Free.back());
            m_Free.pop_back();
            return b;
        }
    }
    // Allocated outside m_freeMutex; new[] without an initializer leaves the bytes unset.
    return Buffer(new uint8_t[kBufferBytes]);
}

void CRecordFileWriter::GiveBack(Buffer buffer) {
    if (!buffer) return;
    std::lock_guard<std::mutex> lock(m_freeMutex);
    // A buffer beyond kFreeBuffersKept is not kept, and the unique_ptr frees it.
    if (m_Free.size() < kFreeBuffersKept) m_Free.push_back(std::move(buffer));
}

void CRecordFileWriter::Submit(Job job) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Queued jobs keep their order of submission, because Loop takes from the front.
        if (m_bRunning) {
            m_jobs.push_back(std::move(job));
            m_cvWork.notify_one();
            return;
        }
    }
    // With no writer thread, m_runMutex stops several callers from running Run at the same time.
    std::lock_guard<std::mutex> run(m_runMutex);
    Run(job);
}

void CRecordFileWriter::Loop() {
    pthread_setname_np(pthread_self(), "lr-files");
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_cvWork.wait(lock, [this] { return m_bStop || !m_jobs.empty(); });
        // The wait ends with an empty queue only when m_bStop is set, so the loop ends only after
        // every queued job has run.
        if (m_jobs.empty()) break;  // stopped, and every job done
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_bBusy = true;
        // Run works without m_mutex, so a slow disk does not hold up Submit, Pending or Flush.
        lock.unlock();
        Run(job);
        // Releases the job's file reference and row before locking again, so a CRecordFile whose
        // line is gone may be destroyed here, outside the lock.
        job = Job();
        lock.lock();
        m_bBusy = false;
        // Flush waiters are woken only when nothing is queued, and they recheck m_bBusy under the
        // lock.
        if (m_jobs.empty()) m_cvIdle.notify_all();
    }
    m_cvIdle.notify_all();
}

void CRecordFileWriter::Run(Job& job) {
    ILineFileLayer& layer = LineFileLayer();
    CRecordFile& file = *job.file;
    switch (job.kind) {
        case JobKind::Samples:
            // A file whose creation failed is tried again on each later Samples job; if it fails
            // again, that buffer is dropped.
            if (file.m_fd >= 0 || Create(file, job.header)) WriteBytes(file, job.buffer.get(), job.bytes);
            break;
        case JobKind::Finish:
            if (file.m_fd >= 0) {
                WriteBytes(file, job.buffer.get(), job.bytes);
            } else if (static_cast<long>(job.bytes) >= job.minBytes && Create(file, job.header)) {
                WriteBytes(file, job.buffer.get(), job.bytes);
            }
            // A recording shorter than the minimum leaves no file and no register row.
            if (file.m_fd >= 0) {
                // The final header is written at offset 0, over the header Create wrote first. The
                // log is skipped once a failure for this file has been logged.
                if (!layer.Write(file.m_fd, &job.finalHeader, sizeof job.finalHeader, 0) && !file.m_bFailLogged)
                    WriteAppLog(txt::Format("Линия %d: ошибка записи в файл %s", file.m_Target.lineNumber,
                                            file.m_strWritePath.c_str()));
                // On the disk before its row is entered: a power cut after that leaves the file complete.
                layer.Sync(file.m_fd);
                layer.Close(file.m_fd);
                file.m_fd = -1;
                // The rename follows the sync and close, so an old file is replaced only by a
                // complete one. A failed rename leaves the ".part" file beside it, and the row is
                // still delivered.
                if (file.m_Target.replace && !layer.Rename(file.m_strWritePath, file.m_strFullPath))
                    WriteAppLog(txt::Format("Линия %d: не удаётся заменить файл %s", file.m_Target.lineNumber,
                                            file.m_strFullPath.c_str()));
                if (job.hasRow) {
                    // relPath now holds the name that CreateRecording gave the file, which is the
                    // name the row must carry.
                    job.row.fileName = file.m_Target.relPath;
                    Deliver(std::move(job.row), *job.queue);
                }
            }
            // Set even when no file was made, so IsDone also reports a recording that came to
            // nothing.
            file.m_bDone = true;
            break;
        case JobKind::Missed: {
            const std::string folder = path::Resolve(file.m_Target.folder);
            fsys::CreateDirectory(folder);
            std::string fullPath = folder + "/" + file.m_Target.name;
            std::string notRegistered;  // a missed call's row has no file name
            // CreateRecording gets a scratch string, so whatever name it reports back never
            // reaches the row.
            const int fd = layer.CreateRecording(fullPath, notRegistered);
            if (fd >= 0) {
                if (!layer.Write(fd, &job.header, sizeof job.header))
                    WriteAppLog(txt::Format("Линия %d: ошибка записи в файл %s", file.m_Target.lineNumber,
                                            fullPath.c_str()));
                layer.Close(fd);
            }
            // Delivered whether or not the file could be created or written.
            if (job.hasRow) Deliver(std::move(job.row), *job.queue);
            file.m_bDone = true;
            break;
        }
    }
    // Samples and Finish jobs return their buffer to the free list; a Missed job has none, and
    // GiveBack ignores the null.
    GiveBack(std::move(job.buffer));
}

bool CRecordFileWriter::Create(CRecordFile& file, const PukHeader& header) {
    ILineFileLayer& layer = LineFileLayer();
    // The folder is resolved and created once per file; a retry after a failed create reuses
    // m_strFullPath.
    if (!file.m_bResolved) {
        const std::string folder = path::Resolve(file.m_Target.folder);
        fsys::CreateDirectory(folder);
        file.m_strFullPath = folder + "/" + file.m_Target.name;
        file.m_bResolved = true;
    }
    if (file.m_Target.replace) {
        // Written aside and put in place at the end, so that a reader of the old
        // file never sees a half-written one.
        file.m_strWritePath = file.m_strFullPath + kPartSuffix;
        file.m_fd = layer.CreateReplacing(file.m_strWritePath);
    } else {
        // A registered recording's file is in the journal before it exists, so
        // that a kill while it is written leaves it known to the next start.
        CRecordJournal* journal = file.m_Target.relPath.empty() ? nullptr : m_pJournal.load();
        // Copied before the call because CreateRecording may change relPath to the name it chose,
        // and FileOpened must name the same entry that FileOpening made.
        const std::string intended = file.m_Target.relPath;
        if (journal) journal->FileOpening(intended);
        file.m_fd = layer.CreateRecording(file.m_strFullPath, file.m_Target.relPath);
        file.m_strWritePath = file.m_strFullPath;
        // An empty created name tells the journal that the create failed, so it takes back the
        // opening entry.
        if (journal) journal->FileOpened(intended, file.m_fd >= 0 ? file.m_Target.relPath : std::string());
        // Syncing the folder makes the new file's directory entry durable.
        if (file.m_fd >= 0) fsys::SyncFolder(path::DirName(file.m_strFullPath));
    }
    if (file.m_fd < 0) {
        if (!file.m_bFailLogged)
            WriteAppLog(txt::Format("Линия %d: не удаётся создать файл записи %s", file.m_Target.lineNumber,
                                    file.m_strFullPath.c_str()));
        // Only the first failure for this file is logged, across retries and later writes.
        file.m_bFailLogged = true;
        return false;
    }
    // The header as it stands goes first; Finish later writes finalHeader over it.
    WriteBytes(file, &header, sizeof header);
    return true;
}

void CRecordFileWriter::Deliver(CBaseRec row, CLockedQueue<CBaseRec>& queue) {
    // The journal enters the row on disk and then pushes it to the queue.
    if (CRecordJournal* journal = m_pJournal.load())
        journal->Finished(std::move(row), queue);
    else
        queue.Push(std::move(row));
}

void CRecordFileWriter::WriteBytes(CRecordFile& file, const void* data, size_t n) {
    // Once a failure is logged, later failures on this file are not logged again, but writing goes
    // on.
    if (LineFileLayer().Write(file.m_fd, data, n) || file.m_bFailLogged) return;
    file.m_bFailLogged = true;
    WriteAppLog(txt::Format("Линия %d: ошибка записи в файл %s", file.m_Target.lineNumber,
                            file.m_strWritePath.c_str()));
}
