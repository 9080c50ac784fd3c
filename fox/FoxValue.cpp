// Typed values of the public interface and how the grid prints them.
#include "fox/FoxValue.h"

#include <cmath>

#include "fox/FoxDate.h"
#include "platform/Text.h"

CFoxValue CFoxValue::Text(std::string utf8) {
    CFoxValue v;
    v.m_type = 'C';
    v.m_text = std::move(utf8);
    return v;
}

CFoxValue CFoxValue::Number(double value, int width, int decimals) {
    CFoxValue v;
    v.m_type = 'N';
    v.m_number = value;
    v.m_width = width;
    v.m_decimals = decimals;
    return v;
}

CFoxValue CFoxValue::Logical(bool value) {
    CFoxValue v;
    v.m_type = 'L';
    v.m_logical = value;
    return v;
}

CFoxValue CFoxValue::Date(std::time_t t) {
    // A time_t of 0 or less gives the empty date. Otherwise the remainder of a day is taken off,
    // so only the day stays.
    int64_t jms = t > 0 ? fox::JmsFromTime(t) : 0;
    return FromJms('D', jms - jms % fox::kMsPerDay);
}

CFoxValue CFoxValue::DateTime(std::time_t t) { return FromJms('T', t > 0 ? fox::JmsFromTime(t) : 0); }

CFoxValue CFoxValue::FromJms(char type, int64_t jms) {
    CFoxValue v;
    v.m_type = type == 'D' ? 'D' : 'T';
    // A negative jms is clamped to 0, the empty value. Any type letter other than 'D' becomes 'T'.
    v.m_jms = jms > 0 ? jms : 0;
    return v;
}

std::time_t CFoxValue::GetTime() const { return fox::TimeFromJms(m_jms); }

bool CFoxValue::IsEmpty() const {
    switch (m_type) {
        // Text of blanks, tabs and line breaks only counts as empty, as do the number 0, false and
        // the 'U' value.
        case 'C': return m_text.find_first_not_of(" \t\r\n") == std::string::npos;
        case 'N': return m_number == 0;
        case 'L': return !m_logical;
        case 'D':
        case 'T': return m_jms <= 0;
        default: return true;
    }
}

std::string CFoxValue::Display() const {
    switch (m_type) {
        case 'C': return m_text;
        case 'N': {
            // With a width the number is printed with its decimals and right-aligned: 12 in width
            // 5 gives "   12". Text longer than the width becomes all '*', so 1234 in width 3
            // gives "***".
            if (m_width > 0) {
                std::string s = txt::FormatFixed(m_number, m_decimals);
                if (static_cast<int>(s.size()) > m_width) return std::string(m_width, '*');
                return std::string(static_cast<size_t>(m_width) - s.size(), ' ') + s;
            }
            // Without a width, whole numbers below 1e15 print without decimals; every other value
            // prints with 15 significant digits.
            if (m_number == std::floor(m_number) && std::fabs(m_number) < 1e15) return txt::FormatFixed(m_number, 0);
            return txt::FormatGeneral(m_number, 15);
        }
        case 'L': return m_logical ? ".T." : ".F.";
        case 'D': return fox::FormatDate(m_jms);
        case 'T': return fox::FormatDateTime(m_jms);
        default: return std::string();
    }
}
