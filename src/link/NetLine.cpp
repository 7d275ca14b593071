#include "link/NetLine.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>
#include <vector>

#include "link/KeepAlive.h"
#include "link/TelnetCodec.h"

namespace kelvo {

namespace {

const QLatin1String kTcp("tcp://");
const QLatin1String kRfc2217("rfc2217://");

// Windows port paths carry this prefix; a network name given through them does too.
QString WithoutDevicePrefix(const QString& name)
{
    return name.startsWith(QLatin1String("\\\\.\\")) ? name.mid(4) : name;
}

class NetLine final : public SerialLine {
public:
    explicit NetLine(NetTiming timing) : timing_(timing) {}

    bool Open(const QString& portName, QString& error) override
    {
        if (!ParseNetAddress(portName, address_, error))
            return false;
        socket_ = std::make_unique<QTcpSocket>();
        // Frames are small and each waits for its reply: nothing may sit in a send buffer.
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket_->connectToHost(address_.host, address_.port);
        if (!socket_->waitForConnected(timing_.connectMs)) {
            switch (socket_->error()) {
            case QAbstractSocket::ConnectionRefusedError: outcome_ = LinkOutcome::NoListener; break;
            case QAbstractSocket::HostNotFoundError:
            case QAbstractSocket::NetworkError:
            case QAbstractSocket::SocketTimeoutError: outcome_ = LinkOutcome::Unreachable; break;
            default: outcome_ = LinkOutcome::Failed; break;
            }
            error = socket_->error() == QAbstractSocket::SocketTimeoutError
                        ? QStringLiteral("no connection within %1 s").arg(timing_.connectMs / 1000.0)
                        : socket_->errorString();
            socket_->abort();
            socket_.reset();
            return false;
        }
        // An unplugged server is noticed even while the line is quiet.
        socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        TuneKeepAlive(socket_->socketDescriptor());
        if (address_.mode == NetAddress::Mode::Rfc2217)
            Send(telnet_.Greeting());
        return true;
    }

    LinkOutcome OpenOutcome() const override { return outcome_; }

    std::vector<Failure> Configure(int baud, const LineSettings& line, int bufferSize) override
    {
        (void)bufferSize; // the system's socket buffers hold far more than one reply
        std::vector<Failure> failed;
        if (address_.mode != NetAddress::Mode::Rfc2217)
            return failed; // a raw server's line is set on the server itself
        QDeadlineTimer deadline(timing_.negotiateMs);
        while (!telnet_.ComPortAgreed() && !telnet_.ComPortRefused() && !Gone() && !deadline.hasExpired())
            Pull(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        if (!telnet_.ComPortAgreed()) {
            failed.push_back({"SetCommState()", telnet_.ComPortRefused()
                                                     ? QStringLiteral("the device server refused COM-port control (RFC 2217)")
                                                     : QStringLiteral("the device server did not agree to COM-port control (RFC 2217)")});
            return failed;
        }
        const auto dataBits = static_cast<std::uint8_t>(line.dataBits);
        Send(telnet::LineSettingsCommands(static_cast<std::uint32_t>(baud), dataBits));
        const std::vector<std::uint8_t> wanted[] = {
            {static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
             static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)},
            {dataBits},
            {telnet::ParityNone},
            {telnet::StopOne}};
        auto allConfirmed = [&] {
            for (std::uint8_t c = telnet::SetBaudRate; c <= telnet::SetStopSize; ++c)
                if (!telnet_.Confirmed(c))
                    return false;
            return true;
        };
        while (!allConfirmed() && !Gone() && !deadline.hasExpired())
            Pull(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        // The processor's line is always 8N1; a server answering other settings has not
        // set what the link needs.
        const bool ok = line.parity == QSerialPort::NoParity && line.stopBits == QSerialPort::OneStop;
        bool confirmed = ok;
        for (std::uint8_t c = telnet::SetBaudRate; c <= telnet::SetStopSize; ++c)
            confirmed = confirmed && telnet_.Confirmed(c) && *telnet_.Confirmed(c) == wanted[c - 1];
        if (!confirmed)
            failed.push_back({"SetCommState()",
                              QStringLiteral("the device server did not confirm %1 baud, 8 data bits, no parity, one stop bit")
                                  .arg(baud)});
        return failed;
    }

    std::size_t Waiting() override
    {
        if (data_.empty())
            Pull(0);
        return data_.size();
    }

    void WaitReadable(int ms) override
    {
        if (data_.empty())
            Pull(ms);
    }

    std::int64_t Read(std::uint8_t* out, std::size_t max) override
    {
        if (!socket_)
            return -1;
        if (data_.empty() && Gone())
            return -1;
        const std::size_t n = std::min(max, data_.size());
        std::copy_n(data_.begin(), n, out);
        data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(n));
        return static_cast<std::int64_t>(n);
    }

    WriteResult Write(const std::uint8_t* bytes, std::size_t n, int timeoutMs) override
    {
        if (Gone())
            return WriteResult::Failed;
        const std::vector<std::uint8_t> out = address_.mode == NetAddress::Mode::Rfc2217
                                                  ? telnet::Escape(bytes, n)
                                                  : std::vector<std::uint8_t>(bytes, bytes + n);
        const qint64 w = socket_->write(reinterpret_cast<const char*>(out.data()), static_cast<qint64>(out.size()));
        if (w != static_cast<qint64>(out.size()))
            return WriteResult::Failed;
        QDeadlineTimer deadline(timeoutMs);
        while (socket_->bytesToWrite() > 0) {
            if (!socket_->waitForBytesWritten(static_cast<int>(std::max<qint64>(0, deadline.remainingTime())))) {
                if (Gone())
                    return WriteResult::Failed;
                if (deadline.hasExpired())
                    return WriteResult::TimedOut;
            }
        }
        return WriteResult::Ok;
    }

    // What has arrived is taken in (the Telnet state must see it) and dropped.
    void ClearInput() override
    {
        Pull(0);
        data_.clear();
    }

    void ClearError() override {}

    bool Gone() override { return !socket_ || socket_->state() != QAbstractSocket::ConnectedState; }

    QString ErrorText() override
    {
        if (!socket_)
            return QString();
        if (!Gone())
            return socket_->errorString();
        if (socket_->error() == QAbstractSocket::RemoteHostClosedError)
            return QStringLiteral("connection closed by the device server");
        return QStringLiteral("connection closed: %1").arg(socket_->errorString());
    }

    void Close() override
    {
        if (socket_) {
            socket_->abort();
            socket_.reset();
        }
    }

private:
    // Takes in what the socket holds, waiting up to ms for something to arrive.
    void Pull(int ms)
    {
        if (!socket_)
            return;
        if (socket_->bytesAvailable() == 0 && socket_->state() == QAbstractSocket::ConnectedState)
            socket_->waitForReadyRead(ms);
        const QByteArray in = socket_->readAll();
        if (in.isEmpty())
            return;
        const auto* p = reinterpret_cast<const std::uint8_t*>(in.constData());
        if (address_.mode == NetAddress::Mode::Raw) {
            data_.insert(data_.end(), p, p + in.size());
            return;
        }
        std::vector<std::uint8_t> reply;
        telnet_.Feed(p, static_cast<std::size_t>(in.size()), data_, reply);
        if (!reply.empty())
            Send(reply);
    }

    void Send(const std::vector<std::uint8_t>& bytes)
    {
        if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState)
            return;
        socket_->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        socket_->flush();
    }

    const NetTiming timing_;
    LinkOutcome outcome_ = LinkOutcome::Untried;
    NetAddress address_;
    std::unique_ptr<QTcpSocket> socket_;
    telnet::Session telnet_;
    std::vector<std::uint8_t> data_; // received serial bytes not read yet
};

} // namespace

bool IsNetworkPort(const QString& portName)
{
    const QString name = WithoutDevicePrefix(portName);
    return name.startsWith(kTcp, Qt::CaseInsensitive) || name.startsWith(kRfc2217, Qt::CaseInsensitive);
}

bool ParseNetAddress(const QString& portName, NetAddress& out, QString& error)
{
    const QString name = WithoutDevicePrefix(portName);
    const auto bad = [&](const QString& why) {
        error = QStringLiteral("'%1' is no network port: %2 (tcp://HOST:PORT or rfc2217://HOST:PORT)").arg(portName, why);
        return false;
    };
    NetAddress a;
    QString rest;
    if (name.startsWith(kTcp, Qt::CaseInsensitive)) {
        a.mode = NetAddress::Mode::Raw;
        rest = name.mid(kTcp.size());
    } else if (name.startsWith(kRfc2217, Qt::CaseInsensitive)) {
        a.mode = NetAddress::Mode::Rfc2217;
        rest = name.mid(kRfc2217.size());
    } else {
        return bad(QStringLiteral("unknown scheme"));
    }
    QString host;
    QString portText;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return bad(QStringLiteral("an IPv6 address needs its closing bracket"));
        host = rest.mid(1, close - 1);
        if (rest.mid(close + 1, 1) != QLatin1String(":"))
            return bad(QStringLiteral("no port number"));
        portText = rest.mid(close + 2);
        QHostAddress v6;
        if (!v6.setAddress(host) || v6.protocol() != QAbstractSocket::IPv6Protocol)
            return bad(QStringLiteral("'%1' is no IPv6 address").arg(host));
    } else {
        const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
        if (colon < 0)
            return bad(QStringLiteral("no port number"));
        host = rest.left(colon);
        portText = rest.mid(colon + 1);
        if (host.contains(QLatin1Char(':')))
            return bad(QStringLiteral("an IPv6 address goes in brackets"));
        if (host.isEmpty())
            return bad(QStringLiteral("no host"));
        // A host name or an IPv4 address; nothing that would make it a URL with a path,
        // a user or a query.
        for (QChar c : host)
            if (!(c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_')))
                return bad(QStringLiteral("'%1' is no host name").arg(host));
    }
    int port = 0;
    bool numeric = !portText.isEmpty() && portText.size() <= 5;
    for (QChar c : portText)
        numeric = numeric && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (numeric)
        port = portText.toInt();
    if (!numeric || port < 1 || port > 65535)
        return bad(QStringLiteral("'%1' is no port number 1..65535").arg(portText));
    a.host = host;
    a.port = static_cast<std::uint16_t>(port);
    out = a;
    return true;
}

std::unique_ptr<SerialLine> MakeNetLine(NetTiming timing) { return std::make_unique<NetLine>(timing); }

std::unique_ptr<SerialLine> MakeSerialLineFor(const QString& portName)
{
    return IsNetworkPort(portName) ? MakeNetLine() : MakeQtSerialLine();
}

} // namespace kelvo
