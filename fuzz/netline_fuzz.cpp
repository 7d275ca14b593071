// The network line's receive side over a real loopback connection: whatever a raw server
// sends, the line hands over exactly those bytes while they stay within what an exchange can
// need, and past that gives up on the peer, having handed over no more than the bound.
//
// Input: the first byte says how many times (1..4) the rest is sent; the rest is the stream.
#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "FuzzCheck.h"
#include "link/NetLine.h"
#include "model/Frames.h"

using namespace kelvo;
using kelvo::fuzz::Check;

namespace {

constexpr std::size_t kBound = 16 * kFrameArea; // the line's own, restated: what is tested

QTcpServer& Server()
{
    static QTcpServer* server = [] {
        auto* s = new QTcpServer;
        Check(s->listen(QHostAddress::LocalHost, 0), "a loopback listener");
        return s;
    }();
    return *server;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int times = 1 + data[0] % 4;
    QByteArray sent;
    for (int i = 0; i < times; ++i)
        sent.append(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    std::unique_ptr<SerialLine> line = MakeNetLine();
    QString error;
    Check(line->Open(QStringLiteral("tcp://127.0.0.1:%1").arg(Server().serverPort()), error), "the line connects");
    Check(Server().waitForNewConnection(5000), "the server sees it");
    std::unique_ptr<QTcpSocket> peer(Server().nextPendingConnection());
    peer->write(sent);
    while (peer->bytesToWrite() > 0 && peer->waitForBytesWritten(5000)) {
    }
    peer->disconnectFromHost();

    std::vector<std::uint8_t> got;
    std::uint8_t buf[4096];
    for (int idle = 0; idle < 200;) {
        if (line->Waiting() == 0) {
            if (line->Gone())
                break;
            line->WaitReadable(10);
            ++idle;
            continue;
        }
        const std::int64_t n = line->Read(buf, sizeof buf);
        if (n < 0)
            break;
        got.insert(got.end(), buf, buf + n);
    }
    const auto* s = reinterpret_cast<const std::uint8_t*>(sent.constData());
    if (static_cast<std::size_t>(sent.size()) <= kBound) {
        Check(line->PeerFault() == LinkFault::None, "a stream within the bound is no fault");
        Check(got == std::vector<std::uint8_t>(s, s + sent.size()), "and comes through whole");
    } else {
        Check(line->PeerFault() == LinkFault::Overrun, "a stream past the bound is the peer's fault");
        Check(got.size() <= kBound && std::equal(got.begin(), got.end(), s), "no more than the bound, as sent");
    }
    line->Close();
    return 0;
}
