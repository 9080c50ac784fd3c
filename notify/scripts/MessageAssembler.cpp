/*
 * Copies the data-chunk samples of WAV fragment files, one after another, into a buffer the caller
 * owns. AssembleScriptMessage starts an assembler at position 0, and RunExtScript gets the pieces
 * from MessageScript::Pieces, maps each one to a data-root path with PiecePath and passes it to
 * AppendWave. Each AppendWave reads the whole file into a single process-wide read buffer under a
 * mutex, finds the "data" tag near the header and copies the smaller of the declared and present
 * byte counts. Once a fragment or fill does not fit, m_bFull makes every later append do nothing,
 * so position and length only grow.
 */
#include "notify/scripts/MessageAssembler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/DataRoot.h"
#include "platform/PathResolver.h"

namespace {

constexpr int kTagSearchFrom = 4;   // the "data" tag begins at an offset from 4 ...
constexpr int kTagSearchTo = 63;    // ... to 63

// The read buffer shared by every assembler; the user-interface thread is
// the only one that assembles, the lock only keeps a second one safe.
std::mutex g_readMutex;
// Allocated on first use by AppendWave and then kept; it is only read or written while g_readMutex
// is held.
std::unique_ptr<uint8_t[]> g_readBuffer;

// Reads a whole file of at most `max` bytes into `out`; its size, or -1 when
// it does not open or is longer.
int ReadWhole(const std::string& path, uint8_t* out, int max) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    // Only regular files pass. The size check comes before any read, so a longer file is refused
    // outright rather than cut short; a file of exactly max bytes is accepted.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > max) {
        ::close(fd);
        return -1;
    }
    int total = 0;
    for (;;) {
        // Each read asks only for the room left, so total never passes max; EINTR retries, while
        // end of file or an error ends the loop with what was read so far.
        const ssize_t n = ::read(fd, out + total, static_cast<size_t>(max - total));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += static_cast<int>(n);
        if (total == max) break;
    }
    ::close(fd);
    return total;
}

}  // namespace

CMessageAssembler::CMessageAssembler(uint8_t* buffer, int capacity, int position)
    : m_pBuffer(buffer), m_nCapacity(capacity), m_nPosition(position) {}

std::string CMessageAssembler::PiecePath(const ScriptPiece& piece) {
    // A Phrase piece comes from the phrase folder and every other kind from the digit folder.
    const char* folder = piece.kind == ScriptPiece::Phrase ? "EXT_DBF\\WAVE\\" : "EXT_DBF\\DIGITS\\";
    return path::Resolve(g_strRootDir + folder + piece.name + ".wav");
}

void CMessageAssembler::RunExtScript(const std::string& script) {
    for (const ScriptPiece& piece : MessageScript::Pieces(script)) AppendWave(PiecePath(piece));
}

void CMessageAssembler::AppendDigitWave(const std::string& code) { AppendWave(PiecePath({ScriptPiece::Digit, code})); }

void CMessageAssembler::AppendPhrase(const std::string& name) {
    // The name is checked as a plain file name before it is joined to the folder, so a name that
    // fails appends nothing; AppendDigitWave makes no such check.
    if (!path::IsSafeName(name + ".wav")) return;
    AppendWave(PiecePath({ScriptPiece::Phrase, name}));
}

bool CMessageAssembler::AppendWave(const std::string& path) {
    if (m_bFull) return false;
    std::lock_guard<std::mutex> lock(g_readMutex);
    // The buffer is as large as the read limit passed to ReadWhole, so a fragment file bigger than
    // it is refused rather than overflowing.
    if (!g_readBuffer) g_readBuffer.reset(new uint8_t[kMaxFragmentBytes]);
    const uint8_t* file = g_readBuffer.get();
    const int size = ReadWhole(path, g_readBuffer.get(), kMaxFragmentBytes);
    // An unopened or oversized file, fewer than four bytes, or no RIFF mark gives false and leaves
    // the message and m_bFull untouched.
    if (size < 4 || std::memcmp(file, "RIFF", 4) != 0) return false;
    int tag = -1;
    // Every byte offset in the window is tried, and at + 8 <= size keeps the four length bytes
    // after the tag inside what was read.
    for (int at = kTagSearchFrom; at <= kTagSearchTo && at + 8 <= size; ++at)
        if (std::memcmp(file + at, "data", 4) == 0) {
            tag = at;
            break;
        }
    if (tag < 0) return false;
    // The chunk length is little-endian: bytes 40 1F 00 00 give 0x1F40 = 8000.
    const uint32_t declared = static_cast<uint32_t>(file[tag + 4]) | static_cast<uint32_t>(file[tag + 5]) << 8 |
                              static_cast<uint32_t>(file[tag + 6]) << 16 | static_cast<uint32_t>(file[tag + 7]) << 24;
    const int available = size - (tag + 8);
    // A declared length larger than the bytes present is cut to them: in a 1044-byte file with the
    // tag at 36, 1000 bytes are available, so a declared 8000 copies 1000.
    const int count = static_cast<int>(std::min<uint32_t>(declared, static_cast<uint32_t>(available)));
    if (count <= 0) return false;
    // A fragment is copied whole or not at all, and setting m_bFull here also drops every later
    // fragment, even one small enough to fit.
    if (count > m_nCapacity - m_nPosition) {
        m_bFull = true;
        return false;
    }
    std::memcpy(m_pBuffer + m_nPosition, file + tag + 8, static_cast<size_t>(count));
    m_nPosition += count;
    // Position includes the offset given to the constructor, but length counts only the bytes this
    // assembler added.
    m_nLength += count;
    return true;
}

void CMessageAssembler::AppendFill(uint8_t value, int count) {
    if (m_bFull || count <= 0) return;
    // Unlike AppendWave, a fill that does not fit is cut to the room left rather than dropped, and
    // it then marks the assembler full.
    const int n = std::min(count, m_nCapacity - m_nPosition);
    std::memset(m_pBuffer + m_nPosition, value, static_cast<size_t>(n));
    m_nPosition += n;
    m_nLength += n;
    if (n < count) m_bFull = true;
}

int AssembleScriptMessage(const std::string& script, uint8_t* buffer, int capacity) {
    CMessageAssembler assembler(buffer, capacity);
    assembler.RunExtScript(script);
    return assembler.Length();
}
