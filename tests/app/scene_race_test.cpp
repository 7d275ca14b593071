// A scene clicked and an output edited at once, before the link has sent anything: the
// processor applies output frames to its active group, so the switch must reach it first
// and the edit must land in the new scene, never in the old one.
#include <cstring>

#include "app/sim_console.h"
#include "ui/controls/CBitButton.h"

using namespace kelvo;

namespace {
constexpr int kSurroundTab = 8;
} // namespace

class SceneRaceTest : public QObject {
    Q_OBJECT
private slots:
    void editRightAfterASceneClickLandsInTheNewScene();
};

void SceneRaceTest::editRightAfterASceneClickLandsInTheNewScene()
{
    test::SimConsole c;
    QVERIFY(c.WaitReadBack());
    QVERIFY(c.WaitSynced());
    c.TakeChanges();
    const sim::SimMemory before = c.proc->Snapshot();
    QVERIFY(before.Image.OutputMode != 2);

    c.Open(kSurroundTab);
    CMainDlg& page = c.w->OutputPage();
    PageBinder& b = page.Controls();
    const int record = page.CurrentRecord();
    const int mute0 = before.Image.Outputs[1][record].Mute;
    // Both in one go on the window's thread: the worker sees them in the same turn.
    QTest::mouseClick(b.Get<CBitButton>(CMainDlg::IdSceneAuto + 2), Qt::LeftButton);
    QTest::mouseClick(b.Get<CBitButton>(CMainDlg::IdMute1), Qt::LeftButton);
    QVERIFY(c.WaitSynced());

    const std::vector<test::Frame> got = c.TakeChanges();
    QVERIFY(got.size() >= 2);
    QCOMPARE(int(got.front()[4]), int(code::OutputMode));
    QCOMPARE(int(got.front()[5]), 2);

    ParamImage expected = before.Image;
    expected.OutputMode = 2;
    expected.Outputs[1][record].Mute = std::uint8_t(mute0 ? 0 : 1);
    const sim::SimMemory after = c.proc->Snapshot();
    QCOMPARE(int(after.Image.Outputs[1][record].Mute), int(expected.Outputs[1][record].Mute));
    for (int g : {0, 2})
        QVERIFY2(std::memcmp(&after.Image.Outputs[g], &before.Image.Outputs[g], sizeof before.Image.Outputs[g]) == 0,
                 "another scene changed");
    QVERIFY(std::memcmp(&after.Image, &expected, sizeof(ParamImage)) == 0);
}

QTEST_MAIN(SceneRaceTest)
#include "scene_race_test.moc"
