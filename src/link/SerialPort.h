#pragma once
// The COM-port link: a worker thread that drives the exchange with the processor over a
// serial port, one frame at a time: take a queued request or the next sync frame, write
// it, read and parse the reply. The port object lives in the worker thread for its whole
// life; the owner's thread only opens, starts, stops and closes.
#include <QSerialPort>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "link/FrameTap.h"
#include "link/LinkOutcome.h"

namespace kelvo {

struct DeviceState;
class MessageSink;

// Port events the worker can watch (the values of the Windows comm event mask).
enum : unsigned { EV_RXCHAR = 0x0001, EV_CTS = 0x0008 };

struct LineSettings {
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};

// Open's line arguments as port settings. Parity letters, in any case: E even, M mark,
// O odd, S space, anything else none. Stop bits: 2 two, anything else one. Data bits
// 5..8, anything else 8.
LineSettings MapLineSettings(char parity, int dataBits, int stopBits);

// The number a port name ends in ("COM3" -> 3, "/dev/ttyUSB1" -> 1), 0 when none.
int PortNumber(const QString& portName);

// The port as the worker uses it. The real one is QSerialPort; tests may put their own in.
// Created, used and destroyed on the worker thread only.
class SerialLine {
public:
    virtual ~SerialLine() = default;
    // False with the reason in error.
    virtual bool Open(const QString& portName, QString& error) = 0;
    // What the port said about the last failed open.
    virtual QSerialPort::SerialPortError OpenErrorCode() const { return QSerialPort::OpenError; }
    // A line that knows better than the serial error code what became of the open.
    virtual LinkOutcome OpenOutcome() const { return LinkOutcome::Untried; }
    struct Failure {
        const char* operation; // the name the error box shows
        QString error;
    };
    // Applies the line settings; every step that failed, in order.
    virtual std::vector<Failure> Configure(int baud, const LineSettings& line, int bufferSize) = 0;
    // Bytes received and not yet read (takes in what the system holds).
    virtual std::size_t Waiting() = 0;
    // Waits up to ms for bytes to arrive.
    virtual void WaitReadable(int ms) = 0;
    // At most max bytes; -1 on failure.
    virtual std::int64_t Read(std::uint8_t* out, std::size_t max) = 0;
    enum class WriteResult { Ok, TimedOut, Failed };
    // Writes all n bytes and waits until they have left for the system, at most timeoutMs.
    virtual WriteResult Write(const std::uint8_t* bytes, std::size_t n, int timeoutMs) = 0;
    // Drops received bytes not yet read. Output is never discarded.
    virtual void ClearInput() = 0;
    virtual void ClearError() = 0;
    // True once the port has vanished (adapter unplugged, pty closed).
    virtual bool Gone() = 0;
    // Why the line gave up on its peer and closed itself (a peer that sends more than an
    // exchange can need, a device server that will not do COM-port control); None while it
    // has not.
    virtual LinkFault PeerFault() const { return LinkFault::None; }
    virtual QString ErrorText() = 0;
    virtual void Close() = 0;
};
using SerialLineFactory = std::function<std::unique_ptr<SerialLine>()>;
std::unique_ptr<SerialLine> MakeQtSerialLine();

// Waits and pauses of the exchange, in milliseconds. The defaults are the protocol's.
struct SerialTiming {
    int replyWait = 500;      // for the reply to a frame
    int bulkReplyWait = 2000; // for the reply to a frame flagged to wait 1000 ms
    int idleWait = 1000;      // when no frame awaits its reply
    int idlePoll = 100;       // between polls for reply bytes
    int pause1000 = 1000;     // after writing a frame flagged to wait 1000 ms
    int pause3000 = 3000;     // after writing a frame flagged to wait 3000 ms
    int turnPause = 20;       // after every turn of the worker
    int writeTimeout = 1000;  // for a write to complete
    int joinTimeout = 5000;   // for the worker to end when stopped
};

class CSerialPort {
public:
    explicit CSerialPort(DeviceState& st, SerialTiming timing = {}, SerialLineFactory factory = {});
    // Bounded: a worker that does not end within the join's limit (a line call the system
    // holds up) is left behind with what it uses, reaches nobody and ends by itself.
    ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens the port and its worker (which waits for Start). owner receives WM_LINK_FAILED,
    // progress reports and error boxes; it must outlive the link. Failing settings show
    // the error box and the open goes on. 1 or 0.
    int Open(MessageSink* owner, const QString& portPath, int baud, char parity, int dataBits, int stopBits,
             unsigned eventMask, int bufferSize);
    // The same without waiting: the port opens on the worker thread, which calls done with
    // the result (on that thread). False when an earlier worker could not be ended.
    bool OpenAsync(MessageSink* owner, const QString& portPath, int baud, char parity, int dataBits, int stopBits,
                   unsigned eventMask, int bufferSize, std::function<void(bool)> done);
    // Sets the exchange going. 1, or 0 when no port is open or it runs already.
    int Start();
    // Ends the worker; bounded. True when it has ended.
    bool Stop();
    // Asks the worker to end and returns at once; Stop or Close then join it.
    void RequestStop();
    // Stop and close the port; bounded. False when the worker did not end in time.
    bool Close();

    bool IsOpen() const;
    bool IsRunning() const;
    // The text of the last failed open.
    QString LastError() const;
    // What became of the last open that failed.
    LinkOutcome LastOpenOutcome() const;
    // Why the last link failed after it was open.
    LinkFault LastFault() const;
    // True once the running link failed because the port closed or vanished.
    bool Vanished() const;
    // What the line said when the link failed on it (a vanished port, a closed connection);
    // set before WM_LINK_FAILED is posted, empty when the link failed for want of replies.
    QString LineError() const;

    // Set while no port is open.
    void SetFrameTap(FrameTap tap);


private:
    class Core; // all the worker uses, shared with it
    std::shared_ptr<Core> core_;
};

} // namespace kelvo
