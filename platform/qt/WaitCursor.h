// The hourglass a window shows while it works: Begin and End nest, and what is
// still begun when the window goes is ended with it.
#pragma once
#include <QApplication>

class CWaitCursor {
public:
    CWaitCursor() = default;
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    ~CWaitCursor() {
        while (m_nDepth > 0) End();
    }

    void Begin() {
        if (m_nDepth++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    void End() {
        if (m_nDepth > 0 && --m_nDepth == 0) QApplication::restoreOverrideCursor();
    }

private:
    int m_nDepth = 0;
};
