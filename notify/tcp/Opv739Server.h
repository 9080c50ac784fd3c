// COpv739Server: the sockets of the automatic notification's TCP command
// server (QTcpServer/QTcpSocket on the user-interface thread). It only
// accepts, reads, writes and closes; every decision is COpv739Protocol's.
#pragma once
#include <QObject>
#include <QPointer>
#include <map>
#include <memory>
#include <string>

#include "notify/tcp/Opv739Protocol.h"

class QTcpServer;
class QTcpSocket;

class COpv739Server : public QObject {
public:
    explicit COpv739Server(IOpv739Host& host, QObject* parent = nullptr);
    ~COpv739Server() override;

    // Listens on `port` of every local address; false (with ListenError()) when it cannot.
    bool Listen(int port);
    bool Listening() const;
    int Port() const;
    const std::string& ListenError() const { return m_error; }
    // Closes the listening socket and every client.
    void Shutdown();

    COpv739Protocol& Protocol() { return m_protocol; }

    // The peer address as the allow-list names it (an IPv4 address mapped into IPv6 as plain IPv4).
    static std::string PeerText(const QTcpSocket& socket);

private:
    void OnNewConnection();
    void OnReadyRead(int client);
    void OnDisconnected(int client);
    void Send(int client, const std::string& bytes);
    void CloseClient(int client);

    QTcpServer* m_server = nullptr;
    COpv739Protocol m_protocol;
    std::map<int, QPointer<QTcpSocket>> m_sockets;
    int m_nextClient = 1;
    std::string m_error;
};
