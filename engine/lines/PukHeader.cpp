/*
 * Reads and writes recording headers and samples. Text fields go through FieldText and SetField
 * with CP1251 conversion. ReadAnyPukHeader lets PukHeaderLength choose the layout from byte 7, and
 * maps a 180-byte header into the 340-byte image with MapOldHeader. PackPukSamples and
 * UnpackPukSamples convert between 10-bit samples and 5-byte groups using PukGroupPacker and
 * PukSample.
 */
#include "engine/lines/PukHeader.h"

#include <algorithm>
#include <cstring>

#include "platform/CodePage.h"

namespace {

// The text of a field: its bytes up to the first NUL or the end of the field.
std::string FieldText(const char* field, size_t size) {
    const void* nul = std::memchr(field, 0, size);
    // Without a NUL the whole field is text: an old 20-byte site field filled completely gives 20
    // characters.
    size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : size;
    return cp::Cp1251ToUtf8(std::string_view(field, n));
}

// Stores a UTF-8 text as CP1251 bytes: at most size − 1 bytes, the rest zero.
void SetField(char* field, size_t size, const std::string& utf8) {
    std::string bytes = cp::Utf8ToCp1251(utf8);
    // size − 1 keeps room for the terminating NUL: a 100-byte field holds at most 99 bytes.
    size_t n = std::min(bytes.size(), size - 1);
    // A NUL inside the text would end it early for every reader: cut it there.
    if (const void* nul = std::memchr(bytes.data(), 0, n))
        n = static_cast<size_t>(static_cast<const char*>(nul) - bytes.data());
    // The whole field is zeroed so no bytes of an earlier, longer text remain after the new one.
    std::memset(field, 0, size);
    std::memcpy(field, bytes.data(), n);
}

// Copies an older header's text (NUL-terminated or filling its field) into a
// wider field of the image, NUL-terminated.
void CopyOldText(char* to, size_t toSize, const char* from, size_t fromSize) {
    const void* nul = std::memchr(from, 0, fromSize);
    size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - from) : fromSize;
    // An old 100-byte number without a NUL loses its last byte here; the 20-byte texts always fit.
    n = std::min(n, toSize - 1);
    std::memset(to, 0, toSize);
    std::memcpy(to, from, n);
}

}  // namespace

void PukHeader::Clear() { std::memset(this, 0, sizeof(*this)); }

PukHeader PukHeader::MakeNew() {
    PukHeader h;
    h.Clear();
    h.SetMagic();
    return h;
}

bool PukHeader::HasMagic() const { return std::memcmp(magic, kPukMagic, sizeof(magic)) == 0; }

void PukHeader::SetMagic() { std::memcpy(magic, kPukMagic, sizeof(magic)); }

std::string PukHeader::SiteName() const { return FieldText(site, sizeof(site)); }
std::string PukHeader::ChannelName() const { return FieldText(channel, sizeof(channel)); }
std::string PukHeader::Number() const { return FieldText(number, sizeof(number)); }
void PukHeader::SetSiteName(const std::string& utf8) { SetField(site, sizeof(site), utf8); }
void PukHeader::SetChannelName(const std::string& utf8) { SetField(channel, sizeof(channel), utf8); }
void PukHeader::SetNumber(const std::string& utf8) { SetField(number, sizeof(number), utf8); }

PukHeader MapOldHeader(const OldPukHeader& old) {
    PukHeader h;
    h.Clear();
    std::memcpy(h.magic, old.magic, sizeof(old.magic));
    h.magic[7] = old.layout;
    h.startTime = old.startTime;
    h.duration = old.duration;
    CopyOldText(h.site, sizeof(h.site), old.site, sizeof(old.site));
    CopyOldText(h.channel, sizeof(h.channel), old.channel, sizeof(old.channel));
    h.line = old.line;
    h.reserved217 = old.byte57;
    h.callType = old.callType;
    CopyOldText(h.number, sizeof(h.number), old.number, sizeof(old.number));
    // reserved319 starts at byte 319, so index 1 is byte 320.
    std::memcpy(&h.reserved319[1], &old.value160, sizeof(old.value160));
    h.noAutoDel = old.noAutoDel;
    h.closedMark = old.closedMark;
    return h;
}

bool WritePukHeader(std::FILE* f, const PukHeader& h) {
    return f && std::fwrite(&h, 1, sizeof(h), f) == sizeof(h);
}

bool ReadPukHeader(std::FILE* f, PukHeader& h) {
    h.Clear();
    return f && std::fread(&h, 1, sizeof(h), f) == sizeof(h);
}

size_t PukHeaderLength(const void* firstBytes, size_t n) {
    // With fewer than 8 bytes, byte 7 is unknown, and the older layout is assumed.
    if (n < 8) return kOldPukHeaderSize;
    return static_cast<const char*>(firstBytes)[7] == kPukLayoutCurrent ? kPukHeaderSize : kOldPukHeaderSize;
}

size_t ReadAnyPukHeader(std::FILE* f, PukHeader& h) {
    h.Clear();
    if (!f) return 0;
    unsigned char buf[kPukHeaderSize] = {};
    // buf starts zeroed, so bytes a short file does not supply stay zero in the header copied from
    // it.
    size_t got = std::fread(buf, 1, sizeof(buf), f);
    if (got < 8) return 0;
    size_t len = PukHeaderLength(buf, got);
    if (len == kPukHeaderSize) {
        std::memcpy(&h, buf, sizeof(h));
    } else {
        OldPukHeader old;
        // Only the first 180 bytes are used; the rest of buf is sample data of the older file.
        std::memcpy(&old, buf, sizeof(old));
        h = MapOldHeader(old);
    }
    return len;
}

size_t ReadAnyPukHeader(const std::string& path, PukHeader& h) {
    h.Clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    size_t len = ReadAnyPukHeader(f, h);
    std::fclose(f);
    return len;
}

uint32_t PukSampleCount(int64_t fileLength, size_t headerLength) {
    if (fileLength <= static_cast<int64_t>(headerLength)) return 0;
    // A 353-byte file after 340 header bytes: 13 bytes, 2 whole groups, 8 samples; the 3 trailing
    // bytes are not counted.
    int64_t groups = (fileLength - static_cast<int64_t>(headerLength)) / static_cast<int64_t>(kPukGroupBytes);
    int64_t samples = groups * static_cast<int64_t>(kPukGroupSamples);
    // A WAV header counts in 32 bits; a recording never comes near (100 hours is 4.3e9 samples).
    return samples > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(samples);
}

size_t PackPukSamples(const uint16_t* samples, size_t n, uint8_t* out) {
    // A fresh packer, so groups start at samples[0] regardless of any line's packer state.
    PukGroupPacker packer;
    size_t pos = 0;
    for (size_t i = 0; i < n; ++i) {
        // Masked to 10 bits, then split: 515 (0x203) gives high 128 and low 3.
        uint16_t v = samples[i] & 0x3FF;
        // Put advances 1 or 2 bytes: for n = 6 that is 1+1+1+2+1+1 = 7 bytes, PukPackedSize(6).
        pos += static_cast<size_t>(packer.Put(static_cast<uint8_t>(v >> 2), static_cast<uint8_t>(v & 3), out + pos));
    }
    return pos;
}

size_t UnpackPukSamples(const uint8_t* in, size_t nBytes, uint16_t* out) {
    size_t groups = nBytes / kPukGroupBytes;
    for (size_t g = 0; g < groups; ++g) {
        const uint8_t* p = in + g * kPukGroupBytes;
        // k = 0 shifts by 6 to take bits 7-6 and k = 3 by 0 to take bits 1-0; PukSample keeps only
        // the two lowest bits.
        for (int k = 0; k < 4; ++k) out[g * 4 + k] = PukSample(p[k], static_cast<uint8_t>(p[4] >> (6 - 2 * k)));
    }
    return groups * kPukGroupSamples;
}
