// Coming back by itself, end to end: the real window and the real serial port, the
// simulator on a pseudo-terminal behind a symlinked port path. The simulator goes away
// (its pty closes) and a new one appears behind the same path.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "app/KelvoDlg.h"
#include "app/LinkBanner.h"
#include "app/ShowDlg.h"
#include "model/DeviceState.h"
#include "model/ImageOps.h"
#include "pty_processor.h"
#include "ui/controls/CBitButton.h"
#include "ui/controls/CFontStatic.h"

using namespace kelvo;

namespace {

struct Console {
    QTemporaryDir dir;
    DeviceState st;
    QStringList messages;
    std::unique_ptr<CKelvoDlg> w;
    QString port;

    Console()
    {
        port = dir.filePath(QStringLiteral("ttyKELVO"));
        ResetImage(st);
        WindowOptions o;
        o.isChinese = 0;
        o.workingDir = QDir(dir.path());
        o.screen = QSize(1920, 1080);
        o.messageBox = [this](const QString& text) { messages << text; };
        o.link.comPorts = [p = port] { return std::vector<QString>{p}; };
        o.link.bridges = [] { return std::vector<QString>{}; };
        w = std::make_unique<CKelvoDlg>(st, o);
    }
    // The port path leads to this pty now.
    void PointAt(const QString& pty)
    {
        QFile::remove(port);
        QVERIFY(QFile::link(pty, port));
    }
    // The device goes, and its symlink with it, as udev removes it (the pty's number is
    // soon another program's).
    void Unplug(PtyProcessor& sim)
    {
        sim.GoAway();
        QFile::remove(port);
    }
    bool ShowsMode(const char* name) const
    {
        return w->Link().LinkOpen() && w->isEnabled() && !w->Transfer().isVisible() &&
               w->Status().Text().contains(QLatin1String(name));
    }
};

} // namespace

class ReconnectTest : public QObject {
    Q_OBJECT
private slots:
    void comesBackByItselfAndReadsBack()
    {
        Console c;
        auto first = std::make_unique<PtyProcessor>("First");
        c.PointAt(first->Path());
        c.w->show();
        QTRY_VERIFY_WITH_TIMEOUT(c.ShowsMode("First"), 20000);

        c.Unplug(*first);
        QTRY_VERIFY_WITH_TIMEOUT(!c.w->Link().LinkOpen(), 10000);
        QCOMPARE(c.w->Status().Text(), QStringLiteral("Off Line (reconnecting)"));
        QCOMPARE(c.w->ConnectButton().text(), QStringLiteral("Disconnect"));
        // A strip in the window, no box: nothing modal is up and the controls stay usable.
        QVERIFY(c.messages.isEmpty());
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(c.w->Banner().isVisible());
        QCOMPARE(c.w->Banner().Text(), QStringLiteral("Connection to serial port %1 lost — reconnecting").arg(c.port));
        QVERIFY(c.w->Banner().accessibleDescription().startsWith(QStringLiteral("The serial port %1 closed.").arg(c.port)));
        QVERIFY(c.w->Slider(CKelvoDlg::kHeaderMusic).isEnabled());
        // Each look for the device counts.
        QTRY_VERIFY_WITH_TIMEOUT(c.w->Banner().Text().endsWith(QLatin1String("(attempt 2)")), 5000);
        QVERIFY(!c.w->Link().LinkOpen());

        PtyProcessor second("Second");
        const int looksBefore = c.w->Link().ReconnectAttempts();
        c.PointAt(second.Path());
        QTRY_VERIFY_WITH_TIMEOUT(c.ShowsMode("Second"), 10000);
        // Taken by the next look (or the one after, when a look was under way as it came
        // back), whatever a slow machine makes of the seconds between them.
        const int looks = c.w->Link().ReconnectAttempts() - looksBefore;
        QVERIFY2(looks >= 1 && looks <= 2, qPrintable(QStringLiteral("back after %1 looks").arg(looks)));
        QVERIFY(!c.w->Link().Watching());
        QCOMPARE(c.w->Link().ComPortName(), c.port);
        QVERIFY(c.messages.isEmpty()); // no box for coming back either
        QVERIFY(!c.w->Banner().isVisible()); // cleared by itself
    }

    void disconnectStopsTheWatching_data()
    {
        QTest::addColumn<bool>("beforeTheLoss");
        QTest::newRow("pressed while connected") << true;
        QTest::newRow("pressed while watching") << false;
    }
    void disconnectStopsTheWatching()
    {
        QFETCH(bool, beforeTheLoss);
        Console c;
        auto first = std::make_unique<PtyProcessor>("First");
        c.PointAt(first->Path());
        c.w->show();
        QTRY_VERIFY_WITH_TIMEOUT(c.ShowsMode("First"), 20000);
        if (beforeTheLoss)
            QTest::mouseClick(&c.w->ConnectButton(), Qt::LeftButton);
        c.Unplug(*first);
        if (!beforeTheLoss) {
            QTRY_VERIFY_WITH_TIMEOUT(c.w->Link().Watching(), 10000);
            QTest::mouseClick(&c.w->ConnectButton(), Qt::LeftButton);
        }
        QVERIFY(!c.w->Link().Watching());
        QCOMPARE(c.w->Status().Text(), QStringLiteral("Off Line"));
        QCOMPARE(c.w->ConnectButton().text(), QStringLiteral("Connect"));

        PtyProcessor second("Second");
        c.PointAt(second.Path());
        QTest::qWait(2500);
        QVERIFY(!c.w->Link().LinkOpen());
        QCOMPARE(second.Frames(), 0u);

        // Connect is a normal search again.
        QTest::mouseClick(&c.w->ConnectButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(c.ShowsMode("Second"), 20000);
    }
};

QTEST_MAIN(ReconnectTest)
#include "reconnect_test.moc"
