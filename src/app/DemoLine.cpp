#include "app/DemoLine.h"

#include <chrono>
#include <utility>

#include "link/PortList.h"
#include "sim/SimChannel.h"

namespace kelvo {

namespace {

class DemoLine final : public SerialLine {
public:
    explicit DemoLine(DemoPorts ports) : ports_(std::move(ports)) {}

    bool Open(const QString& portName, QString& error) override
    {
        // Windows port paths carry the device prefix; the demo names its ports without it.
        channel_ = ports_ ? ports_(PortNameFromPath(portName)) : nullptr;
        if (!channel_) {
            error = QStringLiteral("No simulated processor on %1").arg(portName);
            return false;
        }
        return true;
    }
    std::vector<Failure> Configure(int, const LineSettings&, int) override { return {}; }
    std::size_t Waiting() override { return channel_ ? channel_->Available() : 0; }
    void WaitReadable(int ms) override
    {
        if (channel_)
            channel_->WaitReadable(std::chrono::milliseconds(ms));
    }
    std::int64_t Read(std::uint8_t* out, std::size_t max) override
    {
        if (!channel_)
            return -1;
        return static_cast<std::int64_t>(channel_->Read(out, max));
    }
    WriteResult Write(const std::uint8_t* bytes, std::size_t n, int) override
    {
        if (!channel_ || !channel_->Present())
            return WriteResult::Failed;
        channel_->Write(bytes, n);
        return WriteResult::Ok;
    }
    void ClearInput() override
    {
        if (!channel_)
            return;
        std::uint8_t sink[256];
        while (channel_->Read(sink, sizeof sink) > 0) {
        }
    }
    void ClearError() override {}
    bool Gone() override { return channel_ && !channel_->Present(); }
    QString ErrorText() override { return Gone() ? QStringLiteral("The simulated processor has gone") : QString(); }
    void Close() override { channel_.reset(); }

private:
    DemoPorts ports_;
    std::shared_ptr<sim::SimChannel> channel_;
};

} // namespace

std::unique_ptr<SerialLine> MakeDemoLine(DemoPorts ports) { return std::make_unique<DemoLine>(std::move(ports)); }

SerialLineFactory DemoLineFactory(DemoPorts ports)
{
    return [ports = std::move(ports)] { return MakeDemoLine(ports); };
}

} // namespace kelvo
