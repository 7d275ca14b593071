// A scene and a mix level chosen on the output page reach the processor: the real window,
// the real COM worker and the in-process simulated processor behind the demo line.
#include <functional>
#include <vector>

#include "app/sim_console.h"
#include "ui/controls/CBitButton.h"
#include "ui/controls/CEditStatic.h"

using namespace kelvo;

namespace {

using test::Frame;
using test::Drag;
using Console = test::SimConsole;
constexpr int kSurroundTab = 8;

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
    Drag(b.Get<CBitmapSlider>(CMainDlg::LevelSliderId(MixEchoB)), QPoint(60, 0));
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
