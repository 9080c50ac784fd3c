/*
 * Reads and writes RIFF WAVE files with plain stdio. CWavReader::Open walks the chunks to the "fmt
 * " record and the "data" chunk, and Read and SeekTo then move a position kept inside that data.
 * CWavWriter::Create writes a header with zero sizes, Write appends samples and counts them, and
 * Close patches both sizes in. ReadVoiceMessage opens a file with CWavReader and takes all of its
 * data when it is 8-bit mono PCM.
 */
#include "engine/sound/WavFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "engine/sound/ByteOrder.h"

namespace {

using le::Put32;
using le::Get32;

// Gives -1 when fstat fails; Open compares the result with 12, so such a file counts as having no
// RIFF header.
int64_t FileLength(std::FILE* f) {
    struct stat st;
    if (fstat(fileno(f), &st) != 0) return -1;
    return st.st_size;
}

// Only a complete read of n bytes counts; a short read near the end of the file gives false.
bool ReadAt(std::FILE* f, int64_t pos, uint8_t* buf, size_t n) {
    if (fseeko(f, static_cast<off_t>(pos), SEEK_SET) != 0) return false;
    return std::fread(buf, 1, n, f) == n;
}

// Finds a chunk with the id at or after `pos` and before `end`. On success `pos`
// is the chunk's data and `size` its declared size.
bool FindChunk(std::FILE* f, const char* id, int64_t& pos, int64_t end, uint32_t& size) {
    uint8_t hdr[8];
    while (pos + 8 <= end) {
        if (!ReadAt(f, pos, hdr, 8)) return false;
        uint32_t sz = Get32(hdr + 4);
        if (std::memcmp(hdr, id, 4) == 0) {
            pos += 8;
            size = sz;
            return true;
        }
        // Skips the chunk's data plus a pad byte for an odd size: a chunk of size 5 at pos 12
        // moves pos to 12 + 8 + 5 + 1 = 26.
        pos += 8 + static_cast<int64_t>(sz) + (sz & 1);
    }
    return false;
}

}  // namespace

// The texts shown for each open failure; kOk gives an empty string.
const char* CWavReader::ErrorText(Error e) {
    switch (e) {
        case kOk: return "";
        case kCannotOpen: return "unable to open Sound MM File";
        case kNoRiff: return "Error descending into file";
        case kNoFmt: return "Error descending in file";
        case kBadChunk: return "Error ascending in File";
        case kNoData: return "error reading data chunk";
    }
    return "";
}

CWavReader::Error CWavReader::Open(const std::string& path) {
    // Opening an open reader closes it first, which also resets the format and the positions.
    Close();
    m_file = std::fopen(path.c_str(), "rb");
    if (!m_file) return kCannotOpen;
    Error e = kOk;
    const int64_t length = FileLength(m_file);
    uint8_t riff[12];
    if (length < 12 || !ReadAt(m_file, 0, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        e = kNoRiff;
    } else {
        // Chunks are looked for up to the end of the file, not of the RIFF size:
        // a file whose writer stopped before the close has its sizes still at 0.
        const int64_t end = length;
        int64_t pos = 12;
        uint32_t fmtSize = 0;
        uint8_t fmt[WaveFormat::kRecordSize] = {};
        // Fewer than 16 bytes cannot hold the fields up to bitsPerSample, so such a chunk is
        // refused.
        if (!FindChunk(m_file, "fmt ", pos, end, fmtSize) || fmtSize < 16) {
            e = kNoFmt;
        } else if (pos + fmtSize > length) {
            e = kBadChunk;  // the format chunk runs past the end of the file
        } else {
            // At most 18 bytes are read; a 16-byte chunk leaves extraSize at 0 from the zeroed
            // array.
            size_t n = fmtSize < sizeof(fmt) ? fmtSize : sizeof(fmt);
            if (!ReadAt(m_file, pos, fmt, n)) e = kBadChunk;
            m_format = WaveFormat::FromRecord(fmt, n);
            // Moves past the record and its pad byte, so the search for "data" starts at the next
            // chunk.
            pos += static_cast<int64_t>(fmtSize) + (fmtSize & 1);
            uint32_t dataSize = 0;
            if (e == kOk && !FindChunk(m_file, "data", pos, end, dataSize)) e = kNoData;
            if (e == kOk) {
                m_dataStart = pos;
                // The data size is cut to what the file holds: a declared 1000 bytes with only 600
                // left gives 600.
                m_dataSize = std::min<int64_t>(dataSize, length - pos);
                if (m_dataSize < 0) m_dataSize = 0;
            }
        }
    }
    if (e != kOk) {
        Close();
        return e;
    }
    // Leaves the read position at the first data byte.
    SeekTo(m_dataStart);
    return kOk;
}

void CWavReader::Close() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    m_format = WaveFormat();
    m_dataStart = m_dataSize = m_pos = 0;
}

long CWavReader::Read(uint8_t* buffer, size_t n) {
    if (!m_file) return -1;
    // At or past the end of the data Read returns 0, which ReadVoiceMessage takes as the end.
    int64_t left = DataEnd() - m_pos;
    if (left <= 0) return 0;
    if (static_cast<int64_t>(n) > left) n = static_cast<size_t>(left);
    // Every read seeks to m_pos first, so SeekTo needs no file call and the stream's own position
    // never matters.
    if (fseeko(m_file, static_cast<off_t>(m_pos), SEEK_SET) != 0) return -1;
    size_t got = std::fread(buffer, 1, n, m_file);
    // A short read without a stream error returns the count read; only zero bytes together with an
    // error give -1.
    if (got == 0 && std::ferror(m_file)) return -1;
    m_pos += static_cast<int64_t>(got);
    return static_cast<long>(got);
}

void CWavReader::SeekTo(int64_t position) {
    if (position < m_dataStart) position = m_dataStart;
    if (position > DataEnd()) position = DataEnd();
    // A 16-bit sample cut in two would swap its bytes: stay on a sample boundary.
    const int64_t align = m_format.blockAlign > 0 ? m_format.blockAlign : 1;
    // Rounds down to a whole frame counted from the data start: with blockAlign 2, start 44 and
    // position 49, m_pos becomes 48.
    position = m_dataStart + (position - m_dataStart) / align * align;
    m_pos = position;
}

bool CWavWriter::Create(const std::string& path, const WaveFormat& format) {
    Close();
    m_file = std::fopen(path.c_str(), "wb");
    if (!m_file) return false;
    // The 18-byte record plus extraSize bytes; for PCM with no extra bytes the fmt size written is
    // 18.
    const uint32_t fmtSize = WaveFormat::kRecordSize + format.extraSize;
    std::vector<uint8_t> hdr;
    auto add = [&](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        hdr.insert(hdr.end(), b, b + n);
    };
    uint8_t num[4];
    add("RIFF", 4);
    Put32(num, 0);  // written at the close
    add(num, 4);
    add("WAVEfmt ", 8);
    Put32(num, fmtSize);
    add(num, 4);
    uint8_t rec[WaveFormat::kRecordSize];
    format.ToRecord(rec);
    add(rec, sizeof(rec));
    // The extra bytes are written as zeros, with one pad byte when fmtSize is odd.
    hdr.resize(hdr.size() + format.extraSize + (fmtSize & 1), 0);
    add("data", 4);
    // Remembers where the data size field lies, so that Close can fill it in after the samples;
    // with extraSize 0 this is 42, and the samples start at 46.
    m_dataSizePos = static_cast<int64_t>(hdr.size());
    Put32(num, 0);
    add(num, 4);
    if (std::fwrite(hdr.data(), 1, hdr.size(), m_file) != hdr.size()) {
        std::fclose(m_file);
        m_file = nullptr;
        return false;
    }
    m_dataBytes = 0;
    return true;
}

bool CWavWriter::Write(const uint8_t* data, size_t n) {
    if (!m_file) return false;
    size_t put = std::fwrite(data, 1, n, m_file);
    // Counts only the bytes actually written, so the size patched at Close matches the file even
    // after a short write.
    m_dataBytes += static_cast<uint32_t>(put);
    return put == n;
}

bool CWavWriter::Close() {
    if (!m_file) return true;
    bool ok = true;
    // The zero pad byte is not counted in m_dataBytes, so the data size stays the real sample
    // bytes.
    if (m_dataBytes & 1) ok = std::fputc(0, m_file) != EOF;  // chunks have even lengths
    const int64_t end = ftello(m_file);
    uint8_t num[4];
    // The RIFF size is the file length less the 8 bytes of "RIFF" and its size field: a 46-byte
    // header plus 1000 data bytes gives 1038.
    Put32(num, static_cast<uint32_t>(end - 8));
    ok = ok && fseeko(m_file, 4, SEEK_SET) == 0 && std::fwrite(num, 1, 4, m_file) == 4;
    Put32(num, m_dataBytes);
    ok = ok && fseeko(m_file, static_cast<off_t>(m_dataSizePos), SEEK_SET) == 0 && std::fwrite(num, 1, 4, m_file) == 4;
    // fclose runs even when a patch failed, and a failed fclose also makes the result false.
    ok = (std::fclose(m_file) == 0) && ok;
    m_file = nullptr;
    return ok;
}

// samples always start empty; on any failure they stay empty and error, when given, holds the
// text.
bool ReadVoiceMessage(const std::string& path, std::vector<uint8_t>& samples, std::string* error) {
    samples.clear();
    CWavReader r;
    CWavReader::Error e = r.Open(path);
    if (e != CWavReader::kOk) {
        if (error) *error = CWavReader::ErrorText(e);
        return false;
    }
    const WaveFormat& f = r.Format();
    if (f.formatTag != WaveFormat::kPcm || f.channels != 1 || f.bitsPerSample != 8) {
        if (error) *error = "The voice message is not an 8-bit mono PCM file";
        return false;
    }
    // Sized to the data the reader found, then cut to what was actually read, so a read that ends
    // early gives a shorter vector rather than trailing zeros.
    samples.resize(static_cast<size_t>(r.DataSize()));
    size_t got = 0;
    while (got < samples.size()) {
        long n = r.Read(samples.data() + got, samples.size() - got);
        if (n < 0) {
            samples.clear();
            if (error) *error = "Error reading WAVE file";
            return false;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    samples.resize(got);
    return true;
}
