#include "cli/ConnectionLines.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <memory>
#include <string>

#include "cli/Cli.h"
#include "cli/DeviceFrameLog.h"
#include "link/HidTransport.h"
#include "link/LinkController.h"
#include "link/LinuxTraps.h"
#include "link/NetLine.h"
#include "link/PortList.h"
#include "link/UsbPort.h"
#include "model/DeviceState.h"
#include "model/ImageOps.h"

namespace kelvoctl {

using namespace kelvo;

QString OutcomeLine(const CandidateReport& r)
{
    switch (r.outcome) {
    case LinkOutcome::Untried: return QStringLiteral("not tried");
    case LinkOutcome::Answered: return QStringLiteral("the processor answered");
    case LinkOutcome::Permission: return QStringLiteral("permission denied");
    case LinkOutcome::Busy:
        return r.holder.isEmpty() ? QStringLiteral("in use by another program")
                                  : QStringLiteral("in use by another program: %1").arg(r.holder);
    case LinkOutcome::Absent:
        return r.traps.empty() ? QStringLiteral("not present") : QStringLiteral("has no serial port: brltty took it");
    case LinkOutcome::Silent: return QStringLiteral("opened, but no valid reply");
    case LinkOutcome::Refused: return QStringLiteral("opened, but the processor refused the requests");
    case LinkOutcome::NoListener: return QStringLiteral("connection refused: nothing serves this port");
    case LinkOutcome::Unreachable:
        return r.systemText.isEmpty() ? QStringLiteral("the host cannot be reached")
                                      : QStringLiteral("the host cannot be reached: %1").arg(r.systemText);
    case LinkOutcome::Overrun: return QString::fromLatin1(kOverrunText);
    case LinkOutcome::NoComControl: return QString::fromLatin1(kNoComControlText);
    case LinkOutcome::Echo: return QStringLiteral("the port echoes what is sent: a loopback or the wrong port");
    case LinkOutcome::Slow:
        return QStringLiteral("the processor answers too slowly: %1 ms, more than the %2 ms it is allowed")
            .arg(r.lateMs)
            .arg(LineWatch::kReplyAllowedMs);
    case LinkOutcome::Failed:
        return r.systemText.isEmpty() ? QStringLiteral("could not be opened")
                                      : QStringLiteral("could not be opened: %1").arg(r.systemText);
    }
    return {};
}

QString FixLine(const CandidateReport& r)
{
    QStringList fixes;
    for (LinkTrap trap : r.traps) {
        if (trap == LinkTrap::Brltty)
            fixes << QStringLiteral("remove brltty (sudo apt remove brltty) or disable its udev rule (sudo ln -s "
                                    "/dev/null /etc/udev/rules.d/85-brltty.rules), then plug the adapter in again");
        else if (trap == LinkTrap::ModemManager)
            fixes << QStringLiteral("ModemManager probes newly plugged serial ports: wait a few seconds and try "
                                    "again, or keep it off the adapter with a udev rule setting "
                                    "ENV{ID_MM_DEVICE_IGNORE}=\"1\"");
        else if (trap == LinkTrap::SeatOnly)
            fixes << QStringLiteral("the udev rule gives the bridge to the user at the seat only; over SSH or as a "
                                    "service use the rule's group variant (GROUP=\"plugdev\", MODE=\"0660\") and add "
                                    "yourself to plugdev: sudo usermod -aG plugdev $USER");
    }
    if (!fixes.isEmpty())
        return fixes.join(QStringLiteral("; "));
    if (r.winCause != WinCause::None)
        return QString::fromUtf8(WinFixEn(r.winCause, r.kind == LinkUsb));
    switch (r.outcome) {
    case LinkOutcome::Permission:
        if (r.kind == LinkUsb)
            return UdevRuleActive() ? QStringLiteral("the udev rule is installed: plug the processor in again")
                                    : QStringLiteral("install the udev rule: sudo cp %1 /etc/udev/rules.d/ && sudo "
                                                     "udevadm control --reload && sudo udevadm trigger, then plug the "
                                                     "processor in again")
                                          .arg(InstalledUdevRulePath());
        return QStringLiteral("add yourself to the %1 group: sudo usermod -aG %1 $USER, then log in again")
            .arg(r.group.isEmpty() ? QStringLiteral("dialout") : r.group);
    case LinkOutcome::Busy:
        return r.holder.isEmpty() ? QStringLiteral("close the program that holds it")
                                  : QStringLiteral("close the program that holds it: %1").arg(r.holder);
    case LinkOutcome::Absent: return QStringLiteral("plug the processor in and check the cable");
    case LinkOutcome::Silent: return QStringLiteral("check that the processor is on and its cable is in this port");
    case LinkOutcome::Refused: return QStringLiteral("switch the processor off and on, then try again");
    case LinkOutcome::Overrun:
        return QStringLiteral("name the device server's port for the processor, in raw TCP or RFC 2217 mode");
    case LinkOutcome::NoComControl: return {}; // its words say what to do
    case LinkOutcome::Echo: return QStringLiteral("name the port the processor's cable is in");
    case LinkOutcome::Slow: return QStringLiteral("check the cable and any adapter or device server on the way");
    case LinkOutcome::NoListener:
    case LinkOutcome::Unreachable:
    case LinkOutcome::Failed:
        if (r.kind == LinkCom && IsNetworkPort(r.name))
            return QStringLiteral("check that the device server is on, reachable and serving this port (raw TCP or "
                                  "RFC 2217, 115200 8N1)");
        return QStringLiteral("check the port name");
    default: return {};
    }
}

QString UsbIds(const CandidateReport& r)
{
    if (!r.usbIds)
        return QStringLiteral("-");
    return QStringLiteral("USB %1:%2").arg(r.vendorId, 4, 16, QLatin1Char('0')).arg(r.productId, 4, 16, QLatin1Char('0'));
}

QString CandidateSentence(const CandidateReport& r)
{
    const QString where = r.kind == LinkUsb        ? QStringLiteral("bridge device '%1'").arg(r.name)
                          : IsNetworkPort(r.name) ? QStringLiteral("network port '%1'").arg(r.name)
                                                  : QStringLiteral("serial port '%1'").arg(r.name);
    QString s = where + QStringLiteral(": ") + OutcomeLine(r);
    const QString fix = FixLine(r);
    if (!fix.isEmpty())
        s += QStringLiteral(". Fix: ") + fix;
    return s;
}

namespace {

// One candidate, opened the way the search opens it, until it answers or fails.
class OneCheck : public LinkUi {
public:
    OneCheck(int kind, const QString& name, std::shared_ptr<HidTransport> hid)
    {
        ResetImage(st_);
        QueuedSink::Handlers h;
        h.deliver = [this](const Message& m) { link_->HandleMessage(m); };
        h.box = [](const std::string&) {};
        sink_ = std::make_unique<QueuedSink>(&context_, std::move(h));
        st_.Sink = sink_.get();
        LinkOptions o;
        o.comPorts = [kind, name] { return kind == LinkCom ? std::vector<QString>{name} : std::vector<QString>{}; };
        o.bridges = [kind, name] { return kind == LinkUsb ? std::vector<QString>{name} : std::vector<QString>{}; };
        o.hid = std::move(hid);
        o.reconnectIntervalMs = 0;
        link_ = std::make_unique<LinkController>(st_, *this, sink_.get(), std::move(o));
        link_->SetFrameTap(watch_.Tap());
    }
    ~OneCheck() override
    {
        link_.reset();
        st_.Sink = nullptr;
    }

    std::vector<CandidateReport> Run()
    {
        link_->Connect();
        if (!done_) {
            QEventLoop loop;
            QTimer tick;
            QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
                if (done_)
                    loop.quit();
            });
            tick.start(10);
            QTimer::singleShot(kLimitMs, &loop, [&] { loop.quit(); });
            loop.exec();
        }
        std::vector<CandidateReport> reports = link_->Reports();
        if (link_->LinkOpen())
            link_->Disconnect();
        // What came back on a line that gave no valid reply says which cause it was. An echo
        // of the first frame reads as its answer (a bare acknowledgement looks the same), so
        // a line whose link failed after it is no processor either.
        watch_.Drain();
        for (CandidateReport& r : reports) {
            if (r.outcome != LinkOutcome::Silent && r.outcome != LinkOutcome::Untried)
                continue;
            if (watch_.Echoed()) {
                r.outcome = LinkOutcome::Echo;
            } else if (watch_.SlowestLateReplyMs() > 0) {
                r.outcome = LinkOutcome::Slow;
                r.lateMs = watch_.SlowestLateReplyMs();
            }
        }
        return reports;
    }

    void ShowUnableToOpen() override { done_ = true; }
    void LinkAnswered(const LinkId&) override { done_ = true; }

private:
    static constexpr int kLimitMs = 20000;
    DeviceState st_;
    QObject context_;
    std::unique_ptr<QueuedSink> sink_;
    std::unique_ptr<LinkController> link_;
    LineWatch watch_;
    bool done_ = false;
};

} // namespace

int CheckPorts(const QString& port, const QString& usb)
{
    auto hid = MakeHidapiTransport();
    std::vector<std::pair<int, QString>> candidates;
    if (!port.isEmpty()) {
        candidates.emplace_back(LinkCom, port);
    } else if (!usb.isEmpty()) {
        candidates.emplace_back(LinkUsb, usb);
    } else {
        for (const QString& name : ListComPortNames())
            candidates.emplace_back(LinkCom, name);
        for (const QString& path : FindBridgeDevices(*hid))
            candidates.emplace_back(LinkUsb, path);
    }
    std::vector<CandidateReport> all;
    for (const auto& [kind, name] : candidates) {
        OneCheck check(kind, name, hid);
        for (CandidateReport& r : check.Run())
            all.push_back(std::move(r));
    }
    AddSystemTraps(all);
    bool answered = false;
    std::string out;
    if (all.empty())
        out += "no serial port and no bridge device found\n";
    for (const CandidateReport& r : all) {
        answered = answered || r.outcome == LinkOutcome::Answered;
        QString fix = FixLine(r);
        // The table shows an outcome by its name; these need their words to be understood.
        if (r.outcome == LinkOutcome::Overrun || r.outcome == LinkOutcome::NoComControl || r.outcome == LinkOutcome::Echo ||
            r.outcome == LinkOutcome::Slow)
            fix = OutcomeLine(r) + (fix.isEmpty() ? QString() : QStringLiteral("; ") + fix);
        const QString line = QStringList{r.name, r.kind == LinkUsb ? QStringLiteral("USB") : QStringLiteral("COM"),
                                         UsbIds(r), QString::fromLatin1(OutcomeName(r.outcome)),
                                         fix.isEmpty() ? QStringLiteral("-") : fix}
                                 .join(QLatin1Char('\t'));
        out += line.toStdString() + "\n";
    }
    const int rc = WriteOut(out);
    if (rc != ExitOk)
        return rc;
    return answered ? ExitOk : ExitLink;
}

} // namespace kelvoctl
