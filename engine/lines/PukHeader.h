// Recording files (".puk"): the one reader and writer of their header and samples.
//
// A recording file is a 340-byte `PukHeader` followed by the line's 10-bit samples
// (12000 a second, mid-scale 512) packed four to a 5-byte group:
//
//   byte 0..3   the high 8 bits of samples 1..4
//   byte 4      their low 2 bits: bits 7-6 sample 1, 5-4 sample 2, 3-2 sample 3, 1-0 sample 4
//
// The last group of a file may be incomplete: 1 to 3 high bytes without their
// low-bits byte. Readers and converters count whole groups only.
//
// Recordings of the older recorder generation carry a 180-byte header
// (`OldPukHeader`). Byte 7 tells the layouts apart: '1' is the 340-byte layout,
// any other value the 180-byte one. An older header is read into a 340-byte
// header image (`MapOldHeader`), so that every reader works on one layout.
//
// Integers are little-endian; texts are CP1251 bytes, NUL-terminated inside their
// field. The accessors take and give UTF-8. The structures are byte images of the
// files (their layout is checked below at compile time), so they can be read and
// written as they are.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "recording headers are read and written as little-endian byte images");

// Call types (header byte 218, register field `speektype`).
constexpr int CALL_TYPE_INCOMING = 1;
constexpr int CALL_TYPE_OUTGOING = 2;
constexpr int CALL_TYPE_OPERATOR = 4;
constexpr int CALL_TYPE_LEVEL = 5;
constexpr int CALL_TYPE_MIC_LEVEL = 6;  // never written by Dovrel; Palomir names it
constexpr int CALL_TYPE_MIC = 7;
constexpr int CALL_TYPE_ANSWERER = 8;
constexpr int CALL_TYPE_MISSED = 9;
constexpr int CALL_TYPE_CONTACT_MESSAGE = 22;  // the contact unit's message; never registered

constexpr size_t kPukHeaderSize = 340;
constexpr size_t kOldPukHeaderSize = 180;
constexpr size_t kPukGroupBytes = 5;     // one group of packed samples
constexpr size_t kPukGroupSamples = 4;   // samples in one group
constexpr int kPukSampleRate = 12000;    // samples a second of every line
constexpr int kPukMidScale = 512;        // a 10-bit sample of silence
constexpr char kPukMagic[9] = "TRW&GLN1";
constexpr char kPukLayoutCurrent = '1';  // byte 7 of a 340-byte header
constexpr char kPukClosedMark = '+';     // byte 325 of a normally finished recording

// The 340-byte header of a recording file.
struct PukHeader {
    char magic[8];              //   0 "TRW&GLN1"
    int32_t startTime;          //   8 seconds since 1970-01-01 00:00 UTC
    int32_t duration;           //  12 whole seconds; 0 until the recording is finished
    char site[100];             //  16 site name, CP1251, NUL-terminated
    char channel[100];          // 116 channel name, CP1251, NUL-terminated
    uint8_t line;               // 216 line number, 1-based (low 8 bits)
    uint8_t reserved217;        // 217 0 (an older header's byte 57 when mapped)
    uint8_t callType;           // 218 CALL_TYPE_*
    char number[100];           // 219 at most 99 characters of the line text, NUL-padded
    uint8_t reserved319[5];     // 319 0 (bytes 320-323 carry an older header's value at 160 when mapped)
    uint8_t noAutoDel;          // 324 1 = exempt from automatic deletion
    uint8_t closedMark;         // 325 '+' when finished normally; 0 while written and for a missed call
    uint8_t reserved326[11];    // 326 0
    uint8_t reserved337[3];     // 337 0

    // Every byte zero (as a header is before it is filled).
    void Clear();
    // Clear() and the magic.
    static PukHeader MakeNew();

    // The whole magic "TRW&GLN1" is there.
    bool HasMagic() const;
    void SetMagic();
    // Byte 7 says the 340-byte layout.
    bool IsCurrentLayout() const { return magic[7] == kPukLayoutCurrent; }
    bool IsClosed() const { return closedMark == static_cast<uint8_t>(kPukClosedMark); }

    // Texts, UTF-8 at this interface. A setter converts to CP1251 (characters
    // without a CP1251 form become '?'), keeps at most 99 bytes (= characters)
    // and zeroes the rest of the field.
    std::string SiteName() const;
    std::string ChannelName() const;
    std::string Number() const;
    void SetSiteName(const std::string& utf8);
    void SetChannelName(const std::string& utf8);
    void SetNumber(const std::string& utf8);
};

static_assert(sizeof(PukHeader) == kPukHeaderSize, "PukHeader is 340 bytes");
static_assert(offsetof(PukHeader, magic) == 0);
static_assert(offsetof(PukHeader, startTime) == 8);
static_assert(offsetof(PukHeader, duration) == 12);
static_assert(offsetof(PukHeader, site) == 16);
static_assert(offsetof(PukHeader, channel) == 116);
static_assert(offsetof(PukHeader, line) == 216);
static_assert(offsetof(PukHeader, reserved217) == 217);
static_assert(offsetof(PukHeader, callType) == 218);
static_assert(offsetof(PukHeader, number) == 219);
static_assert(offsetof(PukHeader, reserved319) == 319);
static_assert(offsetof(PukHeader, noAutoDel) == 324);
static_assert(offsetof(PukHeader, closedMark) == 325);
static_assert(offsetof(PukHeader, reserved326) == 326);
static_assert(offsetof(PukHeader, reserved337) == 337);

// The 180-byte header of the older recorder generation (read only).
struct OldPukHeader {
    char magic[7];              //   0 magic text (not checked)
    char layout;                //   7 any value but '1' ('.' in practice)
    int32_t startTime;          //   8 seconds since 1970-01-01 00:00 UTC
    int32_t duration;           //  12 whole seconds; 0 when not closed normally
    char site[20];              //  16 site name, CP1251, NUL-terminated or filling the field
    char channel[20];           //  36 channel name, likewise
    uint8_t line;               //  56 line number, 1-based
    uint8_t byte57;             //  57 kept in byte 217 of the image
    uint8_t callType;           //  58 CALL_TYPE_*
    char number[100];           //  59 number text
    uint8_t unused159;          // 159
    int32_t value160;           // 160 kept in bytes 320-323 of the image
    uint8_t noAutoDel;          // 164 not 0 = protected from automatic deletion
    uint8_t closedMark;         // 165 kept in byte 325 of the image
    uint8_t unused166[14];      // 166
};

static_assert(sizeof(OldPukHeader) == kOldPukHeaderSize, "OldPukHeader is 180 bytes");
static_assert(offsetof(OldPukHeader, layout) == 7);
static_assert(offsetof(OldPukHeader, startTime) == 8);
static_assert(offsetof(OldPukHeader, duration) == 12);
static_assert(offsetof(OldPukHeader, site) == 16);
static_assert(offsetof(OldPukHeader, channel) == 36);
static_assert(offsetof(OldPukHeader, line) == 56);
static_assert(offsetof(OldPukHeader, byte57) == 57);
static_assert(offsetof(OldPukHeader, callType) == 58);
static_assert(offsetof(OldPukHeader, number) == 59);
static_assert(offsetof(OldPukHeader, value160) == 160);
static_assert(offsetof(OldPukHeader, noAutoDel) == 164);
static_assert(offsetof(OldPukHeader, closedMark) == 165);

// The older header as a 340-byte header image: texts, line, call type and the
// kept bytes at their places in the current layout; the image's magic holds the
// older file's first 8 bytes, so it still tells the layout.
PukHeader MapOldHeader(const OldPukHeader& old);

// ---- reading and writing ---------------------------------------------------------

// Writes the 340 bytes at the file's current position; false on a short write.
bool WritePukHeader(std::FILE* f, const PukHeader& h);
// Reads 340 bytes from the file's current position; false on a short read (`h`
// then holds what was read, zero after it).
bool ReadPukHeader(std::FILE* f, PukHeader& h);

// The header length of a recording from its first bytes: 340 when byte 7 is '1',
// else 180. `n` is how many bytes are given (fewer than 8 count as the older layout).
size_t PukHeaderLength(const void* firstBytes, size_t n);

// Reads the header of a recording of either layout from the start of an open
// file into the 340-byte image. Returns the layout's header length (340 or 180),
// or 0 when not even 8 bytes could be read. A file shorter than its header gives
// the bytes there are, zero after them.
size_t ReadAnyPukHeader(std::FILE* f, PukHeader& h);
// The same by path (the path is used as given); 0 when the file does not open.
size_t ReadAnyPukHeader(const std::string& path, PukHeader& h);

// Whole samples after a header of `headerLength` bytes in a file of `fileLength`
// bytes: complete 5-byte groups × 4. A file not longer than its header has none
// (never a negative count).
uint32_t PukSampleCount(int64_t fileLength, size_t headerLength = kPukHeaderSize);

// ---- samples ---------------------------------------------------------------------

// One 10-bit sample as the device gives it: high 8 bits and low 2 bits.
inline uint16_t PukSample(uint8_t high, uint8_t low2) {
    return static_cast<uint16_t>((high << 2) | (low2 & 3));
}

// Packs samples one at a time into a byte buffer, as a recording line gathers
// them: each sample's high byte at once, the group's low-bits byte after its
// fourth sample. State is the low-bits accumulator and the count of samples in
// the current group (0..3).
struct PukGroupPacker {
    uint8_t lowBits = 0;
    int inGroup = 0;

    // Stores one sample at `out` and returns the bytes stored there (1, or 2 on
    // the fourth sample of a group). `out` must have room for 2 bytes.
    int Put(uint8_t high, uint8_t low2, uint8_t* out) {
        out[0] = high;
        lowBits = static_cast<uint8_t>((lowBits << 2) | (low2 & 3));
        if (++inGroup < 4) return 1;
        out[1] = lowBits;
        lowBits = 0;
        inGroup = 0;
        return 2;
    }
    void Reset() {
        lowBits = 0;
        inGroup = 0;
    }
};

// Packs `n` 10-bit samples (values above 1023 keep their low 10 bits). Full
// groups take 5 bytes; a last incomplete group gives its high bytes only.
// Returns the bytes written: PukPackedSize(n).
size_t PackPukSamples(const uint16_t* samples, size_t n, uint8_t* out);
inline size_t PukPackedSize(size_t n) { return n / 4 * 5 + n % 4; }

// Unpacks the whole groups of `nBytes` packed bytes into 10-bit samples; an
// incomplete last group is left out. Returns the samples written (nBytes / 5 × 4).
size_t UnpackPukSamples(const uint8_t* in, size_t nBytes, uint16_t* out);

// The four samples of one group as 8-bit WAV samples (their high bytes, 128 = silence).
inline void PukGroupTo8(const uint8_t* g, uint8_t* out) { std::memcpy(out, g, 4); }

// The four samples of one group as 16-bit WAV samples, little-endian:
// (value − 512) × 64, so the 10-bit range fills the 16-bit one. With value =
// high × 4 + low that is high << 8 | low << 6, less 0x8000: the low byte is the
// sample's two low bits at the top, the high byte its high byte with bit 7 flipped.
// The eight bytes are built in one 64-bit word (converters run this per group).
inline void PukGroupTo16(const uint8_t* g, uint8_t* out) {
    uint32_t high4;
    std::memcpy(&high4, g, 4);
    // High bytes 0..3 to bytes 1, 3, 5, 7.
    uint64_t x = high4;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
    x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
    x = (x << 8) ^ 0x8000800080008000ull;
    // The low-bits byte shifted by 0, 2, 4, 6 into bytes 0, 2, 4, 6, top two bits kept.
    const uint64_t low = g[4];
    const uint64_t lows = (low | (low << 18) | (low << 36) | (low << 54)) & 0x00C000C000C000C0ull;
    const uint64_t w = x | lows;
    std::memcpy(out, &w, 8);
}
