// Record layer, part 2: the ".fpt" memo file (used only inside fox/).
//
// Layout: a header (next free block, big-endian, at 0; block size, big-endian,
// at 6; 512 bytes in files we write, other programs may use more) and blocks of
// that size. A memo starts at a block: type (1 = text, big-endian), length
// (big-endian), then the bytes. A record's memo field holds the number of the
// memo's first block (0 = no memo).
//
// Write order: a changed memo always goes into newly allocated blocks at the
// end of the file (allocation holds the memo-space lock), and only then is the
// record that points to it written. A reader in another process therefore
// reads either the old memo or the new one, never a block being rewritten; the
// old blocks simply stay unused.
#pragma once
#include <cstdint>
#include <string>

#include "fox/FoxFile.h"

namespace fox {

class CFptFile {
public:
    bool Open(const std::string& path, bool writable, int& code, std::string& why);
    void Close() { m_file.Close(); }
    bool IsOpen() const { return m_file.IsOpen(); }
    const std::string& Path() const { return m_file.Path(); }
    CFoxFile& File() { return m_file; }
    // Writes an empty memo file (512-byte header, block size 64); left closed.
    static bool Create(const std::string& path, int& code, std::string& why);

    uint32_t BlockSize() const { return m_blockSize; }
    // Reads the memo starting at `block`. A pointer outside the file or a length
    // past its end is an error (code FOXERR_BAD_MEMO).
    bool Read(uint32_t block, std::string& out, int& code, std::string& why);
    // Stores `data` as a new text memo; `block` gets its first block. Empty data stores nothing (block 0).
    bool Write(const std::string& data, uint32_t& block, int& code, std::string& why);

private:
    CFoxFile m_file;
    uint32_t m_blockSize = 64;
};

}  // namespace fox
