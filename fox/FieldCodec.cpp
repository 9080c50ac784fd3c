// Field bytes to values and back; nothing here touches a file.
#include "fox/FieldCodec.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fox/FoxDate.h"
#include "fox/Bytes.h"
#include "fox/FoxDefs.h"
#include "platform/Text.h"

namespace fox {

namespace {

// A blank field and any field holding '*' read as 0; commas become points, so "3,5" reads as 3.5,
// and leading spaces are skipped before the conversion.
double ParseNumber(const char* p, size_t n) {
    std::string s(p, n);
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return 0;
    if (s.find('*') != std::string::npos) return 0;
    for (char& c : s)
        if (c == ',') c = '.';
    return txt::Atof(std::string_view(s).substr(b));
}

// Trimmed and compared in upper case; any other text, including an empty string, is false.
bool TextIsTrue(const std::string& s) {
    std::string t = txt::MakeUpper(txt::Trim(s));
    return t == "T" || t == ".T." || t == "Y" || t == ".Y." || t == "1" || t == "TRUE";
}
}  // namespace

// Maps each storage type to the value type it decodes to: every numeric storage type gives 'N',
// and memo and unknown types give text.
char ValueType(const DbfField& f) {
    switch (f.type) {
        case 'N': case 'F': case 'I': case 'B': case 'Y': return 'N';
        case 'L': return 'L';
        case 'D': return 'D';
        case 'T': return 'T';
        default: return 'C';
    }
}

bool IsMemo(const DbfField& f) { return f.type == 'M' || f.type == 'G' || f.type == 'W'; }

std::string FormatNumber(double v, int width, int dec) {
    if (width < 1) width = 1;
    if (width > 255) width = 255;
    if (dec < 0) dec = 0;
    if (!std::isfinite(v)) return std::string(static_cast<size_t>(width), '*');
    for (int d = dec; d >= 0; --d) {
        std::string s = txt::FormatFixed(v, d);
        // A value that formats as minus zero, such as "-0.00", loses its sign and becomes "0.00".
        if (s == "-0" || s.find_first_not_of("-0.") == std::string::npos) {
            if (s[0] == '-') s.erase(0, 1);  // no "-0"
        }
        if (static_cast<int>(s.size()) <= width) return std::string(static_cast<size_t>(width) - s.size(), ' ') + s;
    }
    return std::string(static_cast<size_t>(width), '*');
}

void DecodeField(const DbfField& f, const uint8_t* rec, XVal& out) {
    // Offsets count from the start of the record, so offset 1 is the first byte after the delete
    // flag.
    const uint8_t* p = rec + f.offset;
    switch (f.type) {
        case 'N':
        case 'F':
            out = XVal::Num(ParseNumber(reinterpret_cast<const char*>(p), f.width));
            return;
        case 'I':
            out = XVal::Num(static_cast<int32_t>(Le32(p)));
            return;
        case 'B': {
            double d;
            // The raw 8 bytes of a double, in host order; a non-finite value reads as 0.
            std::memcpy(&d, p, 8);
            out = XVal::Num(std::isfinite(d) ? d : 0);
            return;
        }
        case 'Y': {
            int64_t v;
            std::memcpy(&v, p, 8);
            // A 64-bit integer in ten-thousandths: 12345 reads as 1.2345.
            out = XVal::Num(static_cast<double>(v) / 10000.0);
            return;
        }
        case 'L':
            // Only T, t, Y and y are true; a blank or any other byte is false.
            out = XVal::Bool(*p == 'T' || *p == 't' || *p == 'Y' || *p == 'y');
            return;
        case 'D': {
            int64_t jms = 0;
            std::string s(reinterpret_cast<const char*>(p), 8);
            // A blank field, one that is not eight digits, or an invalid date leaves jms at 0, the
            // empty date.
            if (s.find_first_not_of(' ') != std::string::npos) {
                bool ok = true;
                for (char c : s) ok = ok && c >= '0' && c <= '9';
                if (ok) {
                    int y = std::atoi(s.substr(0, 4).c_str()), m = std::atoi(s.substr(4, 2).c_str()),
                        d = std::atoi(s.substr(6, 2).c_str());
                    if (ValidDate(y, m, d)) jms = JulianDay(y, m, d) * kMsPerDay;
                }
            }
            out = XVal::Time('D', jms);
            return;
        }
        case 'T': {
            uint32_t day = Le32(p), ms = Le32(p + 4);
            int64_t jms = 0;
            // A day number and a millisecond count; values outside these bounds decode as 0, the
            // empty datetime.
            if (day > 0 && day < 5373484 && ms < kMsPerDay) jms = static_cast<int64_t>(day) * kMsPerDay + ms;
            out = XVal::Time('T', jms);
            return;
        }
        default:
            // The record holds only a memo's block number, which MemoBlock reads, so the decoded
            // value here is empty text.
            if (IsMemo(f)) {
                out = XVal::Str(std::string());
                return;
            }
            out = XVal::Str(std::string(reinterpret_cast<const char*>(p), f.width));
            return;
    }
}

uint32_t MemoBlock(const DbfField& f, const uint8_t* rec) {
    const uint8_t* p = rec + f.offset;
    // A 4-byte field is a binary little-endian block; a 10-byte field is the block as digits, and
    // a blank one gives 0.
    if (f.width == 4) return Le32(p);
    std::string s(reinterpret_cast<const char*>(p), f.width);
    return static_cast<uint32_t>(std::strtoul(txt::Trim(s).c_str(), nullptr, 10));
}

void SetMemoBlock(const DbfField& f, uint8_t* rec, uint32_t block) {
    uint8_t* p = rec + f.offset;
    if (f.width == 4) {
        PutLe32(p, block);
        return;
    }
    // Right-aligned digits, so block 42 in 10 bytes becomes eight spaces and "42"; block 0 is
    // written as all spaces.
    std::string s = block ? txt::Format("%*u", static_cast<int>(f.width), block) : std::string(f.width, ' ');
    std::memcpy(p, s.data(), f.width);
}

void BlankField(const DbfField& f, uint8_t* rec) {
    uint8_t* p = rec + f.offset;
    switch (f.type) {
        // Binary types and 4-byte memo pointers blank to zero bytes; all other fields blank to
        // spaces.
        case 'T': case 'I': case 'B': case 'Y':
            std::memset(p, 0, f.width);
            return;
        default:
            if (IsMemo(f) && f.width == 4)
                std::memset(p, 0, 4);
            else
                std::memset(p, ' ', f.width);
    }
}

void BlankRecord(const std::vector<DbfField>& fields, uint8_t* rec, size_t recLen) {
    // The record starts as spaces, so the delete flag reads as not deleted and any byte no field
    // covers is a space.
    std::memset(rec, ' ', recLen);
    for (const DbfField& f : fields) BlankField(f, rec);
}

bool EncodeField(const DbfField& f, const XVal& v, uint8_t* rec, int& code, std::string& why) {
    uint8_t* p = rec + f.offset;
    auto fail = [&](int c, const std::string& w) {
        code = c;
        why = w;
        return false;
    };
    // Every failure returns before any byte is written, so a failed call leaves the record
    // unchanged.
    switch (f.type) {
        case 'N':
        case 'F': {
            double n;
            // Takes a number, text parsed as a stored field would be, or a logical value as 1 or
            // 0.
            if (v.type == 'N') n = v.n;
            else if (v.type == 'C') n = ParseNumber(v.s.data(), v.s.size());
            else if (v.type == 'L') n = v.b ? 1 : 0;
            else return fail(FOXERR_TYPE, "field \"" + f.name + "\" takes a number");
            std::string s = FormatNumber(n, static_cast<int>(f.width), f.decimals);
            // FormatNumber gives asterisks only when the value does not fit even without decimals.
            if (s.find('*') != std::string::npos)
                return fail(FOXERR_OVERFLOW, txt::Format("value %g does not fit field \"%s\"", n, f.name.c_str()));
            std::memcpy(p, s.data(), f.width);
            return true;
        }
        case 'I': {
            // NAN marks a value of the wrong type; a number that is itself NaN also fails here as
            // a type error.
            double n = v.type == 'N' ? v.n : v.type == 'C' ? ParseNumber(v.s.data(), v.s.size()) : v.type == 'L' ? v.b : NAN;
            if (std::isnan(n)) return fail(FOXERR_TYPE, "field \"" + f.name + "\" takes a number");
            // Rounded before the range check: 2.5 becomes 3 and -2.5 becomes -3.
            n = std::round(n);
            if (n < -2147483648.0 || n > 2147483647.0)
                return fail(FOXERR_OVERFLOW, txt::Format("value %g does not fit field \"%s\"", n, f.name.c_str()));
            PutLe32(p, static_cast<uint32_t>(static_cast<int32_t>(n)));
            return true;
        }
        case 'B': {
            if (v.type != 'N') return fail(FOXERR_TYPE, "field \"" + f.name + "\" takes a number");
            std::memcpy(p, &v.n, 8);
            return true;
        }
        case 'Y': {
            if (v.type != 'N') return fail(FOXERR_TYPE, "field \"" + f.name + "\" takes a number");
            // Rounded to ten-thousandths: 1.23456 is stored as 12346.
            int64_t c = static_cast<int64_t>(std::llround(v.n * 10000.0));
            std::memcpy(p, &c, 8);
            return true;
        }
        case 'L': {
            bool b;
            if (v.type == 'L') b = v.b;
            else if (v.type == 'N') b = v.n != 0;
            else if (v.type == 'C') b = TextIsTrue(v.s);
            else return fail(FOXERR_TYPE, "field \"" + f.name + "\" takes a logical value");
            *p = b ? 'T' : 'F';
            return true;
        }
        case 'D':
        case 'T': {
            int64_t jms;
            if (v.type == 'D' || v.type == 'T') jms = v.jms;
            else if (v.type == 'C') {
                if (!ParseDateTime(v.s, jms)) return fail(FOXERR_TYPE, "\"" + v.s + "\" is not a date for field \"" + f.name + "\"");
            } else return fail(FOXERR_TYPE, "field \"" + f.name + "\" takes a date");
            if (f.type == 'D') {
                // A non-positive time is the empty date, written as 8 spaces.
                if (jms <= 0) {
                    std::memset(p, ' ', 8);
                } else {
                    std::string s = FormatDateKey(jms);
                    std::memcpy(p, s.data(), 8);
                }
            } else {
                // jms = 3 * kMsPerDay + 500 gives day 3 and ms 500; a non-positive time gives zero
                // for both, which DecodeField reads back as empty.
                uint32_t day = jms > 0 ? static_cast<uint32_t>(jms / kMsPerDay) : 0;
                uint32_t ms = jms > 0 ? static_cast<uint32_t>(jms % kMsPerDay) : 0;
                PutLe32(p, day);
                PutLe32(p + 4, ms);
            }
            return true;
        }
        default: {
            if (IsMemo(f)) return fail(FOXERR_FIELD, "memo field \"" + f.name + "\" written as a field");
            std::string s;
            if (v.type == 'C') s = v.s;
            else if (v.type == 'N') {
                // Whole numbers below 1e15 are written without decimals (42.0 gives "42"), others
                // with 10 significant digits; any other value type leaves the text empty, and the
                // result is then padded with spaces or cut to the width.
                if (v.n == std::floor(v.n) && std::fabs(v.n) < 1e15) s = txt::FormatFixed(v.n, 0);
                else s = txt::FormatGeneral(v.n, 10);
            } else if (v.type == 'L') s = v.b ? "T" : "F";
            else if (v.type == 'D') s = FormatDate(v.jms);
            else if (v.type == 'T') s = FormatDateTime(v.jms);
            s.resize(f.width, ' ');
            std::memcpy(p, s.data(), f.width);
            return true;
        }
    }
}

}  // namespace fox
