// A typed value of the table engine's public interface: what a field holds or
// an expression gives. Text is UTF-8; the engine converts to and from the
// table's code page at the file boundary.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

class CFoxValue {
public:
    // Type letters: 'C' text (also memo text), 'N' number, 'L' logical,
    // 'D' date, 'T' date-time, 'U' no value.
    CFoxValue() = default;
    static CFoxValue Text(std::string utf8);
    static CFoxValue Number(double value, int width = 0, int decimals = 0);
    static CFoxValue Logical(bool value);
    // Local time; 0 (or any value <= 0) is the empty date.
    static CFoxValue Date(std::time_t localTime);
    static CFoxValue DateTime(std::time_t localTime);
    // Milliseconds from the start of Julian day 0 (0 = empty), the files' own form.
    static CFoxValue FromJms(char type, int64_t jms);

    char Type() const { return m_type; }
    const std::string& GetText() const { return m_text; }
    double GetNumber() const { return m_number; }
    bool GetLogical() const { return m_logical; }
    std::time_t GetTime() const;  // D and T as local time_t, 0 when empty
    int64_t GetJms() const { return m_jms; }
    int Width() const { return m_width; }
    int Decimals() const { return m_decimals; }

    bool IsEmpty() const;
    // The value as the grid prints it ("%V"): text as is; numbers right-aligned in
    // their field width (plain when no width); ".T."/".F."; "dd.mm.yyyy";
    // "dd.mm.yyyy hh:mm:ss" (blanks with separators when empty).
    std::string Display() const;

private:
    char m_type = 'U';
    std::string m_text;
    double m_number = 0;
    bool m_logical = false;
    int64_t m_jms = 0;
    int m_width = 0;
    int m_decimals = 0;
};
