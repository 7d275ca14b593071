// The output page driven through its own controls, tab by tab.
#include "page_fixture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "model/Frames.h"
#include "model/SyncEngine.h"
#include "ui/eq/EqGeometry.h"
#include "ui/send_mouse.h"

using namespace kelvo;
using M = CMainDlg;

namespace {

// Tab numbers as ShowChannel takes them. They are not view ids: the tests see tab 4 open view 8
// (Main L), tab 7 views 12 and 13, and tab 8's right side view 15. In the views checked here, a
// view id is 8 plus the record index.
constexpr int kMain = 4, kCenter = 5, kSub = 6, kRear = 7, kSurround = 8;

// The page on one output tab, as the main window shows it.
struct Output : test::PageFixture<CMainDlg> {
    explicit Output(int tab = kMain, int fullMode = 1, int chinese = 0) : PageFixture(fullMode, chinese) { Show(tab); }
    // Tab first, then values, then enabled states. ApplyMode comes last so that the Auto scene and
    // the full or easy mode have the final word on what the user can operate. Tests call this
    // again to switch tabs on the same page and device state.
    void Show(int tab)
    {
        page->ShowChannel(tab);
        page->LoadFromImage();
        page->ApplyMode();
    }
    // Brings the sync engine's shadow copy level with the image, so whatever a test wrote straight
    // into the image counts as already sent. A later Drain then reports just what changed after
    // this call. The lock is released on return, before the test touches the page again.
    void SyncShadows()
    {
        std::lock_guard lock(st.ImageLock);
        SyncShadowsFromEdit(st, 1);
    }
    // The group is one-based, matching OutputMode 1 to 3, while k is a zero-based record index
    // such as OutRearL. Group 0 would index before the array. The result refers to the live image,
    // so a reference kept by a test sees later edits.
    OutputChannel& Rec(int group, int k) { return st.Image.Outputs[group - 1][k]; }
    bool Enabled(int id) { return b().Control(id)->isEnabled(); }
    // Qt reports a widget as visible only while its ancestors are shown as well, so a true result
    // also depends on the page itself being on screen.
    bool Visible(int id) { return b().Control(id)->isVisible(); }
};

// The three bytes of a sync frame that the tests compare, taken from positions 4, 5 and 6 of the
// record.
struct Frame {
    int code;
    int index;
    int data;
};

// What the sync engine sends until it has nothing left but polls.
std::vector<Frame> Drain(DeviceState& st)
{
    std::vector<Frame> out;
    // Held for the whole run, so the image and its shadow cannot change between steps under this
    // lock. Callers must not hold ImageLock themselves when they call Drain.
    std::lock_guard lock(st.ImageLock);
    for (int i = 0; i < 400; ++i) {
        SyncStep(st);
        const FrameRecord& r = st.SyncFrame;
        // A meter poll means that no edit is waiting. It ends the run and is left out of the
        // result, so an empty vector means there was nothing to send.
        if (r[4] == code::MeterA || r[4] == code::MeterB)
            return out;
        out.push_back({r[4], r[5], r[6]});
    }
    // Reached after 400 steps without a poll. QFAIL returns without a value and so cannot be used
    // in a function that returns a vector; qFatal ends the whole test program instead.
    qFatal("the sync engine never settled");
}

using test::Send;

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// one it is named after. Each test builds its own Output, so no page or image edits pass from one
// test or row to the next.
class OutputPageTest : public QObject {
    Q_OBJECT
private slots:
    void autoLeavesOnlyTheScenes_data();
    void autoLeavesOnlyTheScenes();
    void sceneClickKeepsEasyModeLimits();
    void centerAndSubEditTheirOwnRecord_data();
    void centerAndSubEditTheirOwnRecord();
    void valueDisplays_data();
    void valueDisplays();
    void rightSideFollowsMixButLimiterStaysLeft();
    void phaseButtonsShowTheirOwnByteAfterAReload();
    void discoEditsGroupTwo();
    void syncOffCopiesRearInEveryGroupWithoutFrames();
    void syncOnFromTheRightSelectsTheLeft();
    void linkedImageLoadsTheLeftSide();
    void highPassDragMovesEditAndSlider();
    void curveAndStripReportsHighlight();
    void eqResetAndPassTouchOnlyTheEditedChannel();
    void tabCaptions_data();
    void tabCaptions();
};

void OutputPageTest::autoLeavesOnlyTheScenes_data()
{
    QTest::addColumn<int>("fullMode");
    QTest::newRow("easy") << 0;
    QTest::newRow("full") << 1;
}

void OutputPageTest::autoLeavesOnlyTheScenes()
{
    QFETCH(int, fullMode);
    Output f(kMain, fullMode);
    // The scene buttons sit at consecutive ids in OutputMode order: IdSceneAuto + m selects mode
    // m, so the first one gives mode 0.
    f.Click(M::IdSceneAuto);
    QCOMPARE(int(f.st.Image.OutputMode), 0);
    f.page->ApplyMode(); // as the window's refresh does
    // SYNC and the limiter are kept apart because Auto does not switch them off. They follow the
    // full or easy mode alone, which is what the two data rows tell apart.
    const std::vector<int> limiter = {M::IdSync,           M::IdLimitThreshold,      M::IdLimitAttack,
                                      M::IdLimitRelease,   M::IdLimitRatio,          M::IdLimitThresholdValue,
                                      M::IdLimitAttackValue, M::IdLimitReleaseValue, M::IdLimitRatioValue};
    // Every other button, slider, list and edit box of the page.
    std::vector<int> rest = {M::IdHpfType, M::IdLpfType, M::IdHpfFreq, M::IdLpfFreq};
    // Walks the ids as numbers, so the order of the enum matters: a control added between IdLeft
    // and IdMute2 is picked up here and expected to be disabled under Auto. This range is not
    // filtered against the limiter list, so IdSync has to stay outside it.
    for (int id = M::IdLeft; id <= M::IdMute2; ++id)
        rest.push_back(id);
    // This range does contain limiter controls, hence the filter. Without it the full-mode row
    // would expect the same slider to be both off and on.
    for (int id = M::IdLevelSlider; id <= M::IdLpfSlider; ++id)
        if (std::find(limiter.begin(), limiter.end(), id) == limiter.end())
            rest.push_back(id);
    for (int s = 0; s < M::kSources; ++s)
        rest.push_back(M::PhaseId(s));
    for (int id : rest)
        QVERIFY2(!f.Enabled(id), qPrintable(QString::number(id)));
    for (int i = 0; i < M::kStrips; ++i)
        QVERIFY(!f.page->Strip(i)->GainEdit()->isEnabled());
    for (int id : limiter)
        QVERIFY2(f.Enabled(id) == (fullMode == 1), qPrintable(QString::number(id)));
    // The scene buttons must stay usable, since they are the way out of Auto. Only button 0 may be
    // checked.
    for (int m = 0; m < 4; ++m) {
        QVERIFY(f.Enabled(M::IdSceneAuto + m));
        QCOMPARE(f.Get<CBitButton>(M::IdSceneAuto + m)->IsChecked(), m == 0);
    }
}

void OutputPageTest::sceneClickKeepsEasyModeLimits()
{
    // The page re-enables itself after a scene click; "Easy Mode" still keeps the expert
    // controls off without waiting for the window's next refresh.
    Output f(kRear, 0);
    f.Click(M::IdSceneAuto);
    f.Click(M::IdSceneAuto + 1);
    QCOMPARE(int(f.st.Image.OutputMode), 1);
    QVERIFY(f.Enabled(M::IdLevelSlider) && f.Enabled(M::IdLeft) && f.page->Strip(0)->GainEdit()->isEnabled());
    for (int id : {int(M::IdSync), int(M::IdLimitThreshold), int(M::IdLimitRatio), int(M::IdLimitRatioValue)})
        QVERIFY2(!f.Enabled(id), qPrintable(QString::number(id)));
    // Clicking the scene already chosen changes nothing.
    f.Click(M::IdSceneAuto + 1);
    QVERIFY(f.Get<CBitButton>(M::IdSceneAuto + 1)->IsChecked());
}

void OutputPageTest::centerAndSubEditTheirOwnRecord_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("record");
    QTest::addColumn<int>("chinese");
    QTest::addColumn<QString>("mute");
    QTest::newRow("center en") << kCenter << int(OutCenter) << 0 << "Mute";
    QTest::newRow("center zh") << kCenter << int(OutCenter) << 1 << QString::fromUtf8("静音");
    QTest::newRow("sub en") << kSub << int(OutSub) << 0 << "Mute";
}

void OutputPageTest::centerAndSubEditTheirOwnRecord()
{
    QFETCH(int, tab);
    QFETCH(int, record);
    QFETCH(int, chinese);
    Output f(kMain, 1, chinese);
    // Built on the main tab and then switched, so the second-side controls have been on show and
    // the switch itself has to hide them.
    f.Show(tab);
    QTEST(f.Get<CBitButton>(M::IdMute1)->text(), "mute");
    for (int id : {M::IdSync, M::IdLeft, M::IdRight, M::IdMute2, M::IdDelay2Caption, M::IdDelay2, M::IdDelay2Value,
                   M::IdDistance2})
        QVERIFY2(!f.Visible(id), qPrintable(QString::number(id)));
    // Curve and strips must both be bound to the single channel's view, which is 8 plus its record
    // index.
    QCOMPARE(f.page->CurveView()->ViewId(), 8 + record);
    QCOMPARE(f.page->Strip(0)->ViewId(), 8 + record);

    // Each control used here belongs to a different part of the record: limiter, mute, delay and
    // one mix source. On this tab they must all land in the same record, with no left or right
    // side to choose.
    f.Slide(M::IdLimitThreshold, 30);
    f.Click(M::IdMute1);
    f.Slide(M::IdDelay1, 700);
    f.Slide(M::IdLevelSlider + 1, 120);
    const OutputChannel& r = f.Rec(1, record);
    QCOMPARE(int(r.Limiter.Threshold), 30);
    QCOMPARE(int(r.Mute), 1);
    QCOMPARE(int(std::uint16_t(r.Delay)), 700);
    QCOMPARE(int(r.Mix[1].Level), 120);
    QVERIFY(f.Get<CBitButton>(M::IdMute1)->IsChecked());
    // The record after it is untouched, and a stray second-side notification goes nowhere.
    const OutputChannel before = f.Rec(1, record + 1);
    f.Slide(M::IdDelay2, 900);
    QVERIFY(std::memcmp(&before, &f.Rec(1, record + 1), sizeof(OutputChannel)) == 0);
    // SYNC is no use here: a click only reloads.
    f.page->ToggleSync();
    // Adding the flags lets one comparison cover the three pairs.
    QCOMPARE(int(f.st.Image.OutputSync[0]) + f.st.Image.OutputSync[2] + f.st.Image.OutputSync[3], 0);
    // Back on a pair tab everything returns.
    f.Show(kSurround);
    for (int id : {M::IdSync, M::IdLeft, M::IdRight, M::IdMute2, M::IdDelay2})
        QVERIFY(f.Visible(id));
}

void OutputPageTest::valueDisplays_data()
{
    // The slider id, the id of the field that shows its value, the raw code to set, and the text
    // expected for it.
    QTest::addColumn<int>("slider");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("level top") << int(M::IdLevelSlider) << M::LevelValueId(0) << 200 << "200%";
    QTest::newRow("reverb level") << M::IdLevelSlider + 4 << M::LevelValueId(4) << 37 << "37%";
    // The threshold text is the code minus 22: code 0 reads -22dB and code 34 reads 12dB.
    QTest::newRow("limit lowest") << int(M::IdLimitThreshold) << int(M::IdLimitThresholdValue) << 0 << "-22dB";
    QTest::newRow("limit top") << int(M::IdLimitThreshold) << int(M::IdLimitThresholdValue) << 34 << "12dB";
    QTest::newRow("attack") << int(M::IdLimitAttack) << int(M::IdLimitAttackValue) << 19 << "400ms";
    QTest::newRow("release") << int(M::IdLimitRelease) << int(M::IdLimitReleaseValue) << 7 << "Atk X32";
    QTest::newRow("ratio") << int(M::IdLimitRatio) << int(M::IdLimitRatioValue) << 40 << "100";
    // One delay code is a tenth of a millisecond, so 1500 reads 150.0ms and 1 reads 0.1ms.
    QTest::newRow("delay top") << int(M::IdDelay1) << int(M::IdDelay1Value) << 1500 << "150.0ms";
    QTest::newRow("delay step") << int(M::IdDelay2) << int(M::IdDelay2Value) << 1 << "0.1ms";
}

void OutputPageTest::valueDisplays()
{
    QFETCH(int, slider);
    QFETCH(int, value);
    QFETCH(int, code);
    Output f;
    f.Slide(slider, code);
    QTEST(f.Shown(value), "text");
    // Reloaded from the image, the same text.
    f.Get<CEditStatic>(value)->SetValue(code == 0 ? 5 : 0);
    f.page->LoadFromImage();
    QTEST(f.Shown(value), "text");
    QCOMPARE(f.Get<CBitmapSlider>(slider)->GetPosition(), code);
}

void OutputPageTest::rightSideFollowsMixButLimiterStaysLeft()
{
    Output f(kSurround);
    f.Click(M::IdRight);
    QCOMPARE(f.page->CurrentView(), 15);
    QCOMPARE(f.page->CurrentRecord(), int(OutSurroundR));
    QVERIFY(f.Get<CBitButton>(M::IdRight)->IsChecked() && !f.Get<CBitButton>(M::IdLeft)->IsChecked());
    QCOMPARE(f.page->CurveView()->ViewId(), 15);
    // Comparing pointers proves that strip and curve share one band object, so an edit through
    // either is seen by the other.
    QCOMPARE(f.page->Strip(3)->Band(), f.page->CurveView()->BandSet()->GetAt(3));

    // Made with the right side selected. Mix level, phase and the low-pass type go to the right
    // record, the limiter goes to the left one, and the two delays and IdMute2 address a fixed
    // side whichever is selected.
    f.Slide(M::LevelSliderId(MixEchoB), 150);
    f.Click(M::PhaseId(MixEchoB));
    f.Slide(M::IdLimitRatio, 12);
    f.Slide(M::IdDelay1, 100);
    f.Slide(M::IdDelay2, 1500);
    f.Click(M::IdMute2);
    f.Choose(M::IdLpfType, 4);
    const OutputChannel& left = f.Rec(1, OutSurroundL);
    const OutputChannel& right = f.Rec(1, OutSurroundR);
    QCOMPARE(int(right.Mix[MixEchoB].Level), 150);
    QCOMPARE(int(right.Mix[MixEchoB].Phase), 1);
    QCOMPARE(int(left.Mix[MixEchoB].Level), 0);
    QCOMPARE(int(left.Limiter.Ratio), 12);
    QCOMPARE(int(right.Limiter.Ratio), 0);
    QCOMPARE(int(std::uint16_t(left.Delay)), 100);
    QCOMPARE(int(std::uint16_t(right.Delay)), 1500);
    // Distance is the delay times 340 m/s: code 1500 is 150 ms, giving 51.000m, and code 100 is 10
    // ms, giving 3.400m.
    QCOMPARE(f.Shown(M::IdDistance2), QStringLiteral("51.000m"));
    QCOMPARE(f.Shown(M::IdDistance1), QStringLiteral("3.400m"));
    QCOMPARE(int(right.Mute), 1);
    QCOMPARE(int(left.Mute), 0);
    QCOMPARE(int(right.Lpf.Type), 4);
    QCOMPARE(int(left.Lpf.Type), 0);

    // The pair view survives a trip to another tab; distances load with their delays.
    f.Show(kMain);
    QCOMPARE(f.page->CurrentView(), 8);
    f.Show(kSurround);
    QCOMPARE(f.page->CurrentView(), 15);
    QCOMPARE(f.Shown(M::IdDistance2), QStringLiteral("51.000m"));
}

void OutputPageTest::phaseButtonsShowTheirOwnByteAfterAReload()
{
    Output f(kMain);
    for (int s = 0; s < M::kSources; ++s)
        f.Rec(1, OutMainL).Mix[s].Phase = static_cast<u8>(s % 2);
    f.page->LoadFromImage();
    for (int s = 0; s < M::kSources; ++s) {
        CBitButton* phase = f.Get<CBitButton>(M::IdPhase + s);
        QCOMPARE(phase->IsChecked(), s % 2 == 1);
        // The picture is checked as well as the flag: bitmap 160 goes with phase 1 and 161 with
        // phase 0.
        QCOMPARE(phase->CurrentBitmap(), s % 2 == 1 ? 160 : 161);
    }
    // Source 2 was loaded with phase 0, so one click must bring it to 1.
    f.Click(M::IdPhase + 2);
    QCOMPARE(int(f.Rec(1, OutMainL).Mix[2].Phase), 1);
    QVERIFY(f.Get<CBitButton>(M::IdPhase + 2)->IsChecked());
}

void OutputPageTest::discoEditsGroupTwo()
{
    Output f(kRear);
    // Levels the shadow before the first click, so the frames drained below come from this test's
    // edits and not from the initial image.
    f.SyncShadows();
    f.Click(M::IdSceneAuto + 2);
    QCOMPARE(int(f.st.Image.OutputMode), 2);
    QVERIFY(f.Get<CBitButton>(M::IdSceneAuto + 2)->IsChecked());
    QVERIFY(!f.Get<CBitButton>(M::IdSceneAuto + 1)->IsChecked());
    auto* sets = dynamic_cast<EqBandSets*>(f.st.BandSets);
    // QVERIFY leaves the test when the cast gives null, which protects the dereferences that
    // follow.
    QVERIFY(sets);
    // Output band sets lie group after group, with kOutputChannels sets in each. Group g's set is
    // at kFirstOutputSet + (g - 1) * kOutputChannels + record, so group 2 skips one block and
    // group 3, further down, skips two.
    CKTVEQ& group2RearL = sets->Set(kFirstOutputSet + kOutputChannels + OutRearL);
    QCOMPARE(f.page->CurveView()->BandSet(), &group2RearL);
    QCOMPARE(f.page->Strip(0)->Band(), group2RearL.GetAt(0));

    f.Slide(M::LevelSliderId(MixMusic), 90);
    f.Type(f.page->Strip(2)->GainEdit(), QStringLiteral("6"));
    f.Slide(M::IdHpfSlider, 40);
    QCOMPARE(int(f.Rec(2, OutRearL).Mix[MixMusic].Level), 90);
    // Gain is stored as five codes per dB around 120, so 6 dB becomes 120 + 6 * 5 = 150. Group 1
    // still holding 120 below means it is still flat.
    QCOMPARE(int(f.Rec(2, OutRearL).Eq[2].Gain), 150);
    QCOMPARE(int(std::uint16_t(f.Rec(2, OutRearL).Hpf.Freq)), 40);
    QCOMPARE(int(f.Rec(1, OutRearL).Mix[MixMusic].Level), 0);
    QCOMPARE(int(f.Rec(1, OutRearL).Eq[2].Gain), 120);

    // The processor hears of group 2 first, so the edits with group 2's indices land there.
    const std::vector<Frame> frames = Drain(f.st);
    QVERIFY(!frames.empty());
    // The order matters as much as the content: the mode frame has to lead, because the level
    // frame is only searched for somewhere behind it.
    QCOMPARE(frames.front().code, int(code::OutputMode));
    QCOMPARE(frames.front().index, 2);
    bool level = false;
    for (const Frame& fr : frames)
        level = level || (fr.code == code::Level && fr.index == 8 + 5 * 3 + MixMusic && fr.data == 90);
    QVERIFY(level);

    // A read-back that brings another group: strips and curve follow it on the reload.
    f.st.Image.OutputMode = 3;
    f.page->LoadFromImage();
    CKTVEQ& group3RearL = sets->Set(kFirstOutputSet + 2 * kOutputChannels + OutRearL);
    QCOMPARE(f.page->CurveView()->BandSet(), &group3RearL);
    QCOMPARE(f.page->Strip(0)->Band(), group3RearL.GetAt(0));
    QVERIFY(f.Get<CBitButton>(M::IdSceneAuto + 3)->IsChecked());
}

void OutputPageTest::syncOffCopiesRearInEveryGroupWithoutFrames()
{
    Output f(kRear);
    // The values depend on g, so a copy taken from the wrong group would show. Mute and Delay are
    // given different values on the two sides because they must survive the copy.
    for (int g = 1; g <= 3; ++g) {
        OutputChannel& l = f.Rec(g, OutRearL);
        l.Mix[MixReverb].Level = static_cast<u8>(10 * g);
        l.Eq[4].Gain = static_cast<u8>(100 + g);
        l.Limiter.Attack = static_cast<u8>(g);
        l.Lpf.Freq = static_cast<std::uint16_t>(200 + g);
        l.Mute = 1;
        l.Delay = static_cast<std::uint16_t>(300 + g);
        f.Rec(g, OutRearR).Mute = 0;
        f.Rec(g, OutRearR).Delay = static_cast<std::uint16_t>(900 + g);
    }
    f.SyncShadows(); // all of it already on the processor

    f.Click(M::IdSync);
    QCOMPARE(int(f.st.Image.OutputSync[2]), 1);
    QVERIFY(f.Get<CBitButton>(M::IdSync)->IsChecked());
    QVERIFY(!f.Enabled(M::IdLeft) && !f.Enabled(M::IdRight));
    std::vector<Frame> frames = Drain(f.st);
    // Linking sends one flag frame and nothing else. The right record is not rewritten at this
    // point; that happens when the link is released.
    QCOMPARE(frames.size(), std::size_t(1));
    QCOMPARE(frames[0].code, int(code::LinkFlags));
    QCOMPARE(frames[0].index, 4);
    QCOMPARE(frames[0].data, 1);

    f.Click(M::IdSync);
    QCOMPARE(int(f.st.Image.OutputSync[2]), 0);
    for (int g = 1; g <= 3; ++g) {
        const OutputChannel& l = f.Rec(g, OutRearL);
        const OutputChannel& r = f.Rec(g, OutRearR);
        QCOMPARE(int(r.Mute), 0);
        QCOMPARE(int(std::uint16_t(r.Delay)), 900 + g);
        // The expected right record is the left one with the right side's own mute and delay put
        // back. Comparing all the bytes with memcmp also covers fields this test never set.
        OutputChannel expect = l;
        expect.Mute = r.Mute;
        expect.Delay = r.Delay;
        QVERIFY2(std::memcmp(&expect, &r, sizeof(OutputChannel)) == 0, qPrintable(QString::number(g)));
    }
    // Only the flag goes out; the copy itself is already on both sides.
    frames = Drain(f.st);
    QCOMPARE(frames.size(), std::size_t(1));
    QCOMPARE(frames[0].code, int(code::LinkFlags));
    QCOMPARE(frames[0].data, 0);
    QVERIFY(f.Enabled(M::IdLeft) && f.Enabled(M::IdRight));
    QVERIFY(f.Get<CBitButton>(M::IdLeft)->IsChecked());
    // The right side's band objects carry the copied codes.
    f.Click(M::IdRight);
    // Group 1 is on show, so Eq[4].Gain is 100 + 1 = 101, and (101 - 120) / 5 gives -3.8. The
    // reverb level is 10 * 1, shown as 10%.
    QCOMPARE(f.page->Strip(4)->GainEdit()->text(), QStringLiteral("-3.8"));
    QCOMPARE(f.Shown(M::LevelValueId(MixReverb)), QStringLiteral("10%"));
}

void OutputPageTest::syncOnFromTheRightSelectsTheLeft()
{
    Output f(kRear);
    f.Click(M::IdRight);
    QCOMPARE(f.page->CurrentView(), 13);
    f.Click(M::IdSync);
    QCOMPARE(f.page->CurrentView(), 12);
    QCOMPARE(f.page->CurrentRecord(), int(OutRearL));
    QCOMPARE(f.page->CurveView()->ViewId(), 12);
    QCOMPARE(f.page->Strip(0)->ViewId(), 12);
    for (int id : {M::IdLeft, M::IdRight}) {
        QVERIFY(!f.Enabled(id));
        // While linked, neither side button is checked, even though the left record is the one
        // being edited.
        QVERIFY(!f.Get<CBitButton>(id)->IsChecked());
    }
    // Linked, a side click that still arrives changes neither the side nor the link.
    f.page->SelectSide(13);
    QCOMPARE(f.page->CurrentView(), 12);
    QCOMPARE(int(f.st.Image.OutputSync[2]), 1);
    f.Slide(M::LevelSliderId(MixMic), 77);
    QCOMPARE(int(f.Rec(1, OutRearL).Mix[MixMic].Level), 77);
    // A linked edit is stored in the left record alone. The right one keeps its old value until
    // SYNC is switched off and the left is copied over.
    QCOMPARE(int(f.Rec(1, OutRearR).Mix[MixMic].Level), 0);
}

void OutputPageTest::linkedImageLoadsTheLeftSide()
{
    // A preset with the main pair linked arrives while Main R is shown.
    Output f(kMain);
    f.Click(M::IdRight);
    f.st.Image.OutputSync[0] = 1;
    // Different levels on the two sides, so the value shown tells which record was loaded.
    f.Rec(1, OutMainL).Mix[MixMusic].Level = 11;
    f.Rec(1, OutMainR).Mix[MixMusic].Level = 22;
    f.page->LoadFromImage();
    QCOMPARE(f.page->CurrentView(), 8);
    QCOMPARE(f.page->Strip(0)->ViewId(), 8);
    QCOMPARE(f.Get<CEditStatic>(M::LevelValueId(MixMusic))->Code(), 11);
    QVERIFY(f.Get<CBitButton>(M::IdSync)->IsChecked());
}

void OutputPageTest::highPassDragMovesEditAndSlider()
{
    Output f(kMain);
    f.Choose(M::IdHpfType, 8);
    f.Slide(M::IdHpfSlider, 156);
    CFStatic* view = f.page->CurveView();
    CFilter* hpf = view->BandSet()->GetHighPass();
    QCOMPARE(int(std::uint16_t(hpf->Crossover()->Freq)), 156);
    // Redrawn before the marker is read, so the mouse is aimed at where the marker stands for code
    // 156.
    view->Redraw(-1, false);
    const QPoint from = hpf->MarkerCentre();
    // Hovering is what makes the filter the current band, so this move has to come before the
    // press.
    Send(*view, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    QCOMPARE(view->CurrentBand(), hpf);
    Send(*view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    const QPoint to(from.x() + 120, from.y());
    // As Qt reports a drag, the move names no button of its own but lists the left one as held.
    // The release below names the left button and has none held.
    Send(*view, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    Send(*view, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    const int moved = std::uint16_t(f.Rec(1, OutMainL).Hpf.Freq);
    QVERIFY(moved > 156);
    // Waits with the event loop running, since the edit may be updated after the mouse events have
    // returned. The slider is then checked without waiting, so it has to be up to date by the time
    // the edit is.
    QTRY_COMPARE(f.Get<CNumEdit>(M::IdHpfFreq)->Code(), moved);
    QCOMPARE(f.Get<CBitmapSlider>(M::IdHpfSlider)->GetPosition(), moved);
    // The low-pass edit still shows the top frequency code, so the drag moved only the filter it
    // grabbed.
    QCOMPARE(f.Get<CNumEdit>(M::IdLpfFreq)->Code(), int(kFreqCodeMax));
}

void OutputPageTest::curveAndStripReportsHighlight()
{
    Output f(kMain);
    // Emits the curve's own signal with view 8 and band 6, which tests the page's reaction without
    // aiming the mouse.
    emit f.page->CurveView()->eqViewChanged(8, 6);
    QCOMPARE(f.page->SelectedStrip(), f.page->Strip(6));
    QCOMPARE(f.page->Strip(6)->NumberLabel()->TextColour(), PageBinder::StripHighlightColour());
    // Focus can arrive late, so this waits for it.
    QTRY_VERIFY(f.page->Strip(6)->GainEdit()->hasFocus());
    f.Type(f.page->Strip(2)->GainEdit(), QStringLiteral("-3"));
    // Minus 3 dB is 120 - 3 * 5 = 105. Typing in a strip also moves the highlight there, and the
    // strip that had it goes back to the normal colour.
    QCOMPARE(int(f.Rec(1, OutMainL).Eq[2].Gain), 105);
    QCOMPARE(f.page->SelectedStrip(), f.page->Strip(2));
    QCOMPARE(f.page->Strip(6)->NumberLabel()->TextColour(), PageBinder::StripNumberColour());
    // A crossover report touches no strip.
    emit f.page->CurveView()->eqViewChanged(8, 11);
    QCOMPARE(f.page->SelectedStrip(), f.page->Strip(2));
    // Another tab starts without a highlight.
    f.Show(kCenter);
    QVERIFY(!f.page->SelectedStrip());
    QCOMPARE(f.page->Strip(2)->NumberLabel()->TextColour(), PageBinder::StripNumberColour());
}

void OutputPageTest::eqResetAndPassTouchOnlyTheEditedChannel()
{
    Output f(kMain);
    // Both sides start at code 90, which is -6 dB, so the reset is visible on the right and any
    // spill onto the left would be too.
    for (int k : {OutMainL, OutMainR})
        for (EqBand& band : f.Rec(1, k).Eq)
            band.Gain = 90;
    f.Rec(1, OutMainR).Hpf.Type = 3;
    f.page->LoadFromImage();
    f.Click(M::IdRight);
    f.Click(M::IdEqReset);
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(int(f.Rec(1, OutMainR).Eq[i].Gain), 120);
        QCOMPARE(int(f.Rec(1, OutMainR).Eq[i].Type), 1);
        QCOMPARE(int(f.Rec(1, OutMainL).Eq[i].Gain), 90);
    }
    // The reset covers the EQ bands and leaves the crossover type as it was.
    QCOMPARE(int(f.Rec(1, OutMainR).Hpf.Type), 3);
    QCOMPARE(f.page->Strip(9)->FreqEdit()->text(), QStringLiteral("3700"));
    QCOMPARE(f.page->Strip(0)->GainEdit()->text(), QStringLiteral("0.0"));

    f.Click(M::IdEqPass);
    QCOMPARE(int(f.Rec(1, OutMainR).EqBypass), 1);
    QCOMPARE(int(f.Rec(1, OutMainL).EqBypass), 0);
    QVERIFY(f.Get<CBitButton>(M::IdEqPass)->IsChecked());
    QVERIFY(f.page->CurveView()->BypassShown());
    // The caption stays the same while bypass is on; the checked state and the curve show it
    // instead.
    QCOMPARE(f.Get<CBitButton>(M::IdEqPass)->text(), QStringLiteral("EQ Pass"));
}

void OutputPageTest::tabCaptions_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("chinese");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("mute");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("delay");
    QTest::newRow("main en") << kMain << 0 << "Main L" << "Main R" << "L Mute" << "Main Limit" << "Left Delay";
    QTest::newRow("rear zh") << kRear << 1 << QString::fromUtf8("后左") << QString::fromUtf8("后右")
                             << QString::fromUtf8("左静音") << QString::fromUtf8("后置输出压限")
                             << QString::fromUtf8("左声道延时");
    QTest::newRow("surround en") << kSurround << 0 << "Surround L" << "Surround R" << "L Mute" << "Surround Limit"
                                 << "Left Delay";
    // Empty side captions mark the tabs without a left and right pair. The test skips its pair
    // checks for these rows.
    QTest::newRow("sub zh") << kSub << 1 << QString() << QString() << QString::fromUtf8("静音")
                            << QString::fromUtf8("超低压限") << QString::fromUtf8("超低延时");
    QTest::newRow("center en") << kCenter << 0 << QString() << QString() << "Mute" << "Center Limit"
                               << "Center Delay";
}

void OutputPageTest::tabCaptions()
{
    QFETCH(int, tab);
    QFETCH(int, chinese);
    QFETCH(QString, left);
    // Shown in the other language first: the switch re-texts the tab's own captions too.
    Output f(tab, 1, 1 - chinese);
    // The page reads the shared language flag, so it is changed first and ApplyLanguage is then
    // called to put the new texts in place.
    f.ui.IsChinese = chinese;
    f.page->ApplyLanguage();
    if (!left.isEmpty()) {
        QCOMPARE(f.Get<CBitButton>(M::IdLeft)->text(), left);
        QTEST(f.Get<CBitButton>(M::IdRight)->text(), "right");
        QCOMPARE(f.Get<CBitButton>(M::IdMute2)->text(), chinese ? QString::fromUtf8("右静音") : QStringLiteral("R Mute"));
        QCOMPARE(f.Get<CFontStatic>(M::IdDelay2Caption)->Text(),
                 chinese ? QString::fromUtf8("右声道延时") : QStringLiteral("Right Delay"));
    }
    // QTEST fetches the expected column by itself, so mute, limit and delay need no QFETCH above.
    QTEST(f.Get<CBitButton>(M::IdMute1)->text(), "mute");
    QTEST(f.Get<CFontStatic>(M::IdLimitTitle)->Text(), "limit");
    QTEST(f.Get<CFontStatic>(M::IdDelay1Caption)->Text(), "delay");
    QCOMPARE(f.Get<CBitButton>(M::IdSceneAuto + 2)->text(), chinese ? QString::fromUtf8("热舞") : QStringLiteral("Disco"));
    QCOMPARE(f.Get<CBitButton>(M::IdEqPass)->text(), QStringLiteral("EQ Pass"));
}

// Supplies main, with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(OutputPageTest)
#include "output_page_test.moc"
