#include "link/LinkOutcome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <cerrno>
#include <cstring>

#if defined(__unix__) || defined(__APPLE__)
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kelvo {

LinkOutcome ClassifySerialOpen(QSerialPort::SerialPortError error, const QString& errorString)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return LinkOutcome::Absent;
    case QSerialPort::PermissionError: {
        // Qt reports a held lock file and a port opened exclusively elsewhere (EBUSY) as
        // permission errors too; its text tells them apart.
        const QString locked = QCoreApplication::translate("QSerialPort", "Permission error while locking the device");
        if (errorString == locked || errorString == QString::fromLocal8Bit(std::strerror(EBUSY)))
            return LinkOutcome::Busy;
        return LinkOutcome::Permission;
    }
    default:
        return LinkOutcome::Failed;
    }
}

LinkOutcome ClassifyHidOpen(HidOpenError error)
{
    switch (error) {
    case HidOpenError::None: return LinkOutcome::Answered;
    case HidOpenError::NotFound: return LinkOutcome::Absent;
    case HidOpenError::Permission: return LinkOutcome::Permission;
    case HidOpenError::Busy: return LinkOutcome::Busy;
    default: return LinkOutcome::Failed;
    }
}

LinkOutcome OutcomeOfFault(LinkFault fault)
{
    switch (fault) {
    case LinkFault::Closed: return LinkOutcome::Absent;
    case LinkFault::Refused: return LinkOutcome::Refused;
    default: return LinkOutcome::Silent;
    }
}

const char* OutcomeName(LinkOutcome outcome)
{
    switch (outcome) {
    case LinkOutcome::Untried: return "untried";
    case LinkOutcome::Answered: return "answered";
    case LinkOutcome::Permission: return "permission";
    case LinkOutcome::Busy: return "busy";
    case LinkOutcome::Absent: return "absent";
    case LinkOutcome::Silent: return "silent";
    case LinkOutcome::Refused: return "refused";
    case LinkOutcome::NoListener: return "refused";
    case LinkOutcome::Unreachable: return "unreachable";
    case LinkOutcome::Failed: return "failed";
    }
    return "failed";
}

#if defined(__unix__) || defined(__APPLE__)
namespace {

// The directories Qt's serial port keeps its lock files in, in its order.
const char* const kLockDirs[] = {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp",
                                 "/tmp",      "/var/tmp",   "/var/lock/lockdev", "/run/lock"};

QString ProcessName(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

QString Describe(const QString& name, qint64 pid)
{
    return name.isEmpty() ? QStringLiteral("pid %1").arg(pid) : QStringLiteral("%1 (pid %2)").arg(name).arg(pid);
}

} // namespace

QString PortHolder(const QString& devicePath)
{
    const QString canonical = QFileInfo(devicePath).canonicalFilePath();
    const QString device = canonical.isEmpty() ? devicePath : canonical;
    // A lock file of the uucp kind, as Qt and most terminal programs write it.
    QString lockName = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : QFileInfo(device).fileName();
    lockName.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char* dir : kLockDirs) {
        const QString path = QString::fromLatin1(dir) + QLatin1String("/LCK..") + lockName;
        if (!QFileInfo::exists(path))
            continue;
        QLockFile lock(path);
        qint64 pid = 0;
        QString host, app;
        if (lock.getLockInfo(&pid, &host, &app) && pid > 0)
            return Describe(app.isEmpty() ? ProcessName(pid) : app, pid);
    }
    // Otherwise whoever has it open, as far as this user may look.
    const QByteArray target = QFile::encodeName(device);
    const pid_t self = ::getpid();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid == self)
            continue;
        const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
        for (const QString& fd : QDir(fdDir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            char buf[4096];
            const QByteArray link = QFile::encodeName(fdDir + QLatin1Char('/') + fd);
            const ssize_t n = ::readlink(link.constData(), buf, sizeof buf - 1);
            if (n > 0 && QByteArray(buf, static_cast<qsizetype>(n)) == target)
                return Describe(ProcessName(pid), pid);
        }
    }
    return {};
}

QString DeviceGroup(const QString& devicePath)
{
    struct stat sb {};
    if (::stat(QFile::encodeName(devicePath).constData(), &sb) != 0)
        return {};
    if ((sb.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        return {};
    const group* g = ::getgrgid(sb.st_gid);
    return g ? QString::fromLocal8Bit(g->gr_name) : QString();
}
#else
QString PortHolder(const QString&) { return {}; }
QString DeviceGroup(const QString&) { return {}; }
#endif

} // namespace kelvo
