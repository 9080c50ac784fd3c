// Process-wide settings (set at start-up) and the plain helper functions.
#include "fox/FoxWorkplace.h"

#include <mutex>

#include "fox/Dbf.h"
#include "fox/FoxDate.h"
#include "fox/FoxFunctions.h"
#include "fox/FoxString.h"
#include "fox/FoxTable.h"
#include "fox/TableCore.h"
#include "platform/Text.h"

namespace {
// One mutex guards the four settings below, and every getter and setter takes it, so a reader
// never sees the folder string half assigned.
std::mutex g_mutex;
CodePage g_codePage = CodePage::Cp1251;
fox::Collation g_collation = fox::Collation::Machine;
std::string g_folder;
// Milliseconds; FoxSetLockTimeout keeps it at zero or above.
int g_lockTimeout = 5000;
}  // namespace

namespace fox {
CodePage DefaultCodePage() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_codePage;
}
Collation DefaultCollation() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_collation;
}
int LockTimeoutMs() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_lockTimeout;
}
std::string DefaultFolder() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_folder;
}
}  // namespace fox

CFoxWorkplace::CFoxWorkplace(int codePage) : m_codePage(codePage) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Only 1 selects CP866; 6 and every other value select CP1251. m_codePage keeps the number as
    // given, while tables read the process-wide default set here.
    g_codePage = codePage == 1 ? CodePage::Cp866 : CodePage::Cp1251;
}

void FoxSetDefault(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_folder = folder;
}

std::string FoxGetDefault() { return fox::DefaultFolder(); }

bool FoxSetCollate(const std::string& name) {
    // The name is trimmed and upper-cased first, so " russian " is accepted; an unknown name
    // returns false and leaves the collation as it was.
    std::string n = txt::MakeUpper(txt::Trim(name));
    std::lock_guard<std::mutex> lock(g_mutex);
    if (n == "MACHINE") g_collation = fox::Collation::Machine;
    else if (n == "RUSSIAN") g_collation = fox::Collation::Russian;
    else return false;
    return true;
}

// Any collation other than Russian reports as MACHINE.
std::string FoxGetCollate() { return fox::DefaultCollation() == fox::Collation::Russian ? "RUSSIAN" : "MACHINE"; }

void FoxSetLockTimeout(int ms) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // A negative timeout is stored as 0.
    g_lockTimeout = ms < 0 ? 0 : ms;
}

int FoxGetLockTimeout() { return fox::LockTimeoutMs(); }

// ------------------------------------------------------------------ functions

namespace {
// Finds the table behind `locate` and opens it if needed. It returns null when there is no locate,
// no table, or the open fails, and the field helpers below turn that into 0, an empty name or type
// 0.
fox::CTableCore* OpenCore(CFoxLocate* locate) {
    CFoxTable* t = locate ? locate->GetTable() : nullptr;
    if (!t) return nullptr;
    if (!t->IsOpen() && !t->Open()) return nullptr;
    return t->Core();
}
}  // namespace

int FoxFldCount(CFoxLocate* locate) {
    fox::CTableCore* c = OpenCore(locate);
    return c ? c->FieldCount() : 0;
}

std::string FoxField(CFoxLocate* locate, int fieldNo) {
    fox::CTableCore* c = OpenCore(locate);
    // Both the core and the field info are checked, so a missing table or field gives the empty
    // result.
    const fox::DbfField* f = c ? c->FieldInfo(fieldNo) : nullptr;
    return f ? f->name : std::string();
}

int FoxFldWidth(CFoxLocate* locate, int fieldNo) {
    fox::CTableCore* c = OpenCore(locate);
    const fox::DbfField* f = c ? c->FieldInfo(fieldNo) : nullptr;
    return f ? static_cast<int>(f->width) : 0;
}

char FoxFldType(CFoxLocate* locate, int fieldNo) {
    fox::CTableCore* c = OpenCore(locate);
    const fox::DbfField* f = c ? c->FieldInfo(fieldNo) : nullptr;
    return f ? f->type : 0;
}

CFoxValue FoxGetVariant(CFoxLocate* locate, int fieldNo) {
    // Unlike the helpers above, this reads through the table's Field without OpenCore; with no
    // table it gives an empty CFoxValue.
    CFoxTable* t = locate ? locate->GetTable() : nullptr;
    if (!t) return CFoxValue();
    return t->Field(fieldNo).GetValue();
}

// 256 entries, looked up by a byte's unsigned value in FoxStrTranslate.
const unsigned char FoxCp866Table[256] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F,
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
    0xA8, 0xB8, 0xAA, 0xBA, 0xAF, 0xBF, 0xA1, 0xA2, 0xB0, 0x3F, 0xB7, 0x3F, 0xB9, 0xA4, 0x3F, 0xA0,};

// Replaces every byte with table[byte] and keeps the length; a null table returns the input
// unchanged. The cast to unsigned char keeps bytes of 0x80 and above from indexing with a negative
// value.
std::string FoxStrTranslate(const std::string& bytes, const unsigned char* table) {
    if (!table) return bytes;
    std::string out(bytes);
    for (char& c : out) c = static_cast<char>(table[static_cast<unsigned char>(c)]);
    return out;
}

std::string FoxAllTrim(const std::string& text) { return txt::Trim(text); }

std::time_t FoxStrToTime(const std::string& text) {
    int64_t jms = 0;
    // A text that does not parse gives -1; a parsed value at or below zero in the Jms count gives
    // 0, never a negative time.
    if (!fox::ParseDateTime(text, jms)) return -1;
    return jms <= 0 ? 0 : fox::TimeFromJms(jms);
}

uint64_t FoxRecordsRead() { return fox::RecordsReadCounter(); }
void FoxResetRecordsRead() { fox::ResetRecordsReadCounter(); }

CFoxString& CFoxString::Format(const std::string& picture, const CFoxValue& value) {
    // An empty picture acts as "%V", so the result is just the value's display text.
    std::string pic = picture.empty() ? std::string("%V") : picture;
    std::string out;
    for (size_t i = 0; i < pic.size(); ++i) {
        // Only %V, %v and %% are directives; any other % and a trailing % are copied as written.
        // "Total %V%%" with a value displaying 12 gives "Total 12%".
        if (pic[i] == '%' && i + 1 < pic.size()) {
            if (pic[i + 1] == 'V' || pic[i + 1] == 'v') {
                out += value.Display();
                ++i;
                continue;
            }
            if (pic[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += pic[i];
    }
    // The string's own contents are replaced, and returning *this lets calls chain.
    assign(out);
    return *this;
}
