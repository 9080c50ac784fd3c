// The sockets of the TCP command server.
#include "notify/tcp/Opv739Server.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

// The protocol gets two callbacks into this object, Send and CloseClient, so every write or close
// it decides on goes through m_sockets by client number; a number that is not in the map makes
// either callback do nothing.
COpv739Server::COpv739Server(IOpv739Host& host, QObject* parent)
    : QObject(parent),
      m_protocol(host, [this](int client, const std::string& bytes) { Send(client, bytes); },
                 [this](int client) { CloseClient(client); }) {}

COpv739Server::~COpv739Server() { Shutdown(); }

// Shutdown runs first, so Listen can be called again to move to another port: the old clients and
// listening socket go before the new one is made. On failure the new server is deleted again, so
// Listening() is false, Port() is 0 and m_error holds either the port-range text or Qt's error
// string.
bool COpv739Server::Listen(int port) {
    Shutdown();
    m_error.clear();
    m_server = new QTcpServer(this);
    m_server->setMaxPendingConnections(5);
    QObject::connect(m_server, &QTcpServer::newConnection, this, [this] { OnNewConnection(); });
    // The range test comes before the cast, and the short-circuit keeps listen() from being called
    // with it: 70000 would otherwise become the 16-bit port 4464 (70000 - 65536).
    if (port < 0 || port > 65535 || !m_server->listen(QHostAddress::Any, static_cast<quint16>(port))) {
        m_error = port < 0 || port > 65535 ? "неверный номер порта" : m_server->errorString().toStdString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    return true;
}

bool COpv739Server::Listening() const { return m_server && m_server->isListening(); }

int COpv739Server::Port() const { return m_server ? m_server->serverPort() : 0; }

void COpv739Server::Shutdown() {
    // The protocol is told before the sockets are torn down, so any Send or CloseClient it issues
    // while closing still finds its socket in the map.
    m_protocol.CloseAll();
    for (auto& [id, socket] : m_sockets)
        if (socket) {
            // Disconnecting this object's connections first keeps abort() from reaching
            // OnDisconnected, which would report Closed to the protocol after CloseAll.
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        }
    m_sockets.clear();
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
}

std::string COpv739Server::PeerText(const QTcpSocket& socket) {
    const QHostAddress peer = socket.peerAddress();
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    return (isV4 ? QHostAddress(v4) : peer).toString().toStdString();
}

void COpv739Server::OnNewConnection() {
    // Several connections can queue before one newConnection is handled, so all of them are
    // drained. The m_server test stops the loop if a handler shut the server down meanwhile.
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket* socket = m_server->nextPendingConnection();
        if (!socket) return;
        // A number is spent even on a refused connection, and m_nextClient is never reset, so
        // numbers are not handed out twice across Listen calls.
        const int client = m_nextClient++;
        if (!m_protocol.Accept(client, PeerText(*socket))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_sockets[client] = socket;
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, client] { OnReadyRead(client); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, client] { OnDisconnected(client); });
        // Bytes that arrived before the readyRead connection was made are read at once, since no
        // readyRead was delivered for them.
        if (socket->bytesAvailable() > 0) OnReadyRead(client);
    }
}

void COpv739Server::OnReadyRead(int client) {
    auto it = m_sockets.find(client);
    if (it == m_sockets.end()) return;
    // QPointer turns null if the socket is destroyed while handlers run. The map test stops the
    // loop once Receive has closed this client through CloseClient.
    QPointer<QTcpSocket> socket = it->second;
    // One read at a time, as large as the client's mode allows; a handler may close the client.
    while (socket && m_sockets.count(client) && socket->bytesAvailable() > 0) {
        // ReadSize is asked on every pass, so a mode change made inside Receive already bounds the
        // next read.
        const QByteArray bytes = socket->read(static_cast<qint64>(m_protocol.ReadSize(client)));
        if (bytes.isEmpty()) break;
        m_protocol.Receive(client, bytes.constData(), static_cast<size_t>(bytes.size()));
    }
}

void COpv739Server::OnDisconnected(int client) {
    auto it = m_sockets.find(client);
    if (it == m_sockets.end()) return;
    QPointer<QTcpSocket> socket = it->second;
    // The entry is erased before Closed is called, so any Send or CloseClient the protocol issues
    // from Closed finds no socket and does nothing.
    m_sockets.erase(it);
    m_protocol.Closed(client);
    if (socket) socket->deleteLater();
}

void COpv739Server::Send(int client, const std::string& bytes) {
    auto it = m_sockets.find(client);
    if (it == m_sockets.end() || !it->second) return;
    // The protocol gives the bytes as they go on the wire.
    it->second->write(bytes.data(), static_cast<qint64>(bytes.size()));
}

void COpv739Server::CloseClient(int client) {
    auto it = m_sockets.find(client);
    if (it == m_sockets.end()) return;
    QPointer<QTcpSocket> socket = it->second;
    m_sockets.erase(it);
    if (socket) {
        // Without this, disconnectFromHost would later call OnDisconnected, and the protocol would
        // get Closed for a close it asked for itself.
        socket->disconnect(this);
        // flush pushes queued bytes, such as a last reply, to the socket before the disconnect
        // begins.
        socket->flush();
        socket->disconnectFromHost();
        socket->deleteLater();
    }
}
