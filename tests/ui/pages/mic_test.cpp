// The microphone page driven through its own controls.
#include "page_fixture.h"

using namespace kelvo;
using Fixture = test::PageFixture<CMicDlg>;
using M = CMicDlg;

class MicTest : public QObject {
    Q_OBJECT
private slots:
    void levelDisplay_data();
    void levelDisplay();
    void dynamicsBelongToTheSelectedMic();
    void curveReportScrollsTheTwentyBands();
    void crossoverReportsUpdateTheirControls();
    void syncFromMic2SelectsMic1AndOffCopies();
    void eqResetUsesTheMicFrequencies();
    void easyModeKeepsTheExciterSliders();
};

// The level is in half decibels around code 20: (code - 20) * 0.5, so 21 gives 0.5 and 40 gives
// 10.0. The rows take both ends, the zero and one odd code.
void MicTest::levelDisplay_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("lowest") << 0 << "-10.0dB";
    QTest::newRow("unity") << 20 << "0.0dB";
    QTest::newRow("half step") << 21 << "0.5dB";
    QTest::newRow("top") << 40 << "10.0dB";
}

void MicTest::levelDisplay()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    Fixture f;
    f.Slide(M::IdLevel, code);
    QCOMPARE(f.Shown(M::IdLevelValue), text);
    QCOMPARE(int(f.st.Image.Mic1.Level), code);
}

void MicTest::dynamicsBelongToTheSelectedMic()
{
    Fixture f;
    f.Click(M::IdMic2);
    QCOMPARE(f.page->ChannelSelect(), M::kViewMic2);
    QCOMPARE(f.page->CurveView()->ViewId(), M::kViewMic2);
    // Copied after the switch to the second microphone, so the memcmp below judges just the three
    // edits that follow.
    const MicChannel mic1 = f.st.Image.Mic1;
    f.Slide(M::IdCompRatio, 12);
    f.Slide(M::IdGateThreshold, 60);
    f.Choose(M::IdFeedback, 3);
    QCOMPARE(int(f.st.Image.Mic2.Comp.Ratio), 12);
    QCOMPARE(int(f.st.Image.Mic2.Gate.Threshold), 60);
    QCOMPARE(int(f.st.Image.Mic2.Feedback), 3);
    // Threshold codes above 0 read as code - 78, here 60 - 78 = -18.
    QCOMPARE(f.Shown(M::IdGateThresholdValue), QStringLiteral("-18dBV"));
    QVERIFY(std::memcmp(&mic1, &f.st.Image.Mic1, sizeof mic1) == 0);
    // Back on "Mic 1" the controls show its own values.
    f.Click(M::IdMic1);
    // 0 and OFF are the first microphone's untouched values. They differ from the 12 and 3 just
    // set, so a control that was not reloaded on the switch would be noticed.
    QCOMPARE(f.Get<CBitmapSlider>(M::IdCompRatio)->GetPosition(), 0);
    QCOMPARE(f.Get<QComboBox>(M::IdFeedback)->currentText(), QStringLiteral("OFF"));
}

void MicTest::curveReportScrollsTheTwentyBands()
{
    Fixture f;
    StripWindow& s = f.page->Strips();
    // Twenty bands over ten strips leave ten scroll positions beyond the first.
    QCOMPARE(s.Trackbar()->maximum(), 10);
    emit f.page->CurveView()->eqViewChanged(M::kViewMic1, 14); // band 15
    // The window moves just far enough to bring the band in at its last strip: index 14 - 9 = 5.
    // Labels count from one, so strip 0 reads 5 + 1 = 6 and strip 9 reads 15.
    QTRY_COMPARE(s.Trackbar()->value(), 5);
    QCOMPARE(s.Strip(0)->NumberLabel()->Text(), QStringLiteral("6"));
    QCOMPARE(s.Strip(9)->NumberLabel()->Text(), QStringLiteral("15"));
    QCOMPARE(s.Selected(), s.Strip(9));
    emit f.page->CurveView()->eqViewChanged(M::kViewMic1, 19);
    // The last band, index 19, needs 19 - 9 = 10, the end of the trackbar.
    QTRY_COMPARE(s.Trackbar()->value(), 10);
    QCOMPARE(s.Strip(9)->Band(), f.page->CurveView()->BandSet()->GetAt(19));
}

void MicTest::crossoverReportsUpdateTheirControls()
{
    Fixture f;
    CKTVEQ* set = f.page->CurveView()->BandSet();
    // Both filters are moved on the band objects without a word to the page, so each control keeps
    // its old value until its own filter is reported.
    set->GetHighPass()->SetCrossoverFreqCode(120);
    set->GetLowPass()->SetCrossoverFreqCode(300);
    // Bands fill indexes 0 to 19, which makes the high-pass 20 and the low-pass 21. The call is
    // direct, so plain comparisons are enough here.
    f.page->RevealBand(20);
    QCOMPARE(f.Get<CBitmapSlider>(M::IdHpfSlider)->GetPosition(), 120);
    // Still the code the page was loaded with; a report for one filter must not refresh the other.
    QCOMPARE(f.Get<CNumEdit>(M::IdLpfFreq)->Code(), 361); // not reported yet
    f.page->RevealBand(21);
    QCOMPARE(f.Get<CNumEdit>(M::IdLpfFreq)->Code(), 300);
    // And the other way: the slider moves the band object and highlights it.
    f.Slide(M::IdLpfSlider, 250);
    QCOMPARE(set->GetLowPass()->GetFreqCode(), 250);
    QCOMPARE(int(f.st.Image.Mic1.Lpf.Freq), 250);
    QCOMPARE(f.page->CurveView()->HighlightIndex(), 21);
}

void MicTest::syncFromMic2SelectsMic1AndOffCopies()
{
    Fixture f;
    // Starting with the sent copy equal to the image means any later difference comes from the
    // edits in this test.
    f.st.SentImage = f.st.Image;
    f.Click(M::IdMic2);
    // Linking while the second microphone is shown has to move the page and its strips to the
    // first, the side that stays editable.
    f.Click(M::IdSync);
    QCOMPARE(int(f.st.Image.MicSync), 1);
    QCOMPARE(f.page->ChannelSelect(), M::kViewMic1);
    QCOMPARE(f.page->Strips().Strip(0)->ViewId(), M::kViewMic1);
    QVERIFY(!f.Get<CBitButton>(M::IdMic2)->isEnabled());
    // Code 33 is (33 - 20) * 0.5 = 6.5 dB, the text expected on the second microphone after the
    // copy.
    f.Slide(M::IdLevel, 33);
    f.Type(f.page->Strips().Strip(7)->FreqEdit(), QStringLiteral("440"));
    // Unlinking copies the first microphone's record over the second.
    f.Click(M::IdSync);
    QCOMPARE(int(f.st.Image.MicSync), 0);
    QVERIFY(std::memcmp(&f.st.Image.Mic2, &f.st.Image.Mic1, sizeof(MicChannel)) == 0);
    // The sent copy of the second microphone is brought along, so the two agree and the copy
    // itself leaves nothing to send.
    QVERIFY(std::memcmp(&f.st.SentImage.Mic2, &f.st.Image.Mic2, sizeof(MicChannel)) == 0);
    QCOMPARE(int(f.st.SentImage.Mic1.Level), 0); // the left edit is still to be sent
    // Showing the second microphone checks that its controls and band objects follow the copied
    // bytes, not just the record.
    f.Click(M::IdMic2);
    QCOMPARE(f.Shown(M::IdLevelValue), QStringLiteral("6.5dB"));
    QCOMPARE(f.page->Strips().Strip(7)->FreqEdit()->Code(), FreqCodeFromHz(440));
}

void MicTest::eqResetUsesTheMicFrequencies()
{
    Fixture f;
    f.Click(M::IdMic2);
    f.Type(f.page->Strips().Strip(3)->GainEdit(), QStringLiteral("9"));
    f.Type(f.page->Strips().Strip(3)->GainEdit(), QStringLiteral("9"));
    // A marker in the microphone that is not selected; the reset must leave it at 7.
    f.st.Image.Mic1.Eq[19].Gain = 7;
    f.Click(M::IdEqReset);
    QCOMPARE(int(f.st.Image.Mic2.Eq[3].Gain), 120);
    // Bands 19 and 13 are sampled because the twenty-band table is this page's own, and the last
    // entry shows that the reset reaches the end.
    QCOMPARE(int(f.st.Image.Mic2.Eq[19].Freq), FreqCodeFromHz(20200));
    QCOMPARE(int(f.st.Image.Mic2.Eq[13].Freq), FreqCodeFromHz(6230));
    QCOMPARE(int(f.st.Image.Mic1.Eq[19].Gain), 7);
    QCOMPARE(f.page->Strips().Strip(3)->GainEdit()->text(), QStringLiteral("0.0"));
}

void MicTest::easyModeKeepsTheExciterSliders()
{
    Fixture f(0);
    // The frequency boxes of both exciters are locked in this mode while their sliders, in the
    // second list, stay usable.
    const std::vector<int> expert = {M::IdSync, M::IdGateAttack, M::IdGateAttackValue, M::IdGateRelease,
                                     M::IdGateReleaseValue, M::IdCompThreshold, M::IdCompThresholdValue,
                                     M::IdCompAttack, M::IdCompAttackValue, M::IdCompRelease, M::IdCompReleaseValue,
                                     M::IdCompRatio, M::IdCompRatioValue, M::IdLowFreq, M::IdHighFreq,
                                     M::IdLowTimbre, M::IdHighTimbre};
    const std::vector<int> always = {M::IdLowSlider, M::IdHighSlider, M::IdGateThreshold, M::IdGateThresholdValue,
                                     M::IdLevel, M::IdLevelValue, M::IdFeedback, M::IdLowHarmonic,
                                     M::IdHighHarmonic, M::IdHpfType, M::IdHpfFreq, M::IdHpfSlider, M::IdLpfType,
                                     M::IdLpfFreq, M::IdLpfSlider, M::IdMic1, M::IdMic2, M::IdEqReset,
                                     M::IdEqBypass, M::IdCurve, M::IdTrackbar};
    // Going 0, 1, 0 checks that controls locked once can be unlocked and locked again.
    for (int full : {0, 1, 0}) {
        f.ui.FullMode = full;
        // FullMode is a plain setting; the controls change when the page is told to apply it.
        f.page->ApplyMode();
        for (int id : expert) {
            QVERIFY2(f.b().Control(id)->isEnabled() == (full == 1), qPrintable(QString::number(id)));
            // A bitmap slider keeps an enabled state of its own beside the widget's, and both must
            // agree. Ids of other control types give null here and are skipped.
            if (auto* s = f.b().Get<CBitmapSlider>(id))
                QCOMPARE(s->IsEnabledSlider(), full == 1);
        }
        for (int id : always)
            QVERIFY2(f.b().Control(id)->isEnabled(), qPrintable(QString::number(id)));
        for (int id : {M::IdLowSlider, M::IdHighSlider})
            QVERIFY(f.Get<CBitmapSlider>(id)->IsEnabledSlider());
        QVERIFY(f.page->Strips().Strip(0)->GainEdit()->isEnabled());
    }
    // The slider still sets the frequency its disabled box shows.
    f.Slide(M::IdLowSlider, 144);
    QCOMPARE(int(f.st.Image.Mic1.LowExciter.Freq), 144);
    QCOMPARE(f.Get<CNumEdit>(M::IdLowFreq)->text(), QStringLiteral("315Hz"));
    QCOMPARE(f.b().Get<CFontStatic>(M::IdHighHarmonicCaption)->Text(), QStringLiteral("High Exciter"));
}

QTEST_MAIN(MicTest)
#include "mic_test.moc"
