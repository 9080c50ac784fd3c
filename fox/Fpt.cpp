// The .fpt file: memo reads checked against the file's size; new memos always
// go to fresh blocks at the end, under the memo-space lock.
#include "fox/Fpt.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "fox/Bytes.h"
#include "fox/FoxDefs.h"
#include "platform/SystemReason.h"
#include "platform/Text.h"

namespace fox {

namespace {
constexpr uint32_t kHeaderSize = 512;
constexpr uint32_t kNewBlockSize = 64;
constexpr uint32_t kMaxMemo = 64u * 1024 * 1024;  // a longer memo is taken as damage
}  // namespace

bool CFptFile::Open(const std::string& path, bool writable, int& code, std::string& why) {
    int err = 0;
    if (!m_file.Open(path, writable, &err)) {
        code = err == ENOENT ? FOXERR_NOT_FOUND : FOXERR_OPEN;
        why = std::string("memo file: ") + (err == ENOENT ? "file not found" : sysreason::Text(err));
        return false;
    }
    uint8_t h[8];
    // A file shorter than the 512-byte header is refused before any of its header bytes are
    // trusted.
    if (m_file.Size() < kHeaderSize || !m_file.ReadAt(0, h, 8)) {
        m_file.Close();
        code = FOXERR_BAD_MEMO;
        why = "memo file header is cut short";
        return false;
    }
    // The block size is the big-endian 16-bit value at bytes 6 and 7. A size of 0 or above 16384
    // is refused, because every position is a block number times this size.
    m_blockSize = (static_cast<uint32_t>(h[6]) << 8) | h[7];
    if (m_blockSize == 0 || m_blockSize > 16384) {
        m_file.Close();
        code = FOXERR_BAD_MEMO;
        why = txt::Format("memo file has a bad block size %u", m_blockSize);
        return false;
    }
    return true;
}

bool CFptFile::Create(const std::string& path, int& code, std::string& why) {
    std::vector<uint8_t> h(kHeaderSize, 0);
    // The next free block is 512 / 64 = 8, so the first memo goes at byte 512, right after the
    // header.
    PutBe32(h.data(), kHeaderSize / kNewBlockSize);
    h[6] = 0;
    h[7] = kNewBlockSize;
    return CreateFileWith(path, h.data(), h.size(), "memo file", "the memo file header", code, why);
}

bool CFptFile::Read(uint32_t block, std::string& out, int& code, std::string& why) {
    out.clear();
    // Block 0 means no memo: an empty result and success.
    if (block == 0) return true;
    int64_t size = m_file.Size();
    int64_t pos = static_cast<int64_t>(block) * m_blockSize;
    uint8_t h[8];
    // Both the 8-byte memo header and the whole length must lie inside the current file size, so a
    // damaged pointer or length is an error, not a read past the end.
    if (pos < 8 || pos + 8 > size || !m_file.ReadAt(pos, h, 8)) {
        code = FOXERR_BAD_MEMO;
        why = txt::Format("memo pointer %u leads past the end of the memo file", block);
        return false;
    }
    uint32_t len = Be32(h + 4);
    if (len > kMaxMemo || pos + 8 + static_cast<int64_t>(len) > size) {
        code = FOXERR_BAD_MEMO;
        why = txt::Format("memo at block %u is longer than the memo file", block);
        return false;
    }
    out.resize(len);
    if (len && !m_file.ReadAt(pos + 8, out.data(), len)) {
        code = FOXERR_READ;
        why = "cannot read the memo file";
        return false;
    }
    return true;
}

bool CFptFile::Write(const std::string& data, uint32_t& block, int& code, std::string& why) {
    block = 0;
    if (data.empty()) return true;
    // The lock is held from reading the header to writing it back, so two writers cannot take the
    // same blocks.
    CFoxLockGuard guard(&m_file, kLockBase, true);
    uint8_t h[4];
    if (!m_file.ReadAt(0, h, 4)) {
        code = FOXERR_READ;
        why = "cannot read the memo file header";
        return false;
    }
    uint32_t next = Be32(h);
    // The next free block never lies before the end of the file's data.
    int64_t size = m_file.Size();
    // Rounded up: a 1000-byte file with 64-byte blocks gives block 16, which is byte 1024.
    uint32_t atEnd = static_cast<uint32_t>((size + m_blockSize - 1) / m_blockSize);
    uint32_t first = std::max<uint32_t>(kHeaderSize / m_blockSize, atEnd);
    // The header's pointer is used only when it lies ahead of the end of the data and less than
    // 0x1000000 blocks ahead of it.
    if (next > first && next - first < 0x1000000) first = next;
    std::vector<uint8_t> buf(8 + data.size());
    PutBe32(buf.data(), 1);
    PutBe32(buf.data() + 4, static_cast<uint32_t>(data.size()));
    std::memcpy(buf.data() + 8, data.data(), data.size());
    // Whole blocks are written, so the next memo starts on a block boundary.
    buf.resize((buf.size() + m_blockSize - 1) / m_blockSize * m_blockSize, 0);
    if (!m_file.WriteAt(static_cast<int64_t>(first) * m_blockSize, buf.data(), buf.size())) {
        code = FOXERR_WRITE;
        why = "cannot write the memo file";
        return false;
    }
    // The header moves only after the memo is stored. If this write fails, the next Write still
    // starts past the data, because it works from the file size.
    PutBe32(h, first + static_cast<uint32_t>(buf.size() / m_blockSize));
    if (!m_file.WriteAt(0, h, 4)) {
        code = FOXERR_WRITE;
        why = "cannot write the memo file header";
        return false;
    }
    block = first;
    return true;
}

}  // namespace fox
