#include "shell/tables/FoxErrorCatcher.h"

#include <atomic>

#include "platform/MessageService.h"

namespace {
thread_local CFoxErrorCatcher* t_catcher = nullptr;
const char* const kEngineCaption = "LIBFOX";
}  // namespace

// Stands in front of the installed message service while any scope is open. It
// is never destroyed, so a worker thread that took it as the service may still
// call it after the scope has ended.
class CFoxErrorRelay : public IMessageService {
public:
    int Show(const MessageBoxRequest& request) override {
        if (t_catcher && request.caption == kEngineCaption) {
            t_catcher->m_errors.push_back(request.text);
            return DefaultAnswer(request.flags);
        }
        IMessageService* next = m_next.load();
        return next ? next->Show(request) : DefaultAnswer(request.flags);
    }
    std::atomic<IMessageService*> m_next{nullptr};
};

namespace {
CFoxErrorRelay& Relay() {
    static CFoxErrorRelay* relay = new CFoxErrorRelay;
    return *relay;
}
}  // namespace

CFoxErrorCatcher::CFoxErrorCatcher() : m_outer(t_catcher) {
    t_catcher = this;
    IMessageService* current = GetMessageService();
    if (current != &Relay()) {
        Relay().m_next = current;
        m_prevService = SetMessageService(&Relay());
        m_installed = true;
    }
}

CFoxErrorCatcher::~CFoxErrorCatcher() {
    if (m_installed) SetMessageService(m_prevService);
    t_catcher = m_outer;
    // An outer scope on this thread sees what the inner one caught as well.
    if (m_outer) m_outer->m_errors.insert(m_outer->m_errors.end(), m_errors.begin(), m_errors.end());
}

std::string CFoxErrorCatcher::FileOf(const std::string& box) {
    const std::string mark = "TABLE: ";
    const size_t start = box.find(mark);
    if (start == std::string::npos) return std::string();
    const size_t from = start + mark.size();
    const size_t end = box.find(" ALIAS: ", from);
    return box.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

std::string CFoxErrorCatcher::ReasonOf(const std::string& box) {
    std::string line = box.substr(0, box.find('\n'));
    // "ERROR n: operation: reason"
    size_t colon = line.find(": ");
    if (colon != std::string::npos) colon = line.find(": ", colon + 2);
    return colon == std::string::npos ? line : line.substr(colon + 2);
}
