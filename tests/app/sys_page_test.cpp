// The system page end to end: the real window and COM worker, the in-process simulated
// processor behind the demo line; what the processor ends up holding is the proof.
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "app/DemoLine.h"
#include "app/KelvoDlg.h"
#include "app/ShowDlg.h"
#include "model/Codecs.h"
#include "model/DeviceState.h"
#include "model/Frames.h"
#include "model/ImageOps.h"
#include "sim/SimChannel.h"
#include "ui/controls/CBaseTabCtrl.h"
#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/CEnglishEdit.h"
#include "ui/controls/CFontStatic.h"
#include "ui/controls/CSLamp.h"
#include "ui/pages/SysDlg.h"

using namespace kelvo;

namespace {

struct Console {
    QTemporaryDir dir;
    DeviceState st;
    QStringList messages;
    QString chosen;
    std::shared_ptr<sim::SimProcessor> proc = std::make_shared<sim::SimProcessor>(sim::DefaultSimMemory());
    std::shared_ptr<sim::SimChannel> channel = std::make_shared<sim::SimChannel>(proc);
    std::unique_ptr<CKelvoDlg> w;

    Console() { ResetImage(st); }

    // Connected to the simulator and read back, the system page shown.
    bool Start(int chinese = 0)
    {
        WindowOptions o;
        o.isChinese = chinese;
        o.screen = QSize(1920, 1080);
        o.workingDir = QDir(dir.path());
        o.messageBox = [this](const QString& m) { messages << m; };
        o.fileDialog = [this](const PresetCommands::FileRequest&) { return chosen; };
        o.link.comPorts = [] { return std::vector<QString>{kDemoPortName}; };
        o.link.bridges = [] { return std::vector<QString>{}; };
        o.link.serialLine = DemoLineFactory([this](const QString&) { return channel; });
        w = std::make_unique<CKelvoDlg>(st, o);
        w->show();
        return Idle(20000);
    }
    bool Idle(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QTest::qWait(20);
            if (w->Link().LinkOpen() && w->isEnabled() && !w->Transfer().isVisible() && st.TransferBusy == 0 &&
                Queued() == 0)
                return true;
        }
        return false;
    }
    std::size_t Queued()
    {
        std::lock_guard lock(st.ImageLock);
        return static_cast<std::size_t>(st.Queue.Count());
    }
    CSysDlg& Page() { return w->SystemPage(); }
    QWidget* W(int id) { return Page().Control(id); }
    void Type(int id, const QString& text)
    {
        auto* e = Page().ControlAs<CEnglishEdit>(id);
        e->setFocus();
        e->clear();
        QTest::keyClicks(e, text);
    }
    void Click(int id) { QTest::mouseClick(W(id), Qt::LeftButton); }
    QString Lamps()
    {
        QString s;
        for (int i = 0; i < sys::kMeters; ++i)
            for (int lamp = 0; lamp < CSLamp::kLamps; ++lamp)
                s += Page().Meter(i).IsLit(lamp) ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    }
};

QByteArray Field(const std::uint8_t* bytes, std::size_t n) { return QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(n)); }

} // namespace

class SysPageEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void verifyThenStoreModeUnderAName()
    {
        Console c;
        sim::SimMemory mem = c.proc->Snapshot();
        mem.StorePermission = 0;
        std::memcpy(mem.System.SystemPassword, "482916", 6);
        c.proc->SetMemory(mem);
        QVERIFY(c.Start());
        QCOMPARE(c.Page().ControlAs<QLabel>(sys::PermissionText)->text(), QStringLiteral("No Store Allow"));
        QVERIFY(!c.W(sys::Store)->isEnabled());

        c.Type(sys::VerifyEdit, QStringLiteral("482917"));
        QVERIFY(!c.W(sys::VerifyButton)->isEnabled());
        c.Type(sys::VerifyEdit, QStringLiteral("482916"));
        c.Click(sys::VerifyButton);
        QCOMPARE(c.Page().ControlAs<QLabel>(sys::PermissionText)->text(), QStringLiteral("Store Allow"));
        QTRY_COMPARE_WITH_TIMEOUT(int(c.proc->Snapshot().StorePermission), 1, 10000);

        c.Page().ControlAs<QComboBox>(sys::ModeList)->setCurrentIndex(4);
        QVERIFY(c.W(sys::Store)->isEnabled());
        c.Type(sys::NameEdit, QStringLiteral("Friday Duet"));
        c.Click(sys::Store);
        QTRY_COMPARE_WITH_TIMEOUT(Field(c.proc->Snapshot().Stored[4].ModeName, kModeNameSize),
                                  QByteArray("Friday Duet         "), 20000);
        QVERIFY(c.Idle(20000));

        const sim::SimMemory after = c.proc->Snapshot();
        QCOMPARE(Field(after.Stored[4].ModeName, kModeNameSize), QByteArray("Friday Duet         "));
        QCOMPARE(Field(Bytes(after.Stored[4]), sizeof(ParamImage)), Field(Bytes(after.Image), sizeof(ParamImage)));
        QCOMPARE(int(after.System.CurrentMode), 5);
        QCOMPARE(Field(after.System.SystemPassword, 6), QByteArray("482916"));
        QCOMPARE(c.Page().ControlAs<QComboBox>(sys::ModeList)->itemText(4), QStringLiteral("5-Friday Duet"));
        QCOMPARE(c.w->Status().Text().trimmed(), QStringLiteral("5:Friday Duet"));
        QVERIFY(c.messages.isEmpty());
    }

    void panelPasswordChangeReachesTheProcessor()
    {
        Console c;
        sim::SimMemory mem = c.proc->Snapshot();
        std::memcpy(mem.System.PanelPassword, "8080", 4);
        c.proc->SetMemory(mem);
        QVERIFY(c.Start(1));

        c.Type(sys::PanelOld, QStringLiteral("8081"));
        QVERIFY(!c.W(sys::PanelNew)->isEnabled());
        QVERIFY(!c.W(sys::PanelModify)->isEnabled());
        c.Type(sys::PanelOld, QStringLiteral("8080"));
        c.Type(sys::PanelNew, QStringLiteral("5150"));
        c.Type(sys::PanelConfirm, QStringLiteral("5150"));
        QVERIFY(c.W(sys::PanelModify)->isEnabled());
        c.Click(sys::PanelModify);
        QTRY_COMPARE_WITH_TIMEOUT(Field(c.proc->Snapshot().System.PanelPassword, 4), QByteArray("5150"), 10000);
        // A second change starts from the new password.
        c.Type(sys::PanelOld, QStringLiteral("8080"));
        QVERIFY(!c.W(sys::PanelNew)->isEnabled());
        c.Type(sys::PanelOld, QStringLiteral("5150"));
        QVERIFY(c.W(sys::PanelNew)->isEnabled());
    }

    void exportAllReadsTheBankAndWritesAFileKelvoctlReads()
    {
        Console c;
        sim::SimMemory mem = c.proc->Snapshot();
        std::memcpy(mem.System.SystemPassword, "918273", 6);
        c.proc->SetMemory(mem);
        QVERIFY(c.Start());
        c.chosen = c.dir.filePath("everything");
        c.Click(sys::ExportAll);
        QCOMPARE(c.w->Transfer().CurrentForm(), CShowDlg::Form::Progress);
        QCOMPARE(c.w->Transfer().FrameCount(), 21);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(c.dir.filePath("everything.dat")), 30000);
        QVERIFY(c.Idle(10000));
        QCOMPARE(QFile(c.dir.filePath("everything.dat")).size(), qint64(sizeof(ModeBank)));

        const QString kelvoctl = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/cli/kelvoctl");
        QVERIFY2(QFile::exists(kelvoctl), qPrintable(kelvoctl));
        QProcess show;
        show.start(kelvoctl, {QStringLiteral("show"), c.dir.filePath("everything.dat")});
        QVERIFY(show.waitForFinished(30000));
        QCOMPARE(show.exitCode(), 0);
        const QString out = QString::fromUtf8(show.readAllStandardOutput());
        QVERIFY(out.contains(QStringLiteral("Sim Mode 01")));
        QVERIFY(out.contains(QStringLiteral("Sim Mode 21")));
        // The bank carries the passwords; they are not printed unless asked for.
        QVERIFY(!out.contains(QStringLiteral("918273")));
    }

    void metersMoveOnlyWhileThePageIsShown()
    {
        Console c;
        QVERIFY(c.Start());
        // Programme material on the simulator: the lamps change from reading to reading.
        QTRY_VERIFY_WITH_TIMEOUT(c.Lamps().contains(QLatin1Char('1')), 5000);
        const QString first = c.Lamps();
        QTRY_VERIFY_WITH_TIMEOUT(c.Lamps() != first, 5000);

        c.w->Tabs().SetCurSel(0);
        c.w->ShowPage(0);
        QTest::qWait(300); // a reading already posted may still land
        const QString frozen = c.Lamps();
        std::array<std::uint8_t, 24> before{};
        {
            std::lock_guard lock(c.st.ImageLock);
            before = c.st.Meters;
        }
        QTest::qWait(1500);
        QCOMPARE(c.Lamps(), frozen);
        {
            // The readings still arrive; they are just not shown.
            std::lock_guard lock(c.st.ImageLock);
            QVERIFY(c.st.Meters != before);
        }

        c.w->Tabs().SetCurSel(9);
        c.w->ShowPage(9);
        QTRY_VERIFY_WITH_TIMEOUT(c.Lamps() != frozen, 5000);
    }

    void loweredMaximumLowersTheVolumeAtOnce()
    {
        Console c;
        QVERIFY(c.Start());
        {
            std::lock_guard lock(c.st.ImageLock);
            c.st.System.MusicVolume = 60;
        }
        c.w->RefreshCurrentPage();
        auto* slider = c.Page().ControlAs<CBitmapSlider>(sys::MusicMax);
        slider->SetPosition(45);
        emit slider->sliderMoving(sys::MusicMax, 45);
        QTRY_COMPARE(int(c.st.System.MusicVolume), 45);
        QCOMPARE(c.w->Slider(CKelvoDlg::kHeaderMusic).GetPosition(), 45);
        QTRY_COMPARE_WITH_TIMEOUT(int(c.proc->Snapshot().System.MusicMaxVolume), 45, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(int(c.proc->Snapshot().System.MusicVolume & 0x7F), 45, 10000);
    }
};

QTEST_MAIN(SysPageEndToEnd)
#include "sys_page_test.moc"
