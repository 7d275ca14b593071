// The effect page's engine selector and the echo page, driven through their controls.
#include "effect_fixture.h"

#include "model/Codecs.h"

using namespace kelvo;
using Fixture = test::EffectFixture;
using E = CEchoDlg;
using test::SameBytes;

// Tests the effect page, whose selector picks echo A, echo B or reverb as views 4, 5 and 6. Both
// echoes share one echo page, so a switch must rebind its strips, controls and curve to the other
// record, while the reverb has a page of its own. Edits travel from a control to the shown
// engine's block in the image, and band and crossover edits also have to match the band objects
// behind the curve. Many tests keep a copy of a block and compare it byte for byte afterwards,
// which exposes a stray write to a field nobody thought to check. Tests that change the image
// directly must have the page load it before they expect the controls to follow.
class EffectEchoTest : public QObject {
    Q_OBJECT
private slots:
    void opensOnEchoA();
    void selectorSwitchesEngines();
    void selectedEngineAgainDoesNothing();
    void loadingAndSwitchingWriteNothing();
    void sliderRows_data();
    void sliderRows();
    void scaledFieldsShowTheQuotient();
    void phaseButtonsToggleTheirOwnByte();
    void crossoversGoThroughTheBandObjects();
    void curveReportsGoToTheShownEngine();
    void eqResetAndPassTouchOnlyTheShownEcho();
    void easyModeDisablesTheExpertRows();
    void languageRetextsCaptions();
};

// Checks the state before any click: echo A selected, its page visible and the reverb page hidden,
// and exactly one of the three selector buttons checked.
void EffectEchoTest::opensOnEchoA()
{
    Fixture f;
    QCOMPARE(f.page->EffectSelect(), 4);
    QVERIFY(f.echo().isVisible());
    QVERIFY(!f.rev().isVisible());
    QVERIFY(f.Get<CBitButton>(CEffectDlg::IdEchoA)->IsChecked());
    QVERIFY(!f.Get<CBitButton>(CEffectDlg::IdEchoB)->IsChecked());
    QVERIFY(!f.Get<CBitButton>(CEffectDlg::IdReverb)->IsChecked());
    QCOMPARE(f.page->CurveView()->ViewId(), 4);
    // The sub-page sits beside the selector buttons, the curve below both.
    QCOMPARE(f.echo().pos(), QPoint(100, 0));
    QVERIFY(f.echo().geometry().bottom() < f.page->CurveView()->geometry().top());
    QVERIFY(f.Get<CBitButton>(CEffectDlg::IdEchoA)->geometry().right() < f.echo().x());
    // Seven strips of the seven bands, nothing to scroll.
    StripWindow& s = f.echo().Strips();
    QCOMPARE(s.StripCount(), 7);
    QVERIFY(!s.Trackbar()->isVisible());
    // Number labels count from 1 while strips and bands are indexed from 0.
    QCOMPARE(s.Strip(6)->NumberLabel()->Text(), QStringLiteral("7"));
    // The strip holds the very band object the curve uses, not a copy, so an edit on either side
    // is seen by the other.
    QCOMPARE(s.Strip(6)->Band(), f.page->CurveView()->BandSet()->GetAt(6));
}

// Walks from echo A to echo B, to the reverb and back to echo A, checking after each step which
// page, view and record are live.
void EffectEchoTest::selectorSwitchesEngines()
{
    Fixture f;
    StripWindow& s = f.echo().Strips();
    // Stands in for the user touching strip 2. The selection it makes has to be gone after the
    // switch, since it belonged to echo A.
    emit s.Strip(2)->eqBandChanged(2);
    QCOMPARE(s.Selected(), s.Strip(2));

    f.Click(CEffectDlg::IdEchoB);
    QCOMPARE(f.page->EffectSelect(), 5);
    QCOMPARE(f.page->CurveView()->ViewId(), 5);
    QVERIFY(!s.Selected());
    QCOMPARE(s.Strip(2)->NumberLabel()->TextColour(), PageBinder::StripNumberColour());
    CKTVEQ* echoB = f.page->CurveView()->BandSet();
    for (int i = 0; i < 7; ++i) {
        // Both the view id and the band pointer must change; a strip that kept either would go on
        // serving echo A.
        QCOMPARE(s.Strip(i)->ViewId(), 5);
        QCOMPARE(s.Strip(i)->Band(), echoB->GetAt(i));
    }
    QVERIFY(f.Get<CBitButton>(CEffectDlg::IdEchoB)->IsChecked());
    QVERIFY(!f.Get<CBitButton>(CEffectDlg::IdEchoA)->IsChecked());
    // Every control of the page now edits echo B.
    const EchoBlock a = f.st.Image.EchoA;
    Fixture::SlideOn(f.echo(), E::IdWetSlider, 64);
    f.Type(Fixture::On<CNumEdit>(f.echo(), E::IdLpfFreq), QStringLiteral("1000"));
    // 3 dB is 15 steps of 0.2 dB above code 120, hence the 135 expected below.
    f.Type(s.Strip(0)->GainEdit(), QStringLiteral("3"));
    QCOMPARE(int(f.st.Image.EchoB.WetLevel), 64);
    QCOMPARE(int(f.st.Image.EchoB.Lpf.Freq), 204);
    QCOMPARE(int(f.st.Image.EchoB.Eq[0].Gain), 135);
    QVERIFY(SameBytes(a, f.st.Image.EchoA));

    f.Click(CEffectDlg::IdReverb);
    QCOMPARE(f.page->EffectSelect(), 6);
    QCOMPARE(f.page->CurveView()->ViewId(), 6);
    QVERIFY(!f.echo().isVisible());
    QVERIFY(f.rev().isVisible());
    QVERIFY(f.Get<CBitButton>(CEffectDlg::IdReverb)->IsChecked());
    QVERIFY(!f.Get<CBitButton>(CEffectDlg::IdEchoB)->IsChecked());

    // Back to an echo: the echo page shows again, loaded from the engine chosen.
    f.st.Image.EchoA.WetLevel = 12;
    // Echo A's wet level was changed in the image while the reverb was shown, so 12% can appear
    // only if the switch loads the block again.
    f.Click(CEffectDlg::IdEchoA);
    QVERIFY(f.echo().isVisible());
    QVERIFY(!f.rev().isVisible());
    QCOMPARE(Fixture::ShownOn(f.echo(), E::IdWetValue), QStringLiteral("12%"));
    QCOMPARE(s.Strip(0)->ViewId(), 4);
}

// Clicking the engine that is already selected must neither reload the page nor drop the strip
// selection, and its button must stay checked.
void EffectEchoTest::selectedEngineAgainDoesNothing()
{
    Fixture f;
    StripWindow& s = f.echo().Strips();
    emit s.Strip(3)->eqBandChanged(3);
    f.st.Image.EchoA.WetLevel = 42; // changed underneath; only a reload would show it
    f.Click(CEffectDlg::IdEchoA);
    // The slider still shows the 0 it was loaded with; a reload would have moved it to 42.
    QCOMPARE(Fixture::On<CBitmapSlider>(f.echo(), E::IdWetSlider)->GetPosition(), 0);
    QCOMPARE(s.Selected(), s.Strip(3));
    QVERIFY(f.Get<CBitButton>(CEffectDlg::IdEchoA)->IsChecked());

    f.Click(CEffectDlg::IdReverb);
    f.st.Image.Reverb.WetLevel = 42;
    f.Click(CEffectDlg::IdReverb);
    // The same holds for the reverb, which has its own page and its own load.
    QCOMPARE(Fixture::On<CBitmapSlider>(f.rev(), CRevDlg::IdWetSlider)->GetPosition(), 0);
    QVERIFY(f.Get<CBitButton>(CEffectDlg::IdReverb)->IsChecked());
}

// Showing a value must never alter it. The test loads and switches with values the sliders cannot
// represent, then compares the whole image with a copy taken before.
void EffectEchoTest::loadingAndSwitchingWriteNothing()
{
    Fixture f;
    // Odd values everywhere the page reads, so a write-back on load would show.
    for (EchoBlock* e : {&f.st.Image.EchoA, &f.st.Image.EchoB}) {
        // 1234 is no multiple of 10 and 4999 no multiple of 20, so writing the slider positions
        // back would turn them into 1230 and 4980.
        e->PreDelay = 1234;
        e->Delay = 4999;
        e->Hpf.Type = 5;
        e->Lpf.Freq = 300;
    }
    f.st.Image.Reverb.Time = 49999;
    // The records were changed directly, so the band objects have to be read again before the page
    // uses them.
    f.st.ReloadBandSet(BandSetObserver::kAll);
    // This copy is the baseline for both halves of the test: no difference after the switching,
    // and two bytes at most after the one edit.
    f.st.SentImage = f.st.Image;
    // The page opens on echo A, so this order enters each engine at least once and the reverb
    // twice, from a different echo each time.
    for (int id : {CEffectDlg::IdEchoB, CEffectDlg::IdReverb, CEffectDlg::IdEchoA, CEffectDlg::IdReverb})
        f.Click(id);
    f.page->LoadFromImage();
    QVERIFY(SameBytes(f.st.SentImage, f.st.Image));
    // One edit, one field: the sync engine finds only the bytes of the 16-bit delay.
    f.Click(CEffectDlg::IdEchoB);
    // Position 200 at 20 stored units per step gives 4000. Both bytes change, from 0x1387 to
    // 0x0FA0.
    Fixture::SlideOn(f.echo(), E::IdDelaySlider, 200);
    const int at = int(offsetof(ParamImage, EchoB) + offsetof(EchoBlock, Delay));
    // Goes through the image byte by byte so that a failure names the offset of the stray write.
    for (int i = 0; i < int(sizeof(ParamImage)); ++i) {
        if (i != at && i != at + 1)
            QVERIFY2(Bytes(f.st.Image)[i] == Bytes(f.st.SentImage)[i], qPrintable(QString::number(i)));
    }
    QCOMPARE(int(f.st.Image.EchoB.Delay), 4000);
}

// Each row gives the ids of a slider and its value label, the position to set, the text expected,
// and the offset, width and content of the stored field. The offset lets one test body serve every
// field of the block.
void EffectEchoTest::sliderRows_data()
{
    QTest::addColumn<int>("slider");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset"); // in EchoBlock
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("stored");
    // Qt Test wants the type of each value to match its column exactly, so size_t offsets and enum
    // ids are converted to int.
    const auto at = [](std::size_t o) { return int(o); };
    QTest::newRow("wet") << int(E::IdWetSlider) << int(E::IdWetValue) << 100 << "100%" << at(offsetof(EchoBlock, WetLevel)) << 1 << 100;
    QTest::newRow("dry") << int(E::IdDrySlider) << int(E::IdDryValue) << 37 << "37%" << at(offsetof(EchoBlock, DryLevel)) << 1 << 37;
    QTest::newRow("repeat") << int(E::IdRepeatSlider) << int(E::IdRepeatValue) << 90 << "90%" << at(offsetof(EchoBlock, Repeat)) << 1 << 90;
    // The repeat level ends at 90: a position of 99 is cut back before it is stored, and the label
    // shows the limit too.
    QTest::newRow("repeat clamps") << int(E::IdRepeatSlider) << int(E::IdRepeatValue) << 99 << "90%" << at(offsetof(EchoBlock, Repeat)) << 1 << 90;
    QTest::newRow("pre-delay top") << int(E::IdPreDelaySlider) << int(E::IdPreDelayValue) << 150 << "150ms" << at(offsetof(EchoBlock, PreDelay)) << 2 << 1500;
    // Pre-delay is stored in tenths of a millisecond and the slider moves in whole ones: 77
    // becomes 770.
    QTest::newRow("pre-delay step") << int(E::IdPreDelaySlider) << int(E::IdPreDelayValue) << 77 << "77ms" << at(offsetof(EchoBlock, PreDelay)) << 2 << 770;
    // A delay step is 2 ms, or 20 stored units, so position 250 reads 500ms and stores 5000.
    QTest::newRow("delay top") << int(E::IdDelaySlider) << int(E::IdDelayValue) << 250 << "500ms" << at(offsetof(EchoBlock, Delay)) << 2 << 5000;
    QTest::newRow("delay step") << int(E::IdDelaySlider) << int(E::IdDelayValue) << 1 << "2ms" << at(offsetof(EchoBlock, Delay)) << 2 << 20;
    QTest::newRow("right pre-delay") << int(E::IdRightPreDelaySlider) << int(E::IdRightPreDelayValue) << 50 << "50%" << at(offsetof(EchoBlock, RightPreDelay)) << 2 << 50;
    // The label is the position minus 50, while the field keeps the position itself: 0%, -50% and
    // 50% are stored as 50, 0 and 100.
    QTest::newRow("right delay centre") << int(E::IdRightDelaySlider) << int(E::IdRightDelayValue) << 50 << "0%" << at(offsetof(EchoBlock, RightDelay)) << 2 << 50;
    QTest::newRow("right delay left") << int(E::IdRightDelaySlider) << int(E::IdRightDelayValue) << 0 << "-50%" << at(offsetof(EchoBlock, RightDelay)) << 2 << 0;
    QTest::newRow("right delay right") << int(E::IdRightDelaySlider) << int(E::IdRightDelayValue) << 100 << "50%" << at(offsetof(EchoBlock, RightDelay)) << 2 << 100;
}

// Runs each row against both echoes with a fresh fixture, so the second pass cannot lean on what
// the first one wrote.
void EffectEchoTest::sliderRows()
{
    QFETCH(int, slider);
    QFETCH(int, value);
    QFETCH(int, position);
    QFETCH(QString, text);
    QFETCH(int, offset);
    QFETCH(int, width);
    QFETCH(int, stored);
    // Both echoes, each edit landing in the shown engine's record only.
    for (int view : {4, 5}) {
        Fixture f;
        EchoBlock& edited = view == 4 ? f.st.Image.EchoA : f.st.Image.EchoB;
        const EchoBlock& other = view == 4 ? f.st.Image.EchoB : f.st.Image.EchoA;
        if (view == 5)
            f.Click(CEffectDlg::IdEchoB);
        // Filling each byte with 3 makes the field 3 or, at two bytes, 771. No row expects either
        // value, so a slider that wrote nothing would fail.
        Bytes(edited)[offset] = 3; // start elsewhere so the write is seen
        if (width == 2)
            Bytes(edited)[offset + 1] = 3;
        const EchoBlock before = other;
        Fixture::SlideOn(f.echo(), slider, position);
        QCOMPARE(Fixture::ShownOn(f.echo(), value), text);
        // Puts a 16-bit field together low byte first, as it lies in the image.
        const int field = width == 2 ? Bytes(edited)[offset] | Bytes(edited)[offset + 1] << 8 : Bytes(edited)[offset];
        QCOMPARE(field, stored);
        QVERIFY(SameBytes(before, other));
    }
}

// A stored value between two slider steps is shown rounded down, and stays as it is until the user
// moves the slider.
void EffectEchoTest::scaledFieldsShowTheQuotient()
{
    Fixture f;
    f.st.Image.EchoA.PreDelay = 1234;
    f.st.Image.EchoA.Delay = 4999;
    f.page->LoadFromImage();
    QCOMPARE(Fixture::ShownOn(f.echo(), E::IdPreDelayValue), QStringLiteral("123ms"));
    QCOMPARE(Fixture::On<CBitmapSlider>(f.echo(), E::IdPreDelaySlider)->GetPosition(), 123);
    // 4999 / 20 is 249 whole steps, and the label shows those steps at 2 ms each: 498ms, not
    // 499ms.
    QCOMPARE(Fixture::ShownOn(f.echo(), E::IdDelayValue), QStringLiteral("498ms"));
    QCOMPARE(Fixture::On<CBitmapSlider>(f.echo(), E::IdDelaySlider)->GetPosition(), 249);
    // Loading writes nothing back.
    QCOMPARE(int(f.st.Image.EchoA.PreDelay), 1234);
    // A move stores whole steps again.
    Fixture::SlideOn(f.echo(), E::IdPreDelaySlider, 124);
    QCOMPARE(int(f.st.Image.EchoA.PreDelay), 1240);
    // Returning to position 123 gives 1230. The 4 that was in 1234 is lost once the slider has
    // been moved.
    Fixture::SlideOn(f.echo(), E::IdPreDelaySlider, 123);
    QCOMPARE(int(f.st.Image.EchoA.PreDelay), 1230);
}

// The two phase buttons look after neighbouring settings, so the test checks that each one changes
// and shows only its own byte.
void EffectEchoTest::phaseButtonsToggleTheirOwnByte()
{
    Fixture f;
    // The expected block differs from the start in one field alone, so any other byte changed by
    // the click fails the comparison.
    EchoBlock expected = f.st.Image.EchoA;
    Fixture::ClickOn(f.echo(), E::IdWetPhase);
    expected.WetPhase = 1;
    QVERIFY(SameBytes(expected, f.st.Image.EchoA));
    QVERIFY(Fixture::On<CBitButton>(f.echo(), E::IdWetPhase)->IsChecked());
    QVERIFY(!Fixture::On<CBitButton>(f.echo(), E::IdDryPhase)->IsChecked());
    Fixture::ClickOn(f.echo(), E::IdWetPhase);
    QCOMPARE(int(f.st.Image.EchoA.WetPhase), 0);
    QVERIFY(!Fixture::On<CBitButton>(f.echo(), E::IdWetPhase)->IsChecked());
    // Each button shows its own byte after a reload.
    f.st.Image.EchoA.WetPhase = 0;
    // Wet and dry now hold opposite values, which shows up a button that reads the other one's
    // byte.
    f.st.Image.EchoA.DryPhase = 1;
    f.page->LoadFromImage();
    QVERIFY(!Fixture::On<CBitButton>(f.echo(), E::IdWetPhase)->IsChecked());
    QVERIFY(Fixture::On<CBitButton>(f.echo(), E::IdDryPhase)->IsChecked());
    // This click starts from 1, so it proves that the button inverts the byte and does not just
    // set it.
    Fixture::ClickOn(f.echo(), E::IdDryPhase);
    QCOMPARE(int(f.st.Image.EchoA.DryPhase), 0);
    QCOMPARE(int(f.st.Image.EchoA.WetPhase), 0);
}

// Edits the filters of echo B by type list, slider and edit box. Every edit has to show in the
// record, in the band object and in the control paired with the one used.
void EffectEchoTest::crossoversGoThroughTheBandObjects()
{
    Fixture f;
    const EchoBlock a = f.st.Image.EchoA;
    f.Click(CEffectDlg::IdEchoB);
    CKTVEQ* set = f.page->CurveView()->BandSet();
    CFilter* hpf = set->GetHighPass();
    CFilter* lpf = set->GetLowPass();
    Fixture::ChooseOn(f.echo(), E::IdHpfType, 4);
    Fixture::SlideOn(f.echo(), E::IdHpfSlider, 100);
    QCOMPARE(int(f.st.Image.EchoB.Hpf.Type), 4);
    QCOMPARE(int(f.st.Image.EchoB.Hpf.Freq), 100);
    QCOMPARE(hpf->GetCrossoverType(), 4);
    QCOMPARE(hpf->GetFreqCode(), 100);
    QCOMPARE(Fixture::On<CNumEdit>(f.echo(), E::IdHpfFreq)->Code(), 100);
    // The seven bands take indexes 0 to 6; the high-pass follows as 7 and the low-pass as 8.
    QCOMPARE(f.page->CurveView()->HighlightIndex(), 7);
    f.Type(Fixture::On<CNumEdit>(f.echo(), E::IdLpfFreq), QStringLiteral("1000"));
    QCOMPARE(int(f.st.Image.EchoB.Lpf.Freq), 204);
    QCOMPARE(lpf->GetFreqCode(), 204);
    QCOMPARE(Fixture::On<CBitmapSlider>(f.echo(), E::IdLpfSlider)->GetPosition(), 204);
    QCOMPARE(f.page->CurveView()->HighlightIndex(), 8);
    Fixture::ChooseOn(f.echo(), E::IdLpfType, 12);
    QCOMPARE(int(f.st.Image.EchoB.Lpf.Type), 12);
    QCOMPARE(lpf->GetCrossoverType(), 12);
    QVERIFY(SameBytes(a, f.st.Image.EchoA));
}

// The curve reports a change as a view id and a band index. The test emits such reports by hand
// and checks which page, if any, reacts.
void EffectEchoTest::curveReportsGoToTheShownEngine()
{
    Fixture f;
    StripWindow& echoStrips = f.echo().Strips();
    StripWindow& revStrips = f.rev().Strips();
    CFStatic* view = f.page->CurveView();
    // A band: its strip lights up and takes the gain box's focus.
    emit view->eqViewChanged(4, 5);
    // Polled, because the page may handle the report on a later turn of the event loop.
    QTRY_COMPARE(echoStrips.Selected(), echoStrips.Strip(5));
    QCOMPARE(echoStrips.Strip(5)->NumberLabel()->TextColour(), PageBinder::StripHighlightColour());
    QTRY_VERIFY(echoStrips.Strip(5)->GainEdit()->hasFocus());
    // A crossover moved on the curve: its edit box and slider follow.
    view->BandSet()->GetHighPass()->SetCrossoverFreqCode(150);
    // Both crossovers have moved by now, but only the high-pass is reported first.
    view->BandSet()->GetLowPass()->SetCrossoverFreqCode(300);
    emit view->eqViewChanged(4, 7);
    QTRY_COMPARE(Fixture::On<CNumEdit>(f.echo(), E::IdHpfFreq)->Code(), 150);
    QCOMPARE(Fixture::On<CBitmapSlider>(f.echo(), E::IdHpfSlider)->GetPosition(), 150);
    // The low-pass box must still show its old code: a report refreshes the crossover it names,
    // not both.
    QVERIFY(Fixture::On<CNumEdit>(f.echo(), E::IdLpfFreq)->Code() != 300);
    emit view->eqViewChanged(4, 8);
    QTRY_COMPARE(Fixture::On<CNumEdit>(f.echo(), E::IdLpfFreq)->Code(), 300);
    // Reports of views that are no effect engine, and indexes past the crossovers, do nothing.
    emit view->eqViewChanged(2, 1);
    emit view->eqViewChanged(0, 2);
    emit view->eqViewChanged(4, 9);
    // Nothing is expected to happen, so there is nothing to poll for. A fixed wait gives a wrong
    // reaction time to appear.
    QTest::qWait(20);
    QCOMPARE(echoStrips.Selected(), echoStrips.Strip(5));
    QVERIFY(!revStrips.Selected());
    // The reverb's reports reach the reverb page.
    f.Click(CEffectDlg::IdReverb);
    // Index 2 has to select a strip on the reverb page now, although the same view object sends
    // the report.
    emit view->eqViewChanged(6, 2);
    QTRY_COMPARE(revStrips.Selected(), revStrips.Strip(2));
}

// Fills echo B's bands with values far from the defaults, resets them, then toggles the bypass.
// Echo A must come through both unchanged.
void EffectEchoTest::eqResetAndPassTouchOnlyTheShownEcho()
{
    Fixture f;
    f.Click(CEffectDlg::IdEchoB);
    for (EqBand& band : f.st.Image.EchoB.Eq)
        band = EqBand{U16(40), 150, 60, 2};
    // The loop above wrote past the band objects, so they are read again first and the page is
    // loaded after them.
    f.st.ReloadBandSet(5);
    f.page->LoadFromImage();
    StripWindow& s = f.echo().Strips();
    emit s.Strip(1)->eqBandChanged(1);
    const EchoBlock a = f.st.Image.EchoA;
    // Starts from the whole block and replaces only the bands below, so a reset that also touched
    // levels, delays or crossovers would fail.
    EchoBlock expected = f.st.Image.EchoB;
    Fixture::ClickOn(f.echo(), E::IdEqReset);
    // The default centre frequencies of the seven bands. They go through the codec because the
    // record holds codes, not hertz.
    const double hz[7] = {20.5, 51.6, 135, 354, 926, 2420, 6350};
    for (int i = 0; i < 7; ++i)
        expected.Eq[i] = EqBand{U16(std::uint16_t(FreqCodeFromHz(hz[i]))), kGainCodeZeroDb, 10, 1};
    QVERIFY(SameBytes(expected, f.st.Image.EchoB));
    QVERIFY(SameBytes(a, f.st.Image.EchoA));
    // The reset also drops the selection made on strip 1.
    QVERIFY(!s.Selected());
    QCOMPARE(s.Strip(1)->GainEdit()->text(), QStringLiteral("0.0"));
    QCOMPARE(s.Strip(6)->FreqEdit()->Code(), FreqCodeFromHz(6350));
    QCOMPARE(s.Strip(0)->TypeList()->currentIndex(), 1);
    // The band object has to follow the reset as well, or the curve would go on drawing the old
    // gain.
    QCOMPARE(f.page->CurveView()->BandSet()->GetAt(0)->GetGainCode(), 120);

    Fixture::ClickOn(f.echo(), E::IdEqPass);
    QCOMPARE(int(f.st.Image.EchoB.EqBypass), 1);
    QCOMPARE(int(f.st.Image.EchoA.EqBypass), int(a.EqBypass));
    QVERIFY(Fixture::On<CBitButton>(f.echo(), E::IdEqPass)->IsChecked());
    // The curve takes its bypass state from the shown engine's block, so the byte alone switches
    // the overlay on and off.
    QVERIFY(f.page->CurveView()->BypassShown());
    Fixture::ClickOn(f.echo(), E::IdEqPass);
    QCOMPARE(int(f.st.Image.EchoB.EqBypass), 0);
    QVERIFY(!f.page->CurveView()->BypassShown());
}

// Easy mode locks the dry level, pre-delay and right channel rows and leaves the rest of the echo
// page usable. The second half switches the same page to full mode.
void EffectEchoTest::easyModeDisablesTheExpertRows()
{
    Fixture f(0);
    // Each slider is listed with its value label, since a row is locked as a whole.
    const std::vector<int> expert = {E::IdDrySlider,          E::IdDryValue,           E::IdPreDelaySlider,
                                     E::IdPreDelayValue,      E::IdRightPreDelaySlider, E::IdRightPreDelayValue,
                                     E::IdRightDelaySlider,   E::IdRightDelayValue};
    const std::vector<int> always = {E::IdWetSlider,  E::IdWetValue,  E::IdDelaySlider, E::IdRepeatSlider,
                                     E::IdHpfSlider,  E::IdHpfFreq,   E::IdHpfType,     E::IdLpfSlider,
                                     E::IdLpfType,    E::IdWetPhase,  E::IdDryPhase,    E::IdEqReset,
                                     E::IdEqPass};
    for (int id : expert)
        QVERIFY2(!f.echo().Controls().Control(id)->isEnabled(), qPrintable(QString::number(id)));
    for (int id : always)
        QVERIFY2(f.echo().Controls().Control(id)->isEnabled(), qPrintable(QString::number(id)));
    QVERIFY(f.echo().Strips().Strip(0)->GainEdit()->isEnabled());
    // The reverb page keeps all but its dry level.
    QVERIFY(!f.rev().Controls().Control(CRevDlg::IdDrySlider)->isEnabled());
    QVERIFY(!f.rev().Controls().Control(CRevDlg::IdDryValue)->isEnabled());
    for (int id : {CRevDlg::IdWetSlider, CRevDlg::IdPreDelaySlider, CRevDlg::IdTimeSlider, CRevDlg::IdDryPhase})
        QVERIFY2(f.rev().Controls().Control(id)->isEnabled(), qPrintable(QString::number(id)));

    f.ui.FullMode = 1;
    // The new mode reaches both sub-pages in this one call, including the one that is hidden.
    f.page->ApplyMode();
    for (int id : expert)
        QVERIFY2(f.echo().Controls().Control(id)->isEnabled(), qPrintable(QString::number(id)));
    QVERIFY(f.rev().Controls().Control(CRevDlg::IdDrySlider)->isEnabled());
}

// Opens the page in Chinese, then switches it to English and reads the captions of the effect page
// and both sub-pages again.
void EffectEchoTest::languageRetextsCaptions()
{
    Fixture f(1, 1);
    // Takes the common base of the two sub-pages, so one helper reads captions on either. It finds
    // them by control id, which stays the same in both languages.
    const auto caption = [](CEffectEngineDlg& sub, int id) { return Fixture::On<CFontStatic>(sub, id)->Text(); };
    QCOMPARE(f.Get<CBitButton>(CEffectDlg::IdEchoA)->text(), QStringLiteral("回声A"));
    QCOMPARE(f.Get<CBitButton>(CEffectDlg::IdReverb)->text(), QStringLiteral("混响"));
    QCOMPARE(caption(f.echo(), 3500), QStringLiteral("回声音量"));
    QCOMPARE(caption(f.echo(), 3525), QStringLiteral("右通道延时"));
    QCOMPARE(Fixture::On<CBitButton>(f.echo(), E::IdEqReset)->text(), QStringLiteral("EQ重置"));
    QCOMPARE(caption(f.rev(), CRevDlg::IdHpfCaption), QStringLiteral("高通"));
    QCOMPARE(caption(f.rev(), 3547), QStringLiteral("混响时间"));

    f.ui.IsChinese = 0;
    // Only the texts change: the page and its controls are the same objects as before.
    f.page->ApplyLanguage();
    QCOMPARE(f.Get<CBitButton>(CEffectDlg::IdEchoB)->text(), QStringLiteral("EchoB"));
    QCOMPARE(caption(f.echo(), 3500), QStringLiteral("Echo Wet Volume"));
    QCOMPARE(caption(f.echo(), 3516), QStringLiteral("Echo Right PreDelay"));
    QCOMPARE(caption(f.echo(), 1399), QStringLiteral("Gain(dB)"));
    QCOMPARE(Fixture::On<CBitButton>(f.echo(), E::IdEqReset)->text(), QStringLiteral("EQ Reset"));
    QCOMPARE(caption(f.rev(), CRevDlg::IdLpfCaption), QStringLiteral("LPF"));
    QCOMPARE(caption(f.rev(), 1232), QStringLiteral("Reverb Dry Volume"));
    // EQ pass and the phase buttons carry no language.
    QCOMPARE(Fixture::On<CBitButton>(f.echo(), E::IdEqPass)->text(), QStringLiteral("EQ pass"));
    QCOMPARE(Fixture::On<CBitButton>(f.rev(), CRevDlg::IdEqPass)->text(), QStringLiteral("EQ pass"));
    QVERIFY(Fixture::On<CBitButton>(f.echo(), E::IdWetPhase)->text().isEmpty());
}

// The moc output is included after this line because the Q_OBJECT class is defined in a source
// file, not in a header.
QTEST_MAIN(EffectEchoTest)
#include "effect_echo_test.moc"
