// The serial line the COM worker drives on a real port: QSerialPort, and the small helpers
// of port names and line settings.
#include "link/SerialPort.h"

#include <QDeadlineTimer>
#include <QSerialPort>

#include <algorithm>
#include <cctype>
#include <chrono>

#include "link/PortList.h"

namespace kelvo {

namespace {

class QtSerialLine final : public SerialLine {
public:
    bool Open(const QString& portName, QString& error) override
    {
        port_ = std::make_unique<QSerialPort>();
        port_->setPortName(PortNameFromPath(portName));
        if (!port_->open(QIODevice::ReadWrite)) {
            error = port_->errorString();
            openError_ = port_->error();
            port_.reset();
            return false;
        }
        return true;
    }

    std::vector<Failure> Configure(int baud, const LineSettings& line, int bufferSize) override
    {
        std::vector<Failure> failed;
        auto check = [&](bool ok, const char* operation) {
            if (!ok) {
                failed.push_back({operation, port_->errorString()});
                port_->clearError();
            }
        };
        check(port_->setBaudRate(baud), "SetCommState()");
        check(port_->setParity(line.parity), "SetCommState()");
        check(port_->setDataBits(line.dataBits), "SetCommState()");
        check(port_->setStopBits(line.stopBits), "SetCommState()");
        check(port_->setFlowControl(QSerialPort::NoFlowControl), "SetCommState()");
        // Pseudo-terminals and some adapters have no modem lines; the processor does not
        // need RTS, so a port without it is no error.
        port_->setRequestToSend(true);
        port_->clearError();
        port_->setReadBufferSize(bufferSize);
        port_->clear(QSerialPort::Input);
        return failed;
    }

    std::size_t Waiting() override
    {
        if (port_->bytesAvailable() == 0)
            port_->waitForReadyRead(0);
        Note();
        return static_cast<std::size_t>(port_->bytesAvailable());
    }

    void WaitReadable(int ms) override
    {
        if (port_->bytesAvailable() == 0)
            port_->waitForReadyRead(ms);
        Note();
    }

    std::int64_t Read(std::uint8_t* out, std::size_t max) override
    {
        const qint64 n = port_->read(reinterpret_cast<char*>(out), static_cast<qint64>(max));
        Note();
        return n;
    }

    WriteResult Write(const std::uint8_t* bytes, std::size_t n, int timeoutMs) override
    {
        const qint64 w = port_->write(reinterpret_cast<const char*>(bytes), static_cast<qint64>(n));
        Note();
        if (w != static_cast<qint64>(n))
            return WriteResult::Failed;
        QDeadlineTimer deadline(timeoutMs);
        while (port_->bytesToWrite() > 0) {
            if (!port_->waitForBytesWritten(static_cast<int>(std::max<qint64>(0, deadline.remainingTime())))) {
                Note();
                if (gone_)
                    return WriteResult::Failed;
                if (deadline.hasExpired() || port_->error() == QSerialPort::TimeoutError)
                    return WriteResult::TimedOut;
                return WriteResult::Failed;
            }
        }
        return WriteResult::Ok;
    }

    // Only input: output the system has not sent yet is never thrown away.
    void ClearInput() override
    {
        port_->clear(QSerialPort::Input);
        Note();
    }

    void ClearError() override
    {
        if (!gone_)
            port_->clearError();
    }

    bool Gone() override
    {
        Note();
        return gone_;
    }

    QString ErrorText() override { return port_ ? port_->errorString() : QString(); }

    QSerialPort::SerialPortError OpenErrorCode() const override { return openError_; }

    void Close() override
    {
        if (port_)
            port_->close();
        port_.reset();
    }

private:
    // A resource error means the device is gone; it stays gone whatever clears the error.
    void Note()
    {
        if (port_->error() == QSerialPort::ResourceError || !port_->isOpen())
            gone_ = true;
    }

    std::unique_ptr<QSerialPort> port_;
    bool gone_ = false;
    QSerialPort::SerialPortError openError_ = QSerialPort::NoError;
};

} // namespace

std::unique_ptr<SerialLine> MakeQtSerialLine() { return std::make_unique<QtSerialLine>(); }

LineSettings MapLineSettings(char parity, int dataBits, int stopBits)
{
    LineSettings s;
    switch (std::toupper(static_cast<unsigned char>(parity))) {
    case 'E': s.parity = QSerialPort::EvenParity; break;
    case 'M': s.parity = QSerialPort::MarkParity; break;
    case 'O': s.parity = QSerialPort::OddParity; break;
    case 'S': s.parity = QSerialPort::SpaceParity; break;
    default: s.parity = QSerialPort::NoParity; break;
    }
    s.dataBits = (dataBits >= 5 && dataBits <= 8) ? static_cast<QSerialPort::DataBits>(dataBits) : QSerialPort::Data8;
    // The caller's 1 is one stop bit: the processor's line is 8N1.
    s.stopBits = stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop;
    return s;
}

int PortNumber(const QString& portName)
{
    int end = static_cast<int>(portName.size());
    int begin = end;
    while (begin > 0 && portName.at(begin - 1).isDigit())
        --begin;
    return begin == end ? 0 : portName.mid(begin, end - begin).toInt();
}

} // namespace kelvo
