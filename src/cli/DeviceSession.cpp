#include "cli/DeviceSession.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <chrono>

#include "cli/ConnectionLines.h"
#include "cli/DeviceFlows.h"
#include "link/Link.h"
#include "link/NetLine.h"
#include "link/PortList.h"
#include "link/UsbPort.h"
#include "model/DeviceState.h"
#include "model/ImageOps.h"

namespace kelvoctl {

using namespace kelvo;

namespace {

const QCommandLineOption kPort(QStringLiteral("port"),
                               QStringLiteral("Talk to the processor on this serial port (a name such as ttyUSB0 or "
                                              "COM3, or a path, a pseudo-terminal included), or behind a device "
                                              "server: tcp://HOST:PORT (raw) or rfc2217://HOST:PORT."),
                               QStringLiteral("NAME"));
const QCommandLineOption kUsb(QStringLiteral("usb"), QStringLiteral("Talk to the processor through this bridge device path."),
                              QStringLiteral("PATH"));
const QCommandLineOption kLogFrames(QStringLiteral("log-frames"),
                                    QStringLiteral("Log every frame of both directions as hex to FILE (passwords masked)."),
                                    QStringLiteral("FILE"));
const QCommandLineOption kTimeout(QStringLiteral("timeout"),
                                  QStringLiteral("Give up when the processor has made no progress for SECONDS (default 120)."),
                                  QStringLiteral("SECONDS"), QStringLiteral("120"));

// Not in the help: the fleet passes it to each room's own kelvoctl.
const QCommandLineOption kOutcomeLine(QStringLiteral("outcome-line"), QStringLiteral("internal"));

constexpr int kTickMs = 10;

} // namespace

void AddLinkOptions(QCommandLineParser& parser)
{
    parser.addOption(kPort);
    parser.addOption(kUsb);
    parser.addOption(kLogFrames);
    parser.addOption(kTimeout);
    QCommandLineOption hidden = kOutcomeLine;
    hidden.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(hidden);
}

bool RetryableOutcome(LinkOutcome outcome)
{
    return outcome == LinkOutcome::NoListener || outcome == LinkOutcome::Unreachable || outcome == LinkOutcome::Busy;
}

QString OutcomeLineOf(LinkOutcome outcome)
{
    return QStringLiteral("outcome: %1 (%2)")
        .arg(QString::fromLatin1(OutcomeName(outcome)),
             RetryableOutcome(outcome) ? QStringLiteral("connection") : QStringLiteral("device"));
}

bool ReadLinkOptions(const QCommandLineParser& parser, const Command& command, LinkArgs& out, int& status)
{
    const auto usage = [&](const QString& what) {
        status = Fail(ExitUsage, QStringLiteral("%1: %2 (see 'kelvoctl %1 --help')").arg(command.name, what));
        return false;
    };
    if (parser.isSet(kPort) && parser.isSet(kUsb))
        return usage(QStringLiteral("--port and --usb exclude each other"));
    out.port = parser.value(kPort);
    out.usb = parser.value(kUsb);
    if ((parser.isSet(kPort) && out.port.isEmpty()) || (parser.isSet(kUsb) && out.usb.isEmpty()))
        return usage(QStringLiteral("an empty port or device name"));
    NetAddress address;
    if (QString why; IsNetworkPort(out.port) && !ParseNetAddress(out.port, address, why))
        return usage(why);
    out.outcomeLine = parser.isSet(kOutcomeLine);
    out.logPath = parser.value(kLogFrames);
    if (parser.isSet(kLogFrames) && out.logPath.isEmpty())
        return usage(QStringLiteral("--log-frames needs a file"));
    if (!ParseCode(parser.value(kTimeout), 1, 86400, out.timeoutSeconds))
        return usage(QStringLiteral("--timeout takes whole seconds 1..86400, not '%1'").arg(parser.value(kTimeout)));
    return true;
}

DeviceSession::DeviceSession(const Command& command, LinkArgs args)
    : command_(command), args_(std::move(args)), st_(std::make_unique<DeviceState>())
{
    QueuedSink::Handlers handlers;
    handlers.deliver = [this](const Message& m) { OnMessage(m); };
    handlers.box = [this](const std::string& text) { OnBox(text); };
    handlers.progress = [this](int sequence) { progress_.Set(sequence); };
    sink_ = std::make_unique<QueuedSink>(&context_, std::move(handlers));
    st_->Sink = sink_.get();

    LinkOptions options;
    // The lists are made on a thread of the controller's: these own what they use.
    if (!args_.port.isEmpty()) {
        options.comPorts = [port = args_.port] { return std::vector<QString>{port}; };
        options.bridges = [] { return std::vector<QString>{}; };
    } else if (!args_.usb.isEmpty()) {
        options.comPorts = [] { return std::vector<QString>{}; };
        options.bridges = [usb = args_.usb] { return std::vector<QString>{usb}; };
    } else {
        options.hid = MakeHidapiTransport();
    }
    // A command fails when its link does; it does not wait for the device to come back.
    options.reconnectIntervalMs = 0;
    link_ = std::make_unique<LinkController>(*st_, *this, sink_.get(), std::move(options));
}

DeviceSession::~DeviceSession() { Close(); }

int DeviceSession::Connect()
{
    if (!args_.logPath.isEmpty()) {
        QString error;
        if (!watch_.OpenLog(args_.logPath, error))
            return Fail(ExitFile, QStringLiteral("cannot write the frame log '%1': %2").arg(args_.logPath, error));
    }
    ResetImage(*st_);
    link_->SetFrameTap(watch_.Tap());
    link_->Connect();
    connected_ = true;
    SetStep("reading back");
    return RunUntil([this] { return imageReads_ > 0; }, QStringLiteral("reading back"));
}

int DeviceSession::RunUntil(const std::function<bool()>& done, const QString& what)
{
    // The link layer notices a silent processor by itself; this catches a transfer that
    // keeps the line busy without getting anywhere (polls only, or a request never ending).
    const auto limit = std::chrono::seconds(args_.timeoutSeconds);
    const auto started = std::chrono::steady_clock::now();
    bool timedOut = false;
    auto finished = [&] {
        watch_.Drain();
        progress_.Tick();
        if (failed_ || done())
            return true;
        const auto now = std::chrono::steady_clock::now();
        timedOut = now - std::max(started, watch_.LastActivity()) >= limit;
        return timedOut;
    };
    if (!finished()) {
        QEventLoop loop;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            if (finished())
                loop.quit();
        });
        timer.start(kTickMs);
        loop.exec();
    }
    if (timedOut && !failed_) {
        outcome_ = LinkOutcome::Silent;
        FailWith(QStringLiteral("the processor on %1 made no progress %2 for %3 s").arg(Where(), what).arg(args_.timeoutSeconds));
    }
    progress_.Finish();
    if (failed_) {
        if (!reported_) {
            reported_ = true;
            Fail(ExitLink, failure_);
        }
        return ExitLink;
    }
    return ExitOk;
}

int DeviceSession::Settle(const QString& what)
{
    return RunUntil([this] { return Settled(*st_); }, what);
}

int DeviceSession::DeviceFailure(const QString& message)
{
    progress_.Finish();
    FailWith(message);
    reported_ = true;
    return Fail(ExitLink, message);
}

int DeviceSession::Close(int status)
{
    if (closed_)
        return status;
    closed_ = true;
    if (link_ && link_->LinkOpen())
        link_->Disconnect();
    progress_.Finish();
    watch_.Finish();
    if (args_.outcomeLine && failed_ && outcome_ != LinkOutcome::Untried)
        Fail(ExitOk, OutcomeLineOf(outcome_));
    if (!args_.logPath.isEmpty() && !watch_.LogOk()) {
        const int rc = Fail(ExitFile, QStringLiteral("the frame log '%1' could not be written completely").arg(args_.logPath));
        return status == ExitOk ? rc : status;
    }
    return status;
}

void DeviceSession::ShowProgress(int n) { progress_.Start(step_, n); }

void DeviceSession::ShowWaiting()
{
    if (!progress_.Active())
        progress_.Start(step_, 0);
}

void DeviceSession::CloseWaiting() { progress_.Finish(); }

void DeviceSession::ShowUnableToOpen()
{
    FailWith(lastLinkFailure_.isEmpty() ? OpenFailureText() : lastLinkFailure_);
}

void DeviceSession::ShowSearchFailed(const std::vector<CandidateReport>& reports)
{
    // One line: what failed, with the outcome and the fix of every candidate tried.
    std::vector<const CandidateReport*> tried;
    for (const CandidateReport& r : reports)
        if (r.outcome != LinkOutcome::Untried)
            tried.push_back(&r);
    if (tried.size() == 1) {
        const CandidateReport& r = *tried.front();
        outcome_ = r.outcome; // more exact than the failure that may have come before
        const QString fix = FixLine(r);
        const QString verb = r.kind == LinkCom && IsNetworkPort(r.name) ? QStringLiteral("cannot connect to ")
                                                                        : QStringLiteral("cannot open ");
        QString message = lastLinkFailure_.isEmpty() ? verb + CandidateSentence(r)
                                                     : lastLinkFailure_ + (fix.isEmpty() ? QString() : ". Fix: " + fix);
        FailWith(message);
        return;
    }
    if (tried.empty()) {
        FailWith(OpenFailureText());
        return;
    }
    QStringList parts;
    for (const CandidateReport* r : tried)
        parts << CandidateSentence(*r);
    FailWith(QStringLiteral("no processor found: ") + parts.join(QStringLiteral("; ")));
}

void DeviceSession::OnMessage(const Message& m)
{
    watch_.Drain(); // the frames before the message, for a failure text
    if (const auto* failed = std::get_if<msg::WM_LINK_FAILED>(&m)) {
        lastLinkFailure_ = LinkFailureText(failed->kind, failed->permissionQuery != 0);
        outcome_ = link_->LastLink() && link_->LastLink()->Vanished() ? LinkOutcome::Absent : LinkOutcome::Silent;
    } else if (std::holds_alternative<msg::WM_IMAGE_READ>(m)) {
        ++imageReads_;
    } else if (std::holds_alternative<msg::WM_STORED_MODES_READ>(m)) {
        CompleteBankRead(*st_);
        ++storedModeReads_;
    }
    link_->HandleMessage(m);
}

void DeviceSession::OnBox(const std::string& text)
{
    QString line = QString::fromStdString(text).simplified();
    // The console's box says "WARNING:" and the port's number; on one line after our own
    // "warning:" the first is said twice, and a network port has no such number.
    if (line.startsWith(QLatin1String("WARNING:")))
        line = line.mid(8).trimmed();
    if (IsNetworkPort(link_->ComPortName().isEmpty() ? args_.port : link_->ComPortName()))
        line.remove(QRegularExpression(QStringLiteral(" Port: \\d+$")));
    progress_.Finish();
    Fail(ExitOk, QStringLiteral("warning: %1").arg(line));
}

QString DeviceSession::Where() const
{
    if (st_->LinkKind == LinkUsb || (!args_.usb.isEmpty()))
        return QStringLiteral("bridge device '%1'").arg(link_->UsbDevicePath().isEmpty() ? args_.usb : link_->UsbDevicePath());
    const QString port = link_->ComPortName().isEmpty() ? args_.port : link_->ComPortName();
    return (IsNetworkPort(port) ? QStringLiteral("network port '%1'") : QStringLiteral("serial port '%1'")).arg(port);
}

QString DeviceSession::LinkFailureText(int kind, bool firstFrame) const
{
    const QString where = kind == LinkUsb ? QStringLiteral("bridge device '%1'").arg(link_->UsbDevicePath())
                                          : Where();
    // A network line that closed says so; the frame it was on is no news then.
    const kelvo::Link* last = link_->LastLink();
    const QString lineError = last ? last->LineError() : QString();
    if (kind == LinkCom && IsNetworkPort(link_->ComPortName()) && !lineError.isEmpty())
        return QStringLiteral("the link to the processor on %1 failed: %2").arg(where, lineError);
    const int c = watch_.LastOutgoingCode();
    QString frame = c < 0 ? (firstFrame ? FrameWhat(code::StorePermission) : QStringLiteral("its frame"))
                          : FrameWhat(c);
    if (c >= 0)
        frame += QStringLiteral(" (code %1)").arg(c);
    // A port that closed or a bridge that went away is no silent processor.
    if (last && last->Vanished()) {
        const QString what = kind == LinkUsb ? QStringLiteral("was removed") : QStringLiteral("closed");
        return QStringLiteral("%1 %2 during %3").arg(where, what, frame);
    }
    // What came back says which cause it was.
    if (watch_.Echoed())
        return QStringLiteral("%1: the port echoes what is sent: a loopback or the wrong port").arg(where);
    if (watch_.RefusalStatus() > 0)
        return QStringLiteral("the processor on %1 refused %2 (status %3)").arg(where, frame).arg(watch_.RefusalStatus());
    if (watch_.SlowestLateReplyMs() > 0)
        return QStringLiteral("the processor on %1 answers too slowly: %2 ms, more than the %3 ms it is allowed (%4)")
            .arg(where)
            .arg(watch_.SlowestLateReplyMs())
            .arg(LineWatch::kReplyAllowedMs)
            .arg(frame);
    if (watch_.BytesSinceLastWrite() > 0)
        return QStringLiteral("the processor on %1 sent no valid reply to %2").arg(where, frame);
    return QStringLiteral("no answer from the processor on %1 to %2").arg(where, frame);
}

QString DeviceSession::OpenFailureText() const
{
    if (!args_.port.isEmpty()) {
        const QString why = link_->LastLink() ? link_->LastLink()->LastError() : QString();
        if (IsNetworkPort(args_.port))
            return QStringLiteral("cannot connect to network port '%1'%2").arg(args_.port, why.isEmpty() ? QString() : ": " + why);
        return QStringLiteral("cannot open serial port '%1'%2").arg(args_.port, why.isEmpty() ? QString() : ": " + why);
    }
    if (!args_.usb.isEmpty()) {
        const QString why = link_->LastLink() ? link_->LastLink()->LastError() : QString();
        return QStringLiteral("cannot open bridge device '%1'%2").arg(args_.usb, why.isEmpty() ? QString() : ": " + why);
    }
    const DeviceLists& tried = link_->Listed();
    if (tried.comPorts.empty() && tried.bridges.empty())
        return QStringLiteral("no serial port and no bridge device found; name one with --port or --usb");
    return QStringLiteral("no processor found on %1 serial port(s) and %2 bridge device(s); see 'kelvoctl ports'")
        .arg(tried.comPorts.size())
        .arg(tried.bridges.size());
}

void DeviceSession::FailWith(const QString& message)
{
    if (failed_)
        return;
    failed_ = true;
    failure_ = message;
}

} // namespace kelvoctl
