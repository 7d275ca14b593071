#pragma once
// The line protocol on plain TCP: every connection a session of its own, answered with
// "ok ..." or "err CODE words", and "= PATH CODE TEXT" lines while it watches.
#include <QObject>
#include <QTcpServer>

#include "serve/Access.h"
#include "serve/ServiceHub.h"

namespace kelvo::serve {

class ControlServer : public QObject {
    Q_OBJECT
public:
    // A connection whose unsent output grows past this is dropped: it does not read.
    static constexpr qint64 kMaxBacklog = 1 << 20;

    ControlServer(ServiceHub& hub, Gate& gate, QObject* parent = nullptr);
    bool Listen(const QHostAddress& address, quint16 port, QString& error);
    quint16 Port() const { return server_.serverPort(); }

private:
    class Connection;
    ServiceHub& hub_;
    Gate& gate_;
    QTcpServer server_;
};

} // namespace kelvo::serve
