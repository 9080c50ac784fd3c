// CFoxErrorCatcher: while an object lives, the table engine's error boxes
// ("LIBFOX") asked for on this thread are not shown but kept, so the caller can
// report them its own way (once, naming the file, without a modal box that
// would stop the registration window's timer). Boxes of other threads and other
// boxes of this thread go on to the message service as before. Scopes nest.
#pragma once
#include <string>
#include <vector>

class IMessageService;

class CFoxErrorCatcher {
public:
    CFoxErrorCatcher();
    ~CFoxErrorCatcher();
    CFoxErrorCatcher(const CFoxErrorCatcher&) = delete;
    CFoxErrorCatcher& operator=(const CFoxErrorCatcher&) = delete;

    // The texts of the boxes caught so far, oldest first.
    const std::vector<std::string>& Errors() const { return m_errors; }
    bool Any() const { return !m_errors.empty(); }
    // Forgets what was caught.
    void Clear() { m_errors.clear(); }

    // The parts of an engine box: the file it names (empty when none) and the
    // reason, its first line without the "ERROR n: operation: " prefix.
    static std::string FileOf(const std::string& box);
    static std::string ReasonOf(const std::string& box);

private:
    friend class CFoxErrorRelay;
    std::vector<std::string> m_errors;
    CFoxErrorCatcher* m_outer;
    IMessageService* m_prevService = nullptr;
    bool m_installed = false;
};
