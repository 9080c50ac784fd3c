// Field access by the programs: UTF-8 in and out, dates as local time_t.
#include "fox/FoxRecord.h"

#include <algorithm>
#include <cmath>

#include "fox/FieldCodec.h"
#include "fox/FoxDate.h"
#include "fox/FoxField.h"
#include "fox/FoxTable.h"
#include "fox/TableCore.h"
#include "platform/Text.h"

namespace {
// Returns the core only when the table is open or opens now. EnsureOpen has already reported a
// failed open, so callers just return. The earlier failure is cleared so that a later Report shows
// this call's own failure.
fox::CTableCore* Ready(CFoxTable* t, const char* op) {
    if (!t || !t->EnsureOpen(op)) return nullptr;
    t->Core()->ClearFailure();
    return t->Core();
}
}  // namespace

// An unopened table or an unbound field (0) gives the default value of type 'U'. A failed read is
// reported, but whatever GetField left in `v` is still returned.
CFoxValue CFoxRecord::GetValue() const {
    fox::CTableCore* c = Ready(m_table, "GetValue");
    if (!c || FieldNo() <= 0) return CFoxValue();
    CFoxValue v;
    if (!c->GetField(FieldNo(), v)) c->Report("GetValue");
    return v;
}

std::string CFoxRecord::GetString() const {
    char type = Type();
    // N and F fields skip the typed value so the text stays as stored. Only trailing blanks are
    // cut, and when the table does not open the result is "".
    if (type == 'N' || type == 'F') {
        // Numbers come as they stand in the record: right-aligned, blank when never set.
        fox::CTableCore* c = Ready(m_table, "GetString");
        std::string text;
        if (c && !c->GetFieldText(FieldNo(), text)) c->Report("GetString");
        return txt::TrimRight(text);
    }
    // Every other type goes through the typed value. An empty date gives "" rather than Display's
    // blanks with separators, and a 'U' value (unbound field or failed open) also gives "".
    CFoxValue v = GetValue();
    switch (v.Type()) {
        case 'C': return v.GetText();
        case 'N': return txt::TrimRight(v.Display());
        case 'L': return v.GetLogical() ? "T" : "F";
        case 'D':
        case 'T': return v.IsEmpty() ? std::string() : v.Display();
        default: return std::string();
    }
}

long CFoxRecord::GetLng() const {
    CFoxValue v = GetValue();
    switch (v.Type()) {
        case 'N': {
            // Numbers are cut toward zero and then clamped to the 32-bit range: -7.9 gives -7, and
            // 3e9 gives 2147483647.
            double d = std::trunc(v.GetNumber());
            if (d > 2147483647.0 || d < -2147483648.0) return d > 0 ? 2147483647L : -2147483647L - 1;
            return static_cast<long>(d);
        }
        // Text is parsed with txt::Atoi. Dates come back as local time_t, which is 0 when the date
        // is empty.
        case 'C': return txt::Atoi(v.GetText());
        case 'L': return v.GetLogical() ? 1 : 0;
        case 'D':
        case 'T': return static_cast<long>(v.GetTime());
        default: return 0;
    }
}

double CFoxRecord::GetDouble() const {
    CFoxValue v = GetValue();
    switch (v.Type()) {
        case 'N': return v.GetNumber();
        case 'C': return txt::Atof(v.GetText());
        case 'L': return v.GetLogical() ? 1 : 0;
        case 'D':
        case 'T': return static_cast<double>(v.GetTime());
        default: return 0;
    }
}

CFoxRecord& CFoxRecord::operator=(const std::string& text) {
    fox::CTableCore* c = Ready(m_table, "Replace");
    // SetFieldText converts the UTF-8 text and fits it to the field. On failure the call is
    // reported and the field keeps its value.
    if (!c || FieldNo() <= 0) return *this;
    if (!c->SetFieldText(FieldNo(), text)) c->Report("Replace");
    return *this;
}

CFoxRecord& CFoxRecord::SetNumber(double v, bool whole) {
    fox::CTableCore* c = Ready(m_table, "Replace");
    if (!c || FieldNo() <= 0) return *this;
    const fox::DbfField* f = c->FieldInfo(FieldNo());
    fox::XVal x;
    // The field's value type decides whether `v` is a time_t or a number.
    switch (fox::ValueType(*f)) {
        case 'D':
        case 'T': {
            // A local time_t; -1 (or 0) leaves the date empty.
            int64_t jms = v > 0 ? fox::JmsFromTime(static_cast<std::time_t>(v)) : 0;
            // A D field drops the time of day: jms is rounded down to a multiple of kMsPerDay, so
            // a time in the afternoon stores the start of that day. A T field keeps the
            // milliseconds.
            if (f->type == 'D') jms -= jms % fox::kMsPerDay;
            x = fox::XVal::Time(f->type == 'D' ? 'D' : 'T', jms);
            break;
        }
        default:
            // The integer and bool assignments pass whole = true, so they are truncated. A double
            // keeps its fraction, and the field's own decimals then apply.
            x = fox::XVal::Num(whole ? std::trunc(v) : v);
            break;
    }
    if (!c->SetField(FieldNo(), x)) c->Report("Replace");
    return *this;
}

CFoxRecord& CFoxRecord::operator=(const CFoxValue& v) {
    fox::CTableCore* c = Ready(m_table, "Replace");
    if (!c || FieldNo() <= 0) return *this;
    fox::XVal x;
    switch (v.Type()) {
        // Text is converted from UTF-8 to the table's code page here. A 'U' value writes an empty
        // string.
        case 'C': x = fox::XVal::Str(cp::FromUtf8(c->Page(), v.GetText())); break;
        case 'N': x = fox::XVal::Num(v.GetNumber()); break;
        case 'L': x = fox::XVal::Bool(v.GetLogical()); break;
        case 'D':
        // The value's jms is written as it is, with no rounding to the day here.
        case 'T': x = fox::XVal::Time(v.Type(), v.GetJms()); break;
        default: x = fox::XVal::Str(std::string()); break;
    }
    if (!c->SetField(FieldNo(), x)) c->Report("Replace");
    return *this;
}

CFoxRecord& CFoxRecord::operator=(const CFoxRecord& other) {
    // The other field may belong to another table. Its value is read first and then written
    // through operator=(CFoxValue), so that path's type rules apply.
    if (this == &other) return *this;
    CFoxValue v = other.GetValue();
    return *this = v;
}

int CFoxRecord::FieldNo() const { return m_field; }

std::string CFoxRecord::Name() const {
    // Unlike Type, Width and Decimals, Name does not open the table; it gives "" while the table
    // is closed.
    if (!m_table || !m_table->IsOpen()) return std::string();
    const fox::DbfField* f = m_table->Core()->FieldInfo(m_field);
    return f ? f->name : std::string();
}

char CFoxRecord::Type() const {
    if (!m_table || !m_table->EnsureOpen("Type")) return 0;
    const fox::DbfField* f = m_table->Core()->FieldInfo(m_field);
    return f ? f->type : 0;
}

bool CFoxRecord::Holds(long long v) const {
    // Answers true whenever it cannot tell: no table, a failed open, an unbound field or an
    // unknown field number.
    if (!m_table || !m_table->EnsureOpen("Holds") || m_field <= 0) return true;
    const fox::DbfField* f = m_table->Core()->FieldInfo(m_field);
    if (!f) return true;
    switch (f->type) {
        case 'N':
        case 'F':
            // A '*' in the formatted text means the value does not fit the width and decimals.
            return fox::FormatNumber(static_cast<double>(v), static_cast<int>(f->width), f->decimals).find('*') ==
                   std::string::npos;
        case 'I': return v >= -2147483648LL && v <= 2147483647LL;
        default: return true;
    }
}

int CFoxRecord::Width() const {
    if (!m_table || !m_table->EnsureOpen("Width")) return 0;
    const fox::DbfField* f = m_table->Core()->FieldInfo(m_field);
    return f ? static_cast<int>(f->width) : 0;
}

int CFoxRecord::Decimals() const {
    if (!m_table || !m_table->EnsureOpen("Decimals")) return 0;
    const fox::DbfField* f = m_table->Core()->FieldInfo(m_field);
    return f ? f->decimals : 0;
}

// ------------------------------------------------------------------ CFoxField

CFoxField::CFoxField(CFoxTable* table, const char* name) : CFoxRecord(table, 0), m_name(name ? name : "") {
    // The field starts unbound (0) and registers with the table, which is how the table can reach
    // every CFoxField member.
    if (m_table) m_table->m_fields.push_back(this);
}

CFoxField::~CFoxField() {
    // Unregisters so that the table never keeps a dangling pointer. A field the table's destructor
    // has already detached has m_table null and skips this.
    if (m_table) {
        auto& v = m_table->m_fields;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
}
