#include "cli/ConnectionLines.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <memory>
#include <string>

#include "cli/Cli.h"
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
        h.post = [this](unsigned msg, std::intptr_t w, std::intptr_t l) { link_->HandleMessage(msg, w, l); };
        h.box = [](const std::string&) {};
        h.linkFailed = [this](std::uint64_t link, std::intptr_t w, std::intptr_t l) { link_->OnLinkFailedFrom(link, w, l); };
        sink_ = std::make_unique<QueuedSink>(&context_, std::move(h));
        st_.Sink = sink_.get();
        LinkOptions o;
        o.comPorts = [kind, name] { return kind == LinkCom ? std::vector<QString>{name} : std::vector<QString>{}; };
        o.bridges = [kind, name] { return kind == LinkUsb ? std::vector<QString>{name} : std::vector<QString>{}; };
        o.hid = std::move(hid);
        o.reconnectIntervalMs = 0;
        link_ = std::make_unique<LinkController>(st_, *this, sink_.get(), std::move(o));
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
        const QString fix = FixLine(r);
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
