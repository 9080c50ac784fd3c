// A file descriptor that a thread waiting in poll() can be woken by: once set it
// stays readable until Reset, so a stop or a failure request is never missed,
// whichever side gets there first.
#pragma once

class CWakeFd {
public:
    CWakeFd();
    ~CWakeFd();
    CWakeFd(const CWakeFd&) = delete;
    CWakeFd& operator=(const CWakeFd&) = delete;

    int Fd() const { return m_fd; }
    void Set();
    void Reset();
    bool IsSet() const;

private:
    int m_fd = -1;
};
