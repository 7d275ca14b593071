#pragma once
// One link to the processor, whatever its kind: the controller opens, starts and closes
// it and never asks which kind it is. Opening and closing run on threads of the link's
// own; the owner's thread only starts them and hears the outcome as a signal, so a
// device server that takes its time never holds up the window.
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <thread>

#include "link/FrameTap.h"
#include "link/LinkOutcome.h"
#include "link/SerialPort.h"

class QThread;

namespace kelvo {

struct DeviceState;
class MessageSink;
class CUsbPort;
class HidTransport;

class Link : public QObject {
    Q_OBJECT
public:
    ~Link() override;

    // LinkCom or LinkUsb: the record set the worker uses.
    virtual int Kind() const = 0;
    const QString& Name() const { return name_; }

    // Starts opening; opened() follows on the owner's thread. owner receives the worker's
    // messages and must outlive the link.
    void BeginOpen(MessageSink* owner);
    // Sets the exchange going once opened(true) came. 1 or 0.
    virtual int Start() = 0;
    // Asks the worker to end and returns at once; closed() follows once it has ended and
    // the device is shut. A link still opening is closed as soon as its open is done.
    void BeginClose();
    bool Closing() const { return closing_; }
    bool Closed() const { return closed_; }
    // Waits for the open or close under way; for the owner's own end only.
    void Join();

    virtual LinkOutcome LastOpenOutcome() const = 0;
    virtual QString LastError() const = 0;
    virtual LinkFault LastFault() const = 0;
    // The port or bridge went away under the running link.
    virtual bool Vanished() const = 0;
    // What the line said when the link failed on it; empty when it failed for want of replies.
    virtual QString LineError() const { return {}; }
    // A bridge's USB serial number, when the system gives one.
    virtual QString SerialNumber() const { return {}; }

signals:
    void opened(bool ok);
    void closed();

protected:
    explicit Link(QString name);
    // Opens on a thread other than the owner's and calls done there with the result.
    virtual void OpenOffThread(MessageSink* owner, std::function<void(bool)> done) = 0;
    // Ends the worker and shuts the device; runs on a thread of its own.
    virtual void CloseOffThread() = 0;
    // Makes the closing quicker where the kind can (wakes its worker); owner's thread.
    virtual void WakeForClose() {}

private:
    void OpenDone(bool ok);
    void RunClose();

    QString name_;
    bool opening_ = false;
    bool closing_ = false;
    bool closed_ = false;
    // std::thread, not QThread: a join that ThreadSanitizer can see, as the port the
    // closer used is destroyed right after it.
    std::thread closer_;
};

// A COM port or a network port (the name picks the line, as CSerialPort does).
class ComLink : public Link {
    Q_OBJECT
public:
    ComLink(DeviceState& st, QString portName, SerialTiming timing, SerialLineFactory factory, FrameTap tap);
    ~ComLink() override;
    int Kind() const override;
    int Start() override;
    LinkOutcome LastOpenOutcome() const override;
    QString LastError() const override;
    LinkFault LastFault() const override;
    bool Vanished() const override;
    QString LineError() const override;

protected:
    void OpenOffThread(MessageSink* owner, std::function<void(bool)> done) override;
    void CloseOffThread() override;
    void WakeForClose() override;

private:
    std::unique_ptr<CSerialPort> port_;
};

// The USB bridge.
class UsbLink : public Link {
    Q_OBJECT
public:
    UsbLink(std::unique_ptr<CUsbPort> port, QString devicePath, FrameTap tap);
    ~UsbLink() override;
    int Kind() const override;
    int Start() override;
    LinkOutcome LastOpenOutcome() const override;
    QString LastError() const override;
    LinkFault LastFault() const override;
    bool Vanished() const override;
    QString SerialNumber() const override;

protected:
    void OpenOffThread(MessageSink* owner, std::function<void(bool)> done) override;
    void CloseOffThread() override;

private:
    std::unique_ptr<CUsbPort> port_;
    std::thread opener_;
};

} // namespace kelvo
