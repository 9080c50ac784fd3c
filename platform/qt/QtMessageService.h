// The real message service: QMessageBox on the user-interface thread. A box
// asked for from another thread is shown there while the asking thread waits
// for the answer. A box identical to one still open (same caption and text)
// is not stacked on it: it gets its default answer at once.
#pragma once
#include <QObject>
#include <set>
#include <string>

#include "platform/MessageService.h"

class CQtMessageService : public QObject, public IMessageService {
    Q_OBJECT
public:
    explicit CQtMessageService(QObject* parent = nullptr);
    int Show(const MessageBoxRequest& request) override;

private:
    int ShowHere(const MessageBoxRequest& request);
    std::set<std::string> m_open;
};
