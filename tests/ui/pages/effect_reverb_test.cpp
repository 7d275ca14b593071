// The reverb page under the effect page, driven through its controls.
#include "effect_fixture.h"

#include "model/Codecs.h"

using namespace kelvo;
using Fixture = test::EffectFixture;
using R = CRevDlg;
using test::SameBytes;

namespace {

// The effect page showing the reverb.
struct ReverbFixture : Fixture {
    // Selecting the reverb during construction is why the tests can expect view id 6 on the curve
    // without choosing a page first.
    explicit ReverbFixture(int fullMode = 1) : Fixture(fullMode) { Click(CEffectDlg::IdReverb); }
};

} // namespace

class EffectReverbTest : public QObject {
    Q_OBJECT
private slots:
    void sliderRows_data();
    void sliderRows();
    void scaledFieldsShowTheQuotient();
    void phaseButtonsShowTheirOwnByte();
    void crossoversAndCurveReports();
    void eqResetAndPassTouchOnlyTheReverb();
};

void EffectReverbTest::sliderRows_data()
{
    QTest::addColumn<int>("slider");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset"); // in ReverbBlock
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("stored");
    // QtTest checks each streamed value against the declared column type, so the size_t from
    // offsetof and the control ids are all converted to int.
    const auto at = [](std::size_t o) { return int(o); };
    QTest::newRow("wet") << int(R::IdWetSlider) << int(R::IdWetValue) << 55 << "55%" << at(offsetof(ReverbBlock, WetLevel)) << 1 << 55;
    QTest::newRow("dry") << int(R::IdDrySlider) << int(R::IdDryValue) << 100 << "100%" << at(offsetof(ReverbBlock, DryLevel)) << 1 << 100;
    // One pre-delay step is 2 ms and is stored as 20, ten times the shown number: position 100
    // shows 200ms and stores 2000, which no longer fits one byte.
    QTest::newRow("pre-delay top") << int(R::IdPreDelaySlider) << int(R::IdPreDelayValue) << 100 << "200ms" << at(offsetof(ReverbBlock, PreDelay)) << 2 << 2000;
    QTest::newRow("pre-delay step") << int(R::IdPreDelaySlider) << int(R::IdPreDelayValue) << 3 << "6ms" << at(offsetof(ReverbBlock, PreDelay)) << 2 << 60;
    // The largest value any page writes into a 16-bit field.
    QTest::newRow("time top") << int(R::IdTimeSlider) << int(R::IdTimeValue) << 100 << "5000ms" << at(offsetof(ReverbBlock, Time)) << 2 << 50000;
    // One time step is 50 ms stored as 500, so the full travel of 100 steps gives 50000. That fits
    // an unsigned 16-bit field but would turn negative in a signed one.
    QTest::newRow("time step") << int(R::IdTimeSlider) << int(R::IdTimeValue) << 1 << "50ms" << at(offsetof(ReverbBlock, Time)) << 2 << 500;
    // One step past the end must give the same result as 100; unclamped it would store 50500.
    QTest::newRow("time clamps") << int(R::IdTimeSlider) << int(R::IdTimeValue) << 101 << "5000ms" << at(offsetof(ReverbBlock, Time)) << 2 << 50000;
}

void EffectReverbTest::sliderRows()
{
    QFETCH(int, slider);
    QFETCH(int, value);
    QFETCH(int, position);
    QFETCH(QString, text);
    QFETCH(int, offset);
    QFETCH(int, width);
    QFETCH(int, stored);
    ReverbFixture f;
    Bytes(f.st.Image.Reverb)[offset] = 3; // start elsewhere so the write is seen
    // Both copies are taken before the slide so that the comparisons at the end cover everything
    // it does.
    const ReverbBlock spare = f.st.Image.ReverbB;
    const EchoBlock a = f.st.Image.EchoA;
    Fixture::SlideOn(f.rev(), slider, position);
    QCOMPARE(Fixture::ShownOn(f.rev(), value), text);
    const u8* bytes = Bytes(f.st.Image.Reverb) + offset;
    // Two-byte fields are put together low byte first: 50000 is stored as 0x50, 0xC3, and 0x50 |
    // 0xC3 << 8 gives 50000 again. The bytes promote to int before the shift, so the high one is
    // not lost.
    QCOMPARE(width == 2 ? bytes[0] | bytes[1] << 8 : int(bytes[0]), stored);
    // The spare reverb copy is never edited, and no echo is.
    QVERIFY(SameBytes(spare, f.st.Image.ReverbB));
    QVERIFY(SameBytes(a, f.st.Image.EchoA));
}

void EffectReverbTest::scaledFieldsShowTheQuotient()
{
    ReverbFixture f;
    // Neither value is a whole number of steps: 750 / 500 is 1.5 and 39 / 20 is 1.95. Both must
    // come out as position 1, which tells truncation from rounding, since rounding would give 2
    // for each.
    f.st.Image.Reverb.Time = 750;
    f.st.Image.Reverb.PreDelay = 39;
    // The fields were written behind the page's back, so the controls show them only after a
    // reload.
    f.page->LoadFromImage();
    QCOMPARE(Fixture::ShownOn(f.rev(), R::IdTimeValue), QStringLiteral("50ms"));
    QCOMPARE(Fixture::On<CBitmapSlider>(f.rev(), R::IdTimeSlider)->GetPosition(), 1);
    QCOMPARE(Fixture::ShownOn(f.rev(), R::IdPreDelayValue), QStringLiteral("2ms"));
    QCOMPARE(Fixture::On<CBitmapSlider>(f.rev(), R::IdPreDelaySlider)->GetPosition(), 1);
    // Showing 50ms must not write the truncated 500 back; a value between two steps survives until
    // the user moves the slider.
    QCOMPARE(int(f.st.Image.Reverb.Time), 750);
    // A move stores the whole step, 2 * 500 = 1000, and the odd 250 is gone.
    Fixture::SlideOn(f.rev(), R::IdTimeSlider, 2);
    QCOMPARE(int(f.st.Image.Reverb.Time), 1000);
}

void EffectReverbTest::phaseButtonsShowTheirOwnByte()
{
    ReverbFixture f;
    // The expected record differs from the starting one in a single byte, so the full comparison
    // also catches a click that changes any other reverb field.
    ReverbBlock expected = f.st.Image.Reverb;
    Fixture::ClickOn(f.rev(), R::IdWetPhase);
    expected.WetPhase = 1;
    QVERIFY(SameBytes(expected, f.st.Image.Reverb));
    QVERIFY(Fixture::On<CBitButton>(f.rev(), R::IdWetPhase)->IsChecked());
    QVERIFY(!Fixture::On<CBitButton>(f.rev(), R::IdDryPhase)->IsChecked());
    // The two unequal pairs expose a button that reads the other one's byte, which equal values
    // would hide. The last pair leaves both bytes at 1, and the click after the loop relies on
    // that.
    for (const auto& [wet, dry] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{1, 1}}) {
        f.st.Image.Reverb.WetPhase = u8(wet);
        f.st.Image.Reverb.DryPhase = u8(dry);
        f.page->LoadFromImage();
        QCOMPARE(Fixture::On<CBitButton>(f.rev(), R::IdWetPhase)->IsChecked(), wet == 1);
        QCOMPARE(Fixture::On<CBitButton>(f.rev(), R::IdDryPhase)->IsChecked(), dry == 1);
    }
    // This click has to switch a set phase off, where the first one switched a clear phase on.
    Fixture::ClickOn(f.rev(), R::IdDryPhase);
    QCOMPARE(int(f.st.Image.Reverb.DryPhase), 0);
    QCOMPARE(int(f.st.Image.Reverb.WetPhase), 1);
}

void EffectReverbTest::crossoversAndCurveReports()
{
    ReverbFixture f;
    CFStatic* view = f.page->CurveView();
    CKTVEQ* set = view->BandSet();
    // The curve numbers its views across pages, and 6 is the reverb's. The same number goes first
    // in the reports emitted below.
    QCOMPARE(view->ViewId(), 6);
    Fixture::ChooseOn(f.rev(), R::IdHpfType, 2);
    // Typing 1000 must land on frequency code 204 in the record, the band object and the slider
    // alike.
    f.Type(Fixture::On<CNumEdit>(f.rev(), R::IdHpfFreq), QStringLiteral("1000"));
    QCOMPARE(int(f.st.Image.Reverb.Hpf.Type), 2);
    QCOMPARE(int(f.st.Image.Reverb.Hpf.Freq), 204);
    QCOMPARE(set->GetHighPass()->GetFreqCode(), 204);
    QCOMPARE(Fixture::On<CBitmapSlider>(f.rev(), R::IdHpfSlider)->GetPosition(), 204);
    // The seven bands take indexes 0 to 6, so the high-pass is 7 and the low-pass 8.
    QCOMPARE(view->HighlightIndex(), 7);
    Fixture::SlideOn(f.rev(), R::IdLpfSlider, 250);
    QCOMPARE(int(f.st.Image.Reverb.Lpf.Freq), 250);
    QCOMPARE(set->GetLowPass()->GetFreqCode(), 250);
    QCOMPARE(view->HighlightIndex(), 8);
    // The curve moved the low-pass.
    set->GetLowPass()->SetCrossoverFreqCode(111);
    // Changing the band object by code does not tell the page, so the report is emitted here as
    // the curve would do it. QTRY_COMPARE runs the event loop while it waits, which lets a
    // reaction that is not immediate still count.
    emit view->eqViewChanged(6, 8);
    QTRY_COMPARE(Fixture::On<CNumEdit>(f.rev(), R::IdLpfFreq)->Code(), 111);
    QCOMPARE(Fixture::On<CBitmapSlider>(f.rev(), R::IdLpfSlider)->GetPosition(), 111);
    // A band of the reverb lights its strip; the echo page, hidden, is left alone.
    emit view->eqViewChanged(6, 6);
    // With seven bands no scrolling is involved, so band index 6 is also strip 6.
    QTRY_COMPARE(f.rev().Strips().Selected(), f.rev().Strips().Strip(6));
    QVERIFY(!f.echo().Strips().Selected());
    // The strip must hold the very band object the curve draws, not an equal one, or edits on one
    // side would not show on the other.
    QCOMPARE(f.rev().Strips().Strip(6)->Band(), set->GetAt(6));
}

void EffectReverbTest::eqResetAndPassTouchOnlyTheReverb()
{
    ReverbFixture f;
    // Each field gets a value the reset does not produce, and the echo gets different ones, so a
    // missed field or a reset of the wrong block shows up.
    for (EqBand& band : f.st.Image.Reverb.Eq)
        band = EqBand{U16(40), 150, 60, 3};
    for (EqBand& band : f.st.Image.EchoA.Eq)
        band = EqBand{U16(41), 151, 61, 2};
    // Writing the image leaves the band objects on their old codes. They are reloaded first, then
    // the page, whose strips show those objects.
    f.st.ReloadBandSet(BandSetObserver::kAll);
    f.page->LoadFromImage();
    const EchoBlock a = f.st.Image.EchoA;
    const ReverbBlock spare = f.st.Image.ReverbB;
    Fixture::ClickOn(f.rev(), R::IdEqReset);
    const double hz[7] = {20.5, 51.6, 135, 354, 926, 2420, 6350};
    for (int i = 0; i < 7; ++i) {
        const EqBand& band = f.st.Image.Reverb.Eq[i];
        // The record holds a frequency code rather than hertz, so the expected values go through
        // the same conversion.
        QCOMPARE(int(band.Freq), FreqCodeFromHz(hz[i]));
        // Gain is stored with an offset: 120 is flat and reads 0.0 in the strip.
        QCOMPARE(int(band.Gain), 120);
        QCOMPARE(int(band.Q), 10);
        QCOMPARE(int(band.Type), 1);
    }
    QVERIFY(SameBytes(a, f.st.Image.EchoA));
    QVERIFY(SameBytes(spare, f.st.Image.ReverbB));
    QCOMPARE(f.rev().Strips().Strip(3)->GainEdit()->text(), QStringLiteral("0.0"));
    QCOMPARE(f.page->CurveView()->ViewId(), 6);

    Fixture::ClickOn(f.rev(), R::IdEqPass);
    QCOMPARE(int(f.st.Image.Reverb.EqBypass), 1);
    // Compared with the copy taken earlier, so the test does not depend on the echo's starting
    // bypass.
    QCOMPARE(int(f.st.Image.EchoA.EqBypass), int(a.EqBypass));
    QVERIFY(f.page->CurveView()->BypassShown());
}

// QTEST_MAIN supplies main() and the application object. The class carries Q_OBJECT inside a .cpp,
// so its moc output has to be included after the class definition.
QTEST_MAIN(EffectReverbTest)
#include "effect_reverb_test.moc"
