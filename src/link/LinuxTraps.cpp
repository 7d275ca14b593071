#include "link/LinuxTraps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "link/HidTransport.h"
#include "model/DeviceState.h"

namespace kelvo {

namespace {

QString ReadLine(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readLine()).trimmed();
}

void Mark(CandidateReport& r, LinkTrap trap)
{
    if (std::find(r.traps.begin(), r.traps.end(), trap) == r.traps.end())
        r.traps.push_back(trap);
}

} // namespace

std::vector<QString> CH340WithoutTty(const TrapProbe& probe)
{
    std::vector<QString> found;
#if defined(__linux__)
    const QDir devices(probe.root + QLatin1String("/sys/bus/usb/devices"));
    for (const QString& dev : devices.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        if (dev.contains(QLatin1Char(':')))
            continue; // an interface, not a device
        const QString base = devices.filePath(dev);
        if (ReadLine(base + QLatin1String("/idVendor")) != QLatin1String("1a86") ||
            ReadLine(base + QLatin1String("/idProduct")) != QLatin1String("7523"))
            continue;
        bool tty = false;
        for (const QString& iface : QDir(base).entryList({dev + QLatin1String(":*")}, QDir::Dirs | QDir::System))
            if (!QDir(base + QLatin1Char('/') + iface).entryList({QStringLiteral("tty*")}, QDir::Dirs | QDir::System).isEmpty())
                tty = true;
        if (!tty)
            found.push_back(dev);
    }
#else
    (void)probe;
#endif
    return found;
}

bool BrlttyInstalled(const TrapProbe& probe)
{
    for (const char* path : {"/usr/bin/brltty", "/bin/brltty", "/usr/lib/udev/rules.d/85-brltty.rules",
                             "/lib/udev/rules.d/85-brltty.rules"})
        if (QFileInfo::exists(probe.root + QLatin1String(path)))
            return true;
    return false;
}

bool UdevRuleInstalled(const TrapProbe& probe)
{
    const QString name = QFileInfo(InstalledUdevRulePath()).fileName();
    for (const char* dir : {"/etc/udev/rules.d/", "/run/udev/rules.d/", "/usr/lib/udev/rules.d/", "/lib/udev/rules.d/"})
        if (QFileInfo::exists(probe.root + QLatin1String(dir) + name))
            return true;
    return false;
}

bool ModemManagerRunning(const TrapProbe& probe)
{
#if defined(__linux__)
    const QDir proc(probe.root + QLatin1String("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        entry.toLongLong(&numeric);
        if (numeric && ReadLine(proc.filePath(entry) + QLatin1String("/comm")) == QLatin1String("ModemManager"))
            return true;
    }
#else
    (void)probe;
#endif
    return false;
}

bool RemoteSession(const TrapProbe& probe)
{
    if (probe.remote)
        return *probe.remote;
#if defined(__linux__)
    for (const char* var : {"SSH_CONNECTION", "SSH_CLIENT", "SSH_TTY"})
        if (!qEnvironmentVariableIsEmpty(var))
            return true;
    return qEnvironmentVariableIsEmpty("XDG_SEAT") && qEnvironmentVariableIsEmpty("XDG_SESSION_ID");
#else
    return false;
#endif
}

void AddSystemTraps(std::vector<CandidateReport>& reports, const TrapProbe& probe)
{
#if defined(__linux__)
    bool modemManager = false, askedModemManager = false;
    for (CandidateReport& r : reports) {
        if (r.kind == LinkCom && r.usbIds && (r.outcome == LinkOutcome::Busy || r.outcome == LinkOutcome::Silent)) {
            if (!askedModemManager) {
                modemManager = ModemManagerRunning(probe);
                askedModemManager = true;
            }
            if (modemManager || r.holder.contains(QLatin1String("ModemManager")))
                Mark(r, LinkTrap::ModemManager);
        }
        // Without the rule the fix is to install it; with it, a remote session is the reason.
        if (r.kind == LinkUsb && r.outcome == LinkOutcome::Permission && UdevRuleInstalled(probe) &&
            RemoteSession(probe))
            Mark(r, LinkTrap::SeatOnly);
    }
    const std::vector<QString> adapters = CH340WithoutTty(probe);
    if (adapters.empty() || !BrlttyInstalled(probe))
        return;
    for (const QString& dev : adapters) {
        CandidateReport r;
        r.kind = LinkCom;
        r.name = QStringLiteral("USB %1").arg(dev);
        r.usbIds = true;
        r.vendorId = 0x1a86;
        r.productId = 0x7523;
        r.outcome = LinkOutcome::Absent;
        r.traps.push_back(LinkTrap::Brltty);
        reports.push_back(std::move(r));
    }
#else
    (void)reports;
    (void)probe;
#endif
}

} // namespace kelvo
