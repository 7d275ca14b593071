// SIGTERM and SIGINT end the console whatever it shows: a modal box of the window, the
// transfer notice of a read-back. In process, where the test knows what is open when the
// signal comes, and as the real program.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>

#include "app/SignalSeam.h"
#include "app/Texts.h"
#include "sim_console.h"

using namespace kelvo;

namespace {

// Runs the event loop until something ends it; raises sig once ready() holds. False
// when the loop had to be ended by the watchdog.
bool RunUntilSignalEnds(int sig, const std::function<bool()>& ready, bool& raised)
{
    QObject context;
    QuitOnSignals(&context);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!raised && ready()) {
            raised = true;
            std::raise(sig);
        }
    });
    poll.start(10);
    bool watchdog = false;
    QTimer::singleShot(15000, [&] {
        watchdog = true;
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        QCoreApplication::exit(1);
    });
    const int rc = QCoreApplication::exec();
    return rc == 0 && !watchdog;
}

struct Program {
    int exitCode = -1;
    bool normal = false;
    qint64 endedAfterMs = -1;
    QString err;
};

// The real console, offscreen, told to end sig after delayMs.
Program RunConsole(const QStringList& args, int delayMs, int sig)
{
    QTemporaryDir dir; // it makes its "Mode" folder where it runs
    QProcess p;
    p.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KELVO_APP_BINARY), args);
    Program r;
    if (!p.waitForStarted(10000))
        return r;
    QTest::qWait(delayMs);
    ::kill(static_cast<pid_t>(p.processId()), sig);
    QElapsedTimer t;
    t.start();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.endedAfterMs = t.elapsed();
    r.normal = p.exitStatus() == QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

} // namespace

class QuitSignalsTest : public QObject {
    Q_OBJECT
private slots:
    void aModalBoxOfTheWindowDoesNotHoldTheConsole_data()
    {
        QTest::addColumn<int>("sig");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void aModalBoxOfTheWindowDoesNotHoldTheConsole()
    {
        QFETCH(int, sig);
        QTemporaryDir dir;
        DeviceState st;
        ResetImage(st);
        WindowOptions o;
        o.isChinese = 0;
        o.workingDir = QDir(dir.path());
        o.screen = QSize(1920, 1080);
        // Nothing to open: the search ends in the modal "Unable to Open Device!" box.
        o.link.comPorts = [&dir] { return std::vector<QString>{dir.filePath(QStringLiteral("no-such-port"))}; };
        o.link.bridges = [] { return std::vector<QString>{}; };
        int boxesReturned = 0;
        CKelvoDlg* window = nullptr;
        o.messageBox = [&](const QString& text) {
            ShowMessageBox(window, text);
            ++boxesReturned;
        };
        CKelvoDlg w(st, o);
        window = &w;
        w.show();
        bool raised = false;
        QVERIFY(RunUntilSignalEnds(sig, [] { return QApplication::activeModalWidget() != nullptr; }, raised));
        QVERIFY(raised);
        QCOMPARE(boxesReturned, 1);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    void theReadBackNoticeDoesNotHoldTheConsole()
    {
        auto c = std::make_unique<test::SimConsole>();
        bool raised = false;
        QVERIFY(RunUntilSignalEnds(SIGTERM, [&] { return c->w->Transfer().isVisible(); }, raised));
        QVERIFY(raised);
        // The links stop as the window goes, promptly.
        QElapsedTimer t;
        t.start();
        c.reset();
        QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
    }

    void theProgramEndsCleanlyOnSigterm_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("delayMs");
        // The demo's read-back runs for about a second after the start.
        QTest::newRow("demo, lookup") << QStringList{"--demo", "--lang", "en"} << 300;
        QTest::newRow("demo, read-back") << QStringList{"--demo", "--lang", "en"} << 700;
        QTest::newRow("demo, later") << QStringList{"--demo", "--lang", "en"} << 1500;
        QTest::newRow("unable-to-open box") << QStringList{"--port", "/nonexistent/tty", "--lang", "en"} << 1500;
    }
    void theProgramEndsCleanlyOnSigterm()
    {
        QFETCH(QStringList, args);
        QFETCH(int, delayMs);
        const Program r = RunConsole(args, delayMs, SIGTERM);
        QVERIFY2(r.endedAfterMs >= 0, "the console did not end within 10 s of SIGTERM");
        QVERIFY2(r.normal, qPrintable(r.err));
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.endedAfterMs < 5000, qPrintable(QString::number(r.endedAfterMs)));
        QVERIFY2(!r.err.contains(QLatin1String("QThread")), qPrintable(r.err));
    }
};

QTEST_MAIN(QuitSignalsTest)
#include "quit_signals_test.moc"
