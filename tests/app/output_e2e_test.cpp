// A scene and a mix level chosen on the output page reach the processor: the real window,
// the real COM worker and the in-process simulated processor behind the demo line.
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "app/DemoLine.h"
#include "app/KelvoDlg.h"
#include "app/ShowDlg.h"
#include "model/DeviceState.h"
#include "model/Frames.h"
#include "model/ImageOps.h"
#include "sim/SimChannel.h"
#include "ui/controls/CBaseTabCtrl.h"
#include "ui/controls/CBitButton.h"
#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/CEditStatic.h"
#include "ui/pages/Page.h"

using namespace kelvo;

namespace {

using Frame = std::vector<std::uint8_t>;
constexpr int kSurroundTab = 8;

struct Console {
    QTemporaryDir dir;
    DeviceState st;
    std::shared_ptr<sim::SimProcessor> proc = std::make_shared<sim::SimProcessor>(sim::DefaultSimMemory(), sim::SimFaults{});
    std::shared_ptr<sim::SimChannel> channel = std::make_shared<sim::SimChannel>(proc);
    std::mutex mutex;
    std::vector<Frame> frames; // every good change frame the processor received
    std::unique_ptr<CKelvoDlg> w;

    Console()
    {
        ResetImage(st);
        proc->SetFrameObserver([this](const std::uint8_t* f, std::size_t n, bool good, sim::Micros) {
            if (good && n > 5 && f[4] != code::MeterA && f[4] != code::MeterB) {
                std::lock_guard lock(mutex);
                frames.emplace_back(f, f + n);
            }
        });
        WindowOptions o;
        o.isChinese = 0;
        o.workingDir = QDir(dir.path());
        o.screen = QSize(1920, 1080);
        o.messageBox = [](const QString&) {};
        o.link.comPorts = [] { return std::vector<QString>{QStringLiteral("SIM")}; };
        o.link.bridges = [] { return std::vector<QString>{}; };
        o.link.serialLine = DemoLineFactory([this](const QString& name) -> std::shared_ptr<sim::SimChannel> {
            return name == QLatin1String("SIM") ? channel : nullptr;
        });
        w = std::make_unique<CKelvoDlg>(st, o);
        w->show();
    }

    bool WaitReadBack()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            QTest::qWait(20);
            if (w->Link().LinkOpen() && w->isEnabled() && !w->Transfer().isVisible() &&
                w->Status().Text().contains(QLatin1String("Sim Mode")))
                return true;
        }
        return false;
    }
    // Nothing left to send and the processor's image is the console's.
    bool WaitSynced()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            QTest::qWait(20);
            const sim::SimMemory held = proc->Snapshot();
            std::lock_guard lock(st.ImageLock);
            if (std::memcmp(&st.Image, &st.SentImage, sizeof(ParamImage)) == 0 &&
                std::memcmp(&held.Image, &st.Image, sizeof(ParamImage)) == 0)
                return true;
        }
        return false;
    }
    std::vector<Frame> TakeChanges()
    {
        std::lock_guard lock(mutex);
        return std::exchange(frames, {});
    }
};

// Drags a slider's thumb sideways in steps slow enough for its 50 ms reports.
void Drag(CBitmapSlider* s, int dx)
{
    const QPoint start = s->ThumbRect().center();
    QTest::mousePress(s, Qt::LeftButton, {}, start);
    for (int i = 1; i <= 6; ++i) {
        const QPoint at = start + QPoint(dx * i / 6, 0);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), s->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(s, &move);
        QTest::qWait(70);
    }
    QTest::mouseRelease(s, Qt::LeftButton, {}, start + QPoint(dx, 0));
}

} // namespace

class OutputEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void discoThenSurroundRightLevelReachesGroupTwo();
};

void OutputEndToEndTest::discoThenSurroundRightLevelReachesGroupTwo()
{
    Console c;
    QVERIFY(c.WaitReadBack());
    QVERIFY(c.WaitSynced());
    c.TakeChanges();
    const sim::SimMemory before = c.proc->Snapshot();
    QVERIFY(before.Image.OutputMode != 2);

    c.w->Tabs().SetCurSel(kSurroundTab);
    c.w->ShowPage(kSurroundTab);
    CMainDlg& page = c.w->OutputPage();
    QVERIFY(page.isVisible());
    PageBinder& b = page.Controls();

    // "Disco": the processor is told the group before anything of it is edited.
    QTest::mouseClick(b.Get<CBitButton>(CMainDlg::IdSceneAuto + 2), Qt::LeftButton);
    QVERIFY(c.WaitSynced());
    std::vector<Frame> got = c.TakeChanges();
    QCOMPARE(got.size(), std::size_t(1));
    QCOMPARE(int(got[0][4]), int(code::OutputMode));
    QCOMPARE(int(got[0][5]), 2);

    // Surround R, echo B level dragged up.
    QTest::mouseClick(b.Get<CBitButton>(CMainDlg::IdRight), Qt::LeftButton);
    QCOMPARE(page.CurrentRecord(), int(OutSurroundR));
    const int level0 = before.Image.Outputs[1][OutSurroundR].Mix[MixEchoB].Level;
    QCOMPARE(b.Get<CEditStatic>(CMainDlg::LevelValueId(MixEchoB))->Code(), level0);
    Drag(b.Get<CBitmapSlider>(CMainDlg::LevelSliderId(MixEchoB)), 60);
    int level1;
    {
        std::lock_guard lock(c.st.ImageLock);
        level1 = c.st.Image.Outputs[1][OutSurroundR].Mix[MixEchoB].Level;
    }
    QVERIFY(level1 > level0);
    QVERIFY(c.WaitSynced());

    // Record 7 is wire channel 7: index 18 + 5 * 7 + source; values rise with the drag.
    got = c.TakeChanges();
    QVERIFY(!got.empty());
    int previous = level0;
    for (const Frame& f : got) {
        QCOMPARE(int(f[4]), int(code::Level));
        QCOMPARE(int(f[5]), 18 + 5 * 7 + MixEchoB);
        QVERIFY(f[6] >= previous);
        previous = f[6];
    }
    QCOMPARE(previous, level1);

    // The processor holds it in group 2 only.
    ParamImage expected = before.Image;
    expected.OutputMode = 2;
    expected.Outputs[1][OutSurroundR].Mix[MixEchoB].Level = std::uint8_t(level1);
    const sim::SimMemory after = c.proc->Snapshot();
    QCOMPARE(int(after.Image.Outputs[1][OutSurroundR].Mix[MixEchoB].Level), level1);
    QVERIFY(std::memcmp(&after.Image, &expected, sizeof(ParamImage)) == 0);
}

QTEST_MAIN(OutputEndToEndTest)
#include "output_e2e_test.moc"
