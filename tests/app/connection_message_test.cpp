// The window's message after a search that found nothing: the Part's line first, then
// one line per candidate with what became of it and the fix, in the current language,
// over real pseudo-terminals. Run as root, the test leaves root before the window
// exists (the ports are set up first), so a port closed to this user is one.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <grp.h>
#include <pty.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <memory>

#include "app/KelvoDlg.h"
#include "model/DeviceState.h"
#include "model/ImageOps.h"
#include "pty_processor.h"

using namespace kelvo;

namespace {

struct BarePty {
    int master = -1, slave = -1;
    QString path;
    BarePty()
    {
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            qFatal("openpty failed");
        path = QString::fromLocal8Bit(name);
    }
};

// Everything the candidates need, made while the test may still do it.
struct Rig {
    BarePty denied, locked, exclusive;
    std::unique_ptr<PtyProcessor> silent, refusing;
    QProcess holder;
    QString lockFile;
    QString gone = QStringLiteral("/dev/ttyKELVO-gone-%1").arg(::getpid());

    void Prepare()
    {
        const bool root = ::geteuid() == 0;
        sim::SimFaults quiet;
        quiet.silent = true;
        sim::SimFaults refuse;
        refuse.refuseCodes.set(code::StorePermission);
        silent = std::make_unique<PtyProcessor>("Silent", quiet);
        refusing = std::make_unique<PtyProcessor>("Refusing", refuse);
        for (const QString& p : {silent->Path(), refusing->Path(), exclusive.path})
            ::chmod(p.toLocal8Bit().constData(), 0666);
        ::chmod(denied.path.toLocal8Bit().constData(), root ? 0600 : 0000);
        ::ioctl(exclusive.slave, TIOCEXCL);

        ::chmod(locked.path.toLocal8Bit().constData(), 0666);
        if (root) {
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody)
                qFatal("no user nobody");
            if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
                ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0)
                qFatal("cannot leave root");
            qputenv("HOME", "/tmp");
        }
        // Held by another program the way terminal programs hold a port: its lock file
        // (the lock directory is open to everyone).
        holder.start(QStringLiteral("sleep"), {QStringLiteral("120")});
        holder.waitForStarted();
        lockFile = QStringLiteral("/var/lock/LCK..") + locked.path.mid(5).replace('/', '_');
        QFile f(lockFile);
        if (f.open(QIODevice::WriteOnly)) {
            char host[256] = {};
            ::gethostname(host, sizeof host - 1);
            f.write(QStringLiteral("%1\nsleep\n%2\n").arg(holder.processId()).arg(QString::fromLocal8Bit(host)).toUtf8());
        }
    }
    ~Rig()
    {
        QFile::remove(lockFile);
        holder.kill();
        holder.waitForFinished();
    }
    std::vector<QString> Ports() const
    {
        return {denied.path, locked.path, exclusive.path, gone, silent->Path(), refusing->Path()};
    }
};

Rig* g_rig = nullptr;

} // namespace

class ConnectionMessageTest : public QObject {
    Q_OBJECT
private slots:
    void everyCandidateHasItsLine()
    {
        DeviceState st;
        ResetImage(st);
        QStringList messages;
        WindowOptions o;
        o.isChinese = 0;
        o.screen = QSize(1920, 1080);
        o.workingDir = QDir(QStringLiteral("/tmp"));
        o.messageBox = [&](const QString& text) { messages << text; };
        o.link.comPorts = [] { return g_rig->Ports(); };
        o.link.bridges = [] { return std::vector<QString>{}; };
        CKelvoDlg w(st, o);
        w.show();
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 30000);

        const QStringList lines = messages[0].split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines[0], QStringLiteral("Unable to Open Device!"));
        const struct {
            QString name;
            QString outcome;
            QString fix;
        } expected[] = {
            {g_rig->denied.path, "permission denied",
             "add yourself to the dialout group: sudo usermod -aG dialout $USER, then log in again"},
            {g_rig->locked.path, QStringLiteral("in use by another program: sleep (pid %1)").arg(g_rig->holder.processId()),
             "close the program that holds it"},
            {g_rig->exclusive.path, "in use by another program", "close the program that holds it"},
            {g_rig->gone, "not present", "plug the processor in and check the cable"},
            {g_rig->silent->Path(), "opened, but no valid reply", "check that the processor is on"},
            {g_rig->refusing->Path(), "opened, but the processor refused the requests", "switch the processor off and on"},
        };
        for (int i = 0; i < 6; ++i) {
            const QString& line = lines[i + 1];
            QVERIFY2(line.startsWith(expected[i].name + QStringLiteral(": ") + expected[i].outcome), qPrintable(line));
            QVERIFY2(line.contains(QStringLiteral(" Fix: ") + expected[i].fix), qPrintable(line));
        }

        // In Chinese, the same search says the same in its own words.
        w.ToggleLanguage();
        messages.clear();
        w.Connect();
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 30000);
        const QStringList zh = messages[0].split(QLatin1Char('\n'));
        QCOMPARE(zh.size(), 7);
        QCOMPARE(zh[0], QString::fromUtf8("不能打开设备!"));
        QVERIFY2(zh[1].contains(QString::fromUtf8("没有打开它的权限")), qPrintable(zh[1]));
        QVERIFY2(zh[1].contains(QString::fromUtf8("把自己加入 dialout 组")), qPrintable(zh[1]));
        QVERIFY2(zh[4].contains(QString::fromUtf8("不存在")), qPrintable(zh[4]));
    }
};

int main(int argc, char** argv)
{
    Rig rig;
    rig.Prepare();
    g_rig = &rig;
    QApplication app(argc, argv);
    ConnectionMessageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "connection_message_test.moc"
