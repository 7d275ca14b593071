// The music page driven through its own controls.
#include "page_fixture.h"

#include "model/Codecs.h"

using namespace kelvo;
using Fixture = test::PageFixture<CMusicDlg>;
using M = CMusicDlg;

class MusicTest : public QObject {
    Q_OBJECT
private slots:
    void controlsShowWithThePage();
    void sliderRows_data();
    void sliderRows();
    void keyKeepsTheSensitivityNibble();
    void dynamicsAlwaysLandInTheLeftRecord();
    void crossoverGoesThroughTheBandObject();
    void trackbarScrollsTheStrips();
    void curveReportScrollsAndHighlights();
    void stripChangeHighlightsItsNumber();
    void syncFromTheRightSelectsTheLeft();
    void syncOffCopiesWithoutADifference();
    void linkedImageLoadsTheLeftChannel();
    void eqResetTouchesOnlyTheSelectedBands();
    void bypassTogglesOnlyTheSelectedChannel();
    void easyModeDisablesTheExpertControls();
    void languageRetextsCaptions();
};

void MusicTest::controlsShowWithThePage()
{
    Fixture f;
    // A sample of different control kinds is enough to show that the page's controls appear along
    // with it.
    for (int id : {M::IdSync, M::IdGateThreshold, M::IdHpfFreq, M::IdCurve, M::IdTrackbar})
        QVERIFY2(f.b().Control(id)->isVisible(), qPrintable(QString::number(id)));
    QVERIFY(f.page->Strips().Strip(0)->isVisible());
    // Loaded from the defaults: the low-pass at its top code, the main high-pass on.
    QCOMPARE(f.Get<CNumEdit>(M::IdLpfFreq)->text(), QStringLiteral("20600Hz"));
    QCOMPARE(f.Get<QComboBox>(M::IdMainHpfType)->currentIndex(), 1);
    // The shown key is the stored nibble minus 7, so a default of 7 means the nibble is 14.
    QCOMPARE(f.Shown(M::IdKeyValue), QStringLiteral("7"));
}

void MusicTest::sliderRows_data()
{
    QTest::addColumn<int>("slider");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset"); // byte written in MusicL
    // The rows address single bytes: threshold, attack and release follow one another from the
    // start of the gate, and the ratio is the fourth byte of the limiter.
    const int gate = int(offsetof(MusicChannel, Gate));
    const int comp = int(offsetof(MusicChannel, Comp));
    QTest::newRow("gate off") << int(M::IdGateThreshold) << int(M::IdGateThresholdValue) << 0 << "OFF" << gate;
    // Code 0 means off, and from 1 upwards the gate reads code - 78: 1 gives -77 and 60 gives -18.
    QTest::newRow("gate lowest") << int(M::IdGateThreshold) << int(M::IdGateThresholdValue) << 1 << "-77dBV" << gate;
    QTest::newRow("gate top") << int(M::IdGateThreshold) << int(M::IdGateThresholdValue) << 60 << "-18dBV" << gate;
    QTest::newRow("gate attack") << int(M::IdGateAttack) << int(M::IdGateAttackValue) << 19 << "400ms" << gate + 1;
    // The release is shown as a multiple of the attack time, not as a time of its own.
    QTest::newRow("gate release") << int(M::IdGateRelease) << int(M::IdGateReleaseValue) << 7 << "Atk X32" << gate + 2;
    // The limiter reads code - 22 and has no off position: 0 gives -22, 22 gives 0 and 34 gives
    // 12.
    QTest::newRow("limit lowest") << int(M::IdCompThreshold) << int(M::IdCompThresholdValue) << 0 << "-22dBV" << comp;
    QTest::newRow("limit zero") << int(M::IdCompThreshold) << int(M::IdCompThresholdValue) << 22 << "0dBV" << comp;
    QTest::newRow("limit top") << int(M::IdCompThreshold) << int(M::IdCompThresholdValue) << 34 << "12dBV" << comp;
    QTest::newRow("ratio") << int(M::IdCompRatio) << int(M::IdCompRatioValue) << 40 << "100" << comp + 3;
    // The text must equal that of code 40; the stored byte is checked against the slider's range
    // in the test body.
    QTest::newRow("beyond the range clamps") << int(M::IdCompRatio) << int(M::IdCompRatioValue) << 99 << "100" << comp + 3;
}

void MusicTest::sliderRows()
{
    QFETCH(int, slider);
    QFETCH(int, value);
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(int, offset);
    Fixture f;
    // Start elsewhere so the write is seen.
    Bytes(f.st.Image.MusicL)[offset] = 5;
    f.Slide(slider, code);
    QCOMPARE(f.Shown(value), text);
    // For a code within the range the minimum is the code itself; for 99 it is the top of the
    // slider. The starting 5 is no row's code, so an unwritten byte fails.
    QCOMPARE(int(Bytes(f.st.Image.MusicL)[offset]), std::min(code, f.Get<CBitmapSlider>(slider)->GetRangeMax()));
    // And back from the image.
    Bytes(f.st.Image.MusicL)[offset] = 1;
    // The other direction: the slider must take its position from the byte, which was changed
    // without going through the page.
    f.page->LoadFromImage();
    QCOMPARE(f.Get<CBitmapSlider>(slider)->GetPosition(), 1);
}

void MusicTest::keyKeepsTheSensitivityNibble()
{
    Fixture f;
    // Two settings share this byte, the key in the high four bits and the sensitivity in the low
    // four, so every write of the key has to merge.
    f.st.System.SensitivityKey = 0x71; // key 7, sensitivity "H"
    f.page->LoadFromImage();
    QCOMPARE(f.Shown(M::IdKeyValue), QStringLiteral("0"));
    QCOMPARE(f.Get<CBitmapSlider>(M::IdKeySlider)->GetPosition(), 7);
    // 14 << 4 with the old low nibble 1 gives 0xE1. Losing the sensitivity would give 0xE0.
    f.Slide(M::IdKeySlider, 14);
    QCOMPARE(int(f.st.System.SensitivityKey), 0xE1);
    QCOMPARE(f.Shown(M::IdKeyValue), QStringLiteral("7"));
    // With key 0 the sensitivity is all that remains in the byte, and the display reaches its
    // lower end, 0 - 7 = -7.
    f.Slide(M::IdKeySlider, 0);
    QCOMPARE(int(f.st.System.SensitivityKey), 0x01);
    QCOMPARE(f.Shown(M::IdKeyValue), QStringLiteral("-7"));
}

void MusicTest::dynamicsAlwaysLandInTheLeftRecord()
{
    Fixture f;
    f.Click(M::IdRight);
    QCOMPARE(f.page->ChannelSelect(), 1);
    // Taken before the dynamics are moved, so the comparison further down also catches a threshold
    // that strays into the right record.
    const MusicChannel right = f.st.Image.MusicR;
    f.Slide(M::IdCompThreshold, 30);
    f.Slide(M::IdGateThreshold, 40);
    // The gate and limiter sliders are tied to the left record even though the right channel is
    // selected.
    QCOMPARE(int(f.st.Image.MusicL.Comp.Threshold), 30);
    QCOMPARE(int(f.st.Image.MusicL.Gate.Threshold), 40);
    // The channel's own fields do follow the selection.
    f.Slide(M::IdHighSlider, 100);
    f.Choose(M::IdLowTimbre, 4);
    QCOMPARE(int(f.st.Image.MusicR.HighExciter.Freq), 100);
    QCOMPARE(int(f.st.Image.MusicR.LowExciter.Timbre), 4);
    QCOMPARE(f.Get<CNumEdit>(M::IdHighFreq)->Code(), 100);
    // Two fields are changed on top of the copy and the whole record is compared, which proves
    // that those two edits are the entire difference on the right side.
    MusicChannel expected = right;
    expected.HighExciter.Freq = 100;
    expected.LowExciter.Timbre = 4;
    QVERIFY(std::memcmp(&expected, &f.st.Image.MusicR, sizeof expected) == 0);
    // Still at its default, so the slider wrote to the selected side alone.
    QCOMPARE(int(f.st.Image.MusicL.HighExciter.Freq), 0);
}

void MusicTest::crossoverGoesThroughTheBandObject()
{
    Fixture f;
    // The pointer stays useful through the test because the channel is not switched after it is
    // fetched.
    CFilter* hpf = f.page->CurveView()->BandSet()->GetHighPass();
    f.Choose(M::IdHpfType, 4);
    f.Type(M::IdHpfFreq, QStringLiteral("1000"));
    // A crossover lives in two places, the record and the filter the curve draws. An edit through
    // the controls has to reach both, with 1000 Hz becoming code 204 in each.
    QCOMPARE(int(f.st.Image.MusicL.Hpf.Type), 4);
    QCOMPARE(int(f.st.Image.MusicL.Hpf.Freq), 204);
    QCOMPARE(hpf->GetCrossoverType(), 4);
    QCOMPARE(hpf->GetFreqCode(), 204);
    QCOMPARE(f.Get<CBitmapSlider>(M::IdHpfSlider)->GetPosition(), 204);
    // The fifteen bands take indexes 0 to 14, so the high-pass is 15.
    QCOMPARE(f.page->CurveView()->HighlightIndex(), 15);
    // The curve moved the crossover: the page follows when told.
    hpf->SetCrossoverFreqCode(150);
    // The filter was changed directly, and the box and slider pick up its code when index 15 is
    // revealed.
    f.page->RevealBand(15);
    QCOMPARE(f.Get<CNumEdit>(M::IdHpfFreq)->Code(), 150);
    QCOMPARE(f.Get<CBitmapSlider>(M::IdHpfSlider)->GetPosition(), 150);
    // The main high-pass is a plain field, not on the curve.
    f.Slide(M::IdMainHpfSlider, 80);
    // This one is checked in the record and its box; there is no filter object to compare.
    QCOMPARE(int(f.st.Image.MusicL.MainHpf.Freq), 80);
    QCOMPARE(f.Get<CNumEdit>(M::IdMainHpfFreq)->Code(), 80);
}

void MusicTest::trackbarScrollsTheStrips()
{
    Fixture f;
    StripWindow& s = f.page->Strips();
    // QSlider-style setValue signals at once, so the strips can be checked without waiting for
    // events.
    s.Trackbar()->setValue(5);
    QCOMPARE(s.FirstVisible(), 5);
    QCOMPARE(s.LastVisible(), 14);
    for (int i = 0; i < 10; ++i) {
        // With the window starting at band index 5, strip i shows band 5 + i and the label counts
        // from one: 6 up to 15.
        QCOMPARE(s.Strip(i)->NumberLabel()->Text(), QString::number(6 + i));
        // Scrolling leaves the ten strips in place and binds them to other band objects, so the
        // identity is checked as well as the label.
        QCOMPARE(s.Strip(i)->Band(), f.page->CurveView()->BandSet()->GetAt(5 + i));
    }
    // Fifteen bands less ten strips leave 5 as the furthest start.
    QCOMPARE(s.Trackbar()->maximum(), 5);
}

void MusicTest::curveReportScrollsAndHighlights()
{
    Fixture f;
    StripWindow& s = f.page->Strips();
    emit f.page->CurveView()->eqViewChanged(0, 12);
    // Index 12 lies past the first ten, so the window starts at 12 - 9 = 3 and the band takes the
    // last strip.
    QTRY_COMPARE(s.Trackbar()->value(), 3);
    QCOMPARE(s.FirstVisible(), 3);
    QCOMPARE(s.Strip(0)->NumberLabel()->Text(), QStringLiteral("4"));
    QCOMPARE(s.Strip(9)->NumberLabel()->Text(), QStringLiteral("13"));
    QCOMPARE(s.Selected(), s.Strip(9));
    QCOMPARE(s.Strip(9)->NumberLabel()->TextColour(), PageBinder::StripHighlightColour());
    // Focus arrives through window events, so it has to be waited for. It lets the user type a
    // gain straight after picking a band on the curve.
    QTRY_VERIFY(s.Strip(9)->GainEdit()->hasFocus());
    // A band already in the window only moves the highlight.
    emit f.page->CurveView()->eqViewChanged(0, 5);
    // The window covers indexes 3 to 12, so band 5 is strip 5 - 3 = 2 and nothing scrolls.
    QTRY_COMPARE(s.Selected(), s.Strip(2));
    QCOMPARE(s.Trackbar()->value(), 3);
    // The strip highlighted before must return to the plain colour, or two numbers would be lit.
    QCOMPARE(s.Strip(9)->NumberLabel()->TextColour(), PageBinder::StripNumberColour());
    // Back to the start.
    emit f.page->CurveView()->eqViewChanged(0, 1);
    // Index 1 lies before the window, which goes all the way back to 0 instead of stopping at 1.
    QTRY_COMPARE(s.Trackbar()->value(), 0);
}

void MusicTest::stripChangeHighlightsItsNumber()
{
    Fixture f;
    StripWindow& s = f.page->Strips();
    f.Type(s.Strip(4)->GainEdit(), QStringLiteral("3"));
    // Five codes make one decibel around the flat 120, so 3 dB is 120 + 15 = 135.
    QCOMPARE(int(f.st.Image.MusicL.Eq[4].Gain), 135);
    QCOMPARE(s.Selected(), s.Strip(4));
    QCOMPARE(s.Strip(4)->NumberLabel()->TextColour(), PageBinder::StripHighlightColour());
    // Scrolling clears the selection.
    s.Trackbar()->setValue(1);
    // After one step the edited band sits in strip 3. The highlight does not travel with it, and
    // it does not stay on strip 4 either.
    QVERIFY(!s.Selected());
    QCOMPARE(s.Strip(3)->NumberLabel()->TextColour(), PageBinder::StripNumberColour());
}

void MusicTest::syncFromTheRightSelectsTheLeft()
{
    Fixture f;
    f.Click(M::IdRight);
    // View 0 is the left channel and view 1 the right.
    QCOMPARE(f.page->CurveView()->ViewId(), 1);
    QCOMPARE(f.page->Strips().Strip(0)->ViewId(), 1);
    f.Click(M::IdSync);
    QCOMPARE(int(f.st.Image.MusicSync), 1);
    // The selection, the curve and the strips each keep a channel number, so all three are
    // checked; one left at 1 would show or edit the right channel while linked.
    QCOMPARE(f.page->ChannelSelect(), 0);
    QCOMPARE(f.page->CurveView()->ViewId(), 0);
    QCOMPARE(f.page->Strips().Strip(0)->ViewId(), 0);
    // A matching view number is not enough: the strip must also be bound to the left channel's
    // band object.
    QCOMPARE(f.page->Strips().Strip(0)->Band(), f.page->CurveView()->BandSet()->GetAt(0));
    QVERIFY(f.Get<CBitButton>(M::IdSync)->IsChecked());
    // While linked there is no side to choose, so neither button is lit or usable.
    for (int id : {M::IdLeft, M::IdRight}) {
        QVERIFY(!f.Get<CBitButton>(id)->isEnabled());
        QVERIFY(!f.Get<CBitButton>(id)->IsChecked());
    }
    // Linked, the controls edit the left record.
    f.Slide(M::IdLowSlider, 77);
    QCOMPARE(int(f.st.Image.MusicL.LowExciter.Freq), 77);
}

void MusicTest::syncOffCopiesWithoutADifference()
{
    Fixture f;
    // With nothing pending at the start, whatever differs later was caused by this test.
    f.st.SentImage = f.st.Image;
    f.Click(M::IdSync);
    // Edits while linked: an EQ band, a crossover, the bypass, an exciter and a dynamic band.
    f.Type(f.page->Strips().Strip(2)->GainEdit(), QStringLiteral("-6"));
    f.Choose(M::IdLpfType, 9);
    f.Click(M::IdEqBypass);
    f.Slide(M::IdHighSlider, 300);
    // Written straight into the record, with no control involved, so it reaches the right channel
    // only if the copy takes the whole record and not a list of edited fields.
    f.st.Image.MusicL.DynEq[1].Gain = 150;
    f.Slide(M::IdMainHpfSlider, 30);
    // Kept from just before the link is released, to show that the release itself does not touch
    // the sent copy of the left channel.
    const ParamImage sentBefore = f.st.SentImage;
    f.Click(M::IdSync);
    QCOMPARE(int(f.st.Image.MusicSync), 0);
    // The comparison covers the full record, padding included, so the copy must be made byte for
    // byte.
    QVERIFY(std::memcmp(&f.st.Image.MusicR, &f.st.Image.MusicL, sizeof(MusicChannel)) == 0);
    // The shadow of the right channel moved with it: nothing of MusicR differs, so the
    // copy sends nothing; the left edits are still due.
    QVERIFY(std::memcmp(&f.st.SentImage.MusicR, &f.st.Image.MusicR, sizeof(MusicChannel)) == 0);
    // If the release updated this part too, the edits made while linked would look as if they had
    // already gone out.
    QVERIFY(std::memcmp(&f.st.SentImage.MusicL, &sentBefore.MusicL, sizeof(MusicChannel)) == 0);
    // Releasing the link makes both buttons usable again and leaves the left channel selected.
    QVERIFY(f.Get<CBitButton>(M::IdLeft)->IsChecked() && f.Get<CBitButton>(M::IdLeft)->isEnabled());
    QVERIFY(!f.Get<CBitButton>(M::IdRight)->IsChecked() && f.Get<CBitButton>(M::IdRight)->isEnabled());
    // The right channel's band objects were re-bound to the copied codes.
    f.Click(M::IdRight);
    // The strip and the filter read band objects, not the record, so these checks fail if the copy
    // changes the bytes without reloading the right channel's set.
    QCOMPARE(f.page->Strips().Strip(2)->GainEdit()->text(), QStringLiteral("-6.0"));
    QCOMPARE(f.page->CurveView()->BandSet()->GetLowPass()->GetCrossoverType(), 9);
    QCOMPARE(f.Get<CNumEdit>(M::IdHighFreq)->Code(), 300);
    QVERIFY(f.page->CurveView()->BypassShown());
}

void MusicTest::linkedImageLoadsTheLeftChannel()
{
    // A preset with the link set arrives while the right channel is shown.
    Fixture f;
    f.Click(M::IdRight);
    // The link is set in the image directly, so the button's own switch to the left does not run
    // and the load has to make it.
    f.st.Image.MusicSync = 1;
    // Different values on the two sides tell which record the page loaded: 11 is left, 22 is
    // right.
    f.st.Image.MusicL.HighExciter.Freq = 11;
    f.st.Image.MusicR.HighExciter.Freq = 22;
    f.page->LoadFromImage();
    QCOMPARE(f.page->ChannelSelect(), 0);
    QCOMPARE(f.page->CurveView()->ViewId(), 0);
    QCOMPARE(f.page->Strips().Strip(0)->ViewId(), 0);
    QCOMPARE(f.Get<CNumEdit>(M::IdHighFreq)->Code(), 11);
    // The load must also lock the side buttons, as a click on the link button does.
    QVERIFY(!f.Get<CBitButton>(M::IdRight)->isEnabled());
}

void MusicTest::eqResetTouchesOnlyTheSelectedBands()
{
    Fixture f;
    // Both channels get the same unusual values, so the untouched left side can be told from a
    // reset one.
    for (MusicChannel* ch : {&f.st.Image.MusicL, &f.st.Image.MusicR}) {
        for (EqBand& band : ch->Eq)
            band = EqBand{U16(std::uint16_t(50)), 60, 40, 3};
        // A crossover marker next to the bands; the reset must leave it at 5.
        ch->Hpf.Type = 5;
    }
    // Copied before the channel switch, so the comparison also covers what the switch and the
    // reload do to the left record.
    const MusicChannel left = f.st.Image.MusicL;
    f.Click(M::IdRight); // loads the page, but the band objects are stale until reloaded
    // The image was filled directly, so the band objects have to be reloaded before a reset made
    // through them means anything.
    f.st.ReloadBandSet(BandSetObserver::kAll);
    f.Click(M::IdEqReset);
    static const double kHz[15] = {20.5, 31.9, 50.6, 80.3, 125, 198, 315, 490, 721, 1240, 1920, 3050, 4940, 7550, 12000};
    for (int i = 0; i < 15; ++i) {
        const EqBand& band = f.st.Image.MusicR.Eq[i];
        // The expected hertz values are turned into codes with the model's own conversion.
        QCOMPARE(int(band.Freq), FreqCodeFromHz(kHz[i]));
        QCOMPARE(int(band.Gain), 120);
        QCOMPARE(int(band.Q), 10);
        QCOMPARE(int(band.Type), 1);
    }
    QCOMPARE(int(f.st.Image.MusicR.Hpf.Type), 5);
    QVERIFY(std::memcmp(&left, &f.st.Image.MusicL, sizeof left) == 0);
    // The strip must show the reset as well: type 1 reads P and gain 120 reads 0.0.
    QCOMPARE(f.page->Strips().Strip(0)->TypeList()->currentText(), QStringLiteral("P"));
    QCOMPARE(f.page->Strips().Strip(0)->GainEdit()->text(), QStringLiteral("0.0"));
    // Linked, the reset is the left channel's.
    f.Click(M::IdSync);
    // The right channel was selected when the link was set, yet the reset now goes to the left,
    // whose band types were still 3.
    f.Click(M::IdEqReset);
    QCOMPARE(int(f.st.Image.MusicL.Eq[0].Type), 1);
}

void MusicTest::bypassTogglesOnlyTheSelectedChannel()
{
    Fixture f;
    f.Click(M::IdRight);
    f.Click(M::IdEqBypass);
    // Both sides are read, since a button tied to the wrong record would still look right on
    // screen.
    QCOMPARE(int(f.st.Image.MusicR.EqBypass), 1);
    QCOMPARE(int(f.st.Image.MusicL.EqBypass), 0);
    QVERIFY(f.Get<CBitButton>(M::IdEqBypass)->IsChecked());
    QVERIFY(f.page->CurveView()->BypassShown());
    f.Click(M::IdLeft);
    // Changing channels has to refresh the button and the curve's bypass mark from the other
    // record, where the bypass is 0.
    QVERIFY(!f.Get<CBitButton>(M::IdEqBypass)->IsChecked());
    QVERIFY(!f.page->CurveView()->BypassShown());
    f.Click(M::IdRight);
    // The right side's bypass is still 1 after the visit to the left, so this click clears it. A
    // click toggles the stored value.
    f.Click(M::IdEqBypass);
    QCOMPARE(int(f.st.Image.MusicR.EqBypass), 0);
}

void MusicTest::easyModeDisablesTheExpertControls()
{
    Fixture f(0);
    // Here the exciter sliders are locked together with their frequency boxes, unlike on the
    // microphone page, where the sliders stay usable.
    const std::vector<int> expert = {M::IdSync, M::IdMainHpfSlider, M::IdMainHpfType, M::IdMainHpfFreq, M::IdGateAttack,
                                     M::IdGateAttackValue, M::IdGateRelease, M::IdGateReleaseValue, M::IdCompThreshold,
                                     M::IdCompThresholdValue, M::IdCompAttack, M::IdCompAttackValue, M::IdCompRelease,
                                     M::IdCompReleaseValue, M::IdCompRatio, M::IdCompRatioValue, M::IdLowFreq,
                                     M::IdLowSlider, M::IdHighFreq, M::IdHighSlider, M::IdLowTimbre, M::IdHighTimbre};
    const std::vector<int> always = {M::IdGateThreshold, M::IdGateThresholdValue, M::IdKeySlider, M::IdHpfType,
                                     M::IdHpfFreq, M::IdHpfSlider, M::IdLpfType, M::IdLpfFreq, M::IdLpfSlider,
                                     M::IdLowHarmonic, M::IdHighHarmonic, M::IdLeft, M::IdRight, M::IdEqReset,
                                     M::IdEqBypass, M::IdCurve, M::IdTrackbar};
    for (int full : {0, 1, 0}) {
        // The setting alone changes nothing on screen; ApplyMode reads it and updates the
        // controls.
        f.ui.FullMode = full;
        f.page->ApplyMode();
        for (int id : expert) {
            QCOMPARE(f.b().Control(id)->isEnabled(), full == 1);
            // Ids that are not bitmap sliders give null and are skipped. For sliders the separate
            // enabled flag must match the widget's state.
            if (auto* s = f.b().Get<CBitmapSlider>(id))
                QCOMPARE(s->IsEnabledSlider(), full == 1);
        }
        for (int id : always)
            QVERIFY2(f.b().Control(id)->isEnabled(), qPrintable(QString::number(id)));
        // The EQ strips are not among the page's listed ids, so one of them is checked by itself.
        QVERIFY(f.page->Strips().Strip(0)->GainEdit()->isEnabled());
    }
    QCOMPARE(f.b().Get<CFontStatic>(M::IdLowHarmonicCaption)->Text(), QStringLiteral("Low Exciter"));
    QCOMPARE(f.b().Get<CFontStatic>(M::IdHighHarmonicCaption)->Text(), QStringLiteral("High Exciter"));
    // The harmonic lists still edit in "Easy Mode".
    f.Choose(M::IdHighHarmonic, 6);
    QCOMPARE(int(f.st.Image.MusicL.HighExciter.Harmonic), 6);
    f.ui.IsChinese = 1;
    f.page->ApplyLanguage();
    // These two captions depend on the mode and the language together, so a change of either must
    // pick the text again.
    QCOMPARE(f.b().Get<CFontStatic>(M::IdLowHarmonicCaption)->Text(), QString::fromUtf8("低音激励等级"));
    f.ui.FullMode = 1;
    f.page->ApplyMode();
    // Full mode has a different wording, not just another translation of the same one.
    QCOMPARE(f.b().Get<CFontStatic>(M::IdHighHarmonicCaption)->Text(), QString::fromUtf8("谐波量"));
}

void MusicTest::languageRetextsCaptions()
{
    Fixture f;
    QCOMPARE(f.Get<CBitButton>(M::IdLeft)->text(), QStringLiteral("Music Left"));
    QCOMPARE(f.Get<CFontStatic>(1032)->Text(), QStringLiteral("Music Limit"));
    f.ui.IsChinese = 1;
    f.page->ApplyLanguage();
    // Buttons and static captions are both checked, as each kind has its own text to replace.
    QCOMPARE(f.Get<CBitButton>(M::IdLeft)->text(), QString::fromUtf8("音乐左"));
    QCOMPARE(f.Get<CFontStatic>(1032)->Text(), QString::fromUtf8("音乐压限器"));
    QCOMPARE(f.Get<CFontStatic>(1034)->Text(), QString::fromUtf8("压限启动时间(Atk)"));
    // This caption is the same in both languages and must survive the switch unchanged.
    QCOMPARE(f.Get<CBitButton>(M::IdEqBypass)->text(), QStringLiteral("EQ Bypass"));
    // Value displays keep their texts.
    QCOMPARE(f.Shown(M::IdGateThresholdValue), QStringLiteral("OFF"));
    // Going back shows that the first texts can be restored after a switch.
    f.ui.IsChinese = 0;
    f.page->ApplyLanguage();
    QCOMPARE(f.Get<CFontStatic>(1034)->Text(), QStringLiteral("Attack Time(Atk)"));
}

QTEST_MAIN(MusicTest)
#include "music_test.moc"
