#include "link/Link.h"

#include <QThread>

#include "link/PortList.h"
#include "link/UsbPort.h"
#include "model/DeviceState.h"

namespace kelvo {

namespace {
constexpr int kBaud = 115200;
constexpr int kBufferSize = 115200;
} // namespace

Link::Link(QString name) : name_(std::move(name)) {}

Link::~Link() { Join(); }

void Link::BeginOpen(MessageSink* owner)
{
    opening_ = true;
    // Called on the opening thread; the answer is taken on this object's thread, and
    // dropped with the object if it is gone by then.
    OpenOffThread(owner, [this](bool ok) {
        QMetaObject::invokeMethod(this, [this, ok] { OpenDone(ok); }, Qt::QueuedConnection);
    });
}

void Link::OpenDone(bool ok)
{
    opening_ = false;
    if (closing_) {
        // Closed while it was opening: nobody waits for the open any more.
        RunClose();
        return;
    }
    emit opened(ok);
}

void Link::BeginClose()
{
    if (closing_)
        return;
    closing_ = true;
    WakeForClose();
    if (!opening_)
        RunClose();
}

void Link::RunClose()
{
    closer_ = std::thread([this] {
        CloseOffThread();
        // Taken on this object's thread; dropped with the object if it is gone by then.
        QMetaObject::invokeMethod(this, [this] {
            closed_ = true;
            emit closed();
        }, Qt::QueuedConnection);
    });
}

void Link::Join()
{
    if (closer_.joinable())
        closer_.join();
}

ComLink::ComLink(DeviceState& st, QString portName, SerialTiming timing, SerialLineFactory factory, FrameTap tap)
    : Link(std::move(portName)), port_(std::make_unique<CSerialPort>(st, timing, std::move(factory)))
{
    port_->SetFrameTap(std::move(tap));
}

ComLink::~ComLink()
{
    Join();
    port_.reset(); // joins a worker still opening
}

int ComLink::Kind() const { return LinkCom; }

void ComLink::OpenOffThread(MessageSink* owner, std::function<void(bool)> done)
{
    if (!port_->OpenAsync(owner, PortPath(Name()), kBaud, 'N', 8, 1, EV_RXCHAR | EV_CTS, kBufferSize, done))
        done(false);
}

int ComLink::Start() { return port_->Start(); }
void ComLink::WakeForClose() { port_->RequestStop(); }
void ComLink::CloseOffThread() { port_->Close(); }
LinkOutcome ComLink::LastOpenOutcome() const { return port_->LastOpenOutcome(); }
QString ComLink::LastError() const { return port_->LastError(); }
LinkFault ComLink::LastFault() const { return port_->LastFault(); }
bool ComLink::Vanished() const { return port_->Vanished(); }
QString ComLink::LineError() const { return port_->LineError(); }

UsbLink::UsbLink(std::unique_ptr<CUsbPort> port, QString devicePath, FrameTap tap)
    : Link(std::move(devicePath)), port_(std::move(port))
{
    port_->SetFrameTap(std::move(tap));
}

UsbLink::~UsbLink()
{
    Join(); // the closer joins the opener itself
    if (opener_.joinable())
        opener_.join();
    port_.reset();
}

int UsbLink::Kind() const { return LinkUsb; }

void UsbLink::OpenOffThread(MessageSink* owner, std::function<void(bool)> done)
{
    opener_ = std::thread([this, owner, done = std::move(done)] { done(port_->Open(owner, Name()) == 1); });
}

void UsbLink::CloseOffThread()
{
    if (opener_.joinable())
        opener_.join();
    port_->Close();
}

int UsbLink::Start() { return port_->Start(); }
LinkOutcome UsbLink::LastOpenOutcome() const { return port_->LastOpenOutcome(); }
QString UsbLink::LastError() const { return port_->LastError(); }
LinkFault UsbLink::LastFault() const { return port_->LastFault(); }
bool UsbLink::Vanished() const { return port_->Vanished(); }
QString UsbLink::SerialNumber() const { return port_->SerialNumber(); }

} // namespace kelvo
