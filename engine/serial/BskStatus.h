// The contact unit's status as the automatic-notification view sees it: the
// current status text and a changed flag, written by the contact-unit thread and
// read and cleared by the view on the user-interface thread. The text is handed
// over whole under a lock. (The application object keeps one of these in place
// of its members m_strBskStatus and m_bBskStatusChanged.)
#pragma once
#include <mutex>
#include <string>

class CBskStatus {
public:
    // A new status text; sets the changed flag.
    void Set(const std::string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_strBskStatus = text;
        m_bBskStatusChanged = true;
    }
    std::string Text() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_strBskStatus;
    }
    bool Changed() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bBskStatusChanged;
    }
    void ClearChanged() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bBskStatusChanged = false;
    }
    // When the text changed since the last take: clears the flag, gives the text
    // and returns true, all in one step.
    bool TakeChanged(std::string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_bBskStatusChanged) return false;
        m_bBskStatusChanged = false;
        text = m_strBskStatus;
        return true;
    }

private:
    mutable std::mutex m_mutex;
    std::string m_strBskStatus;
    bool m_bBskStatusChanged = false;
};
