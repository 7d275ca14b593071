// The dynamic EQ page driven through its own controls.
#include "page_fixture.h"

using namespace kelvo;
using Fixture = test::PageFixture<CDeqDlg>;
using D = CDeqDlg;

// Drives the dynamic EQ page through its own controls and checks where each edit ends up. An edit
// has to reach the DynEq record of the selected music channel, the band object the curve works on,
// and the other controls of the same band. Reports from the curve view take the opposite path,
// from the band object back to the boxes and fader. Controls that exist once per band are
// addressed as a base id plus the band index. Each test builds its own fixture, so the tests share
// no state and can run in any order.
class DeqTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs this slot with the test by its _data suffix and runs the test once per row.
    void gainBoxesRefuseCodesBelowSixty_data();
    void gainBoxesRefuseCodesBelowSixty();
    void faderAndBoxesGoThroughTheBandObject();
    void dynamicsRows();
    void curveReportRefreshesItsColumn();
    void syncFromTheRightSelectsTheLeft();
    void eqResetKeepsTheDynamics();
    void easyModeLocksEverything();
};

// Gain codes run five to the dB with 120 as 0 dB, so 60 is -12 dB and 180 is +12 dB. The rows
// cover both limits, a value outside each of them and one between two codes.
void DeqTest::gainBoxesRefuseCodesBelowSixty_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("shown");
    // -20 dB would be code 20; the page raises it to 60 and the box then shows the limit, not what
    // was typed.
    QTest::newRow("far below") << "-20" << 60 << "-12.0";
    QTest::newRow("lowest") << "-12" << 60 << "-12.0";
    // 3.3 dB is 16.5 steps above 120. It is stored as 136, and the box is rewritten to the 3.2 dB
    // that code stands for.
    QTest::newRow("inside") << "3.3" << 136 << "3.2";
    QTest::newRow("above") << "30" << 180 << "12.0";
}

// Types into band 1's gain box and expects the same code in the record, the fader and the band
// object, with the box text rewritten from that code.
void DeqTest::gainBoxesRefuseCodesBelowSixty()
{
    QFETCH(QString, typed);
    QFETCH(int, code);
    QFETCH(QString, shown);
    Fixture f;
    f.Type(D::IdGain + 1, typed);
    QCOMPARE(int(f.st.Image.MusicL.DynEq[1].Gain), code);
    QCOMPARE(f.Get<CNumEdit>(D::IdGain + 1)->text(), shown);
    QCOMPARE(f.Get<CBitmapSlider>(D::IdFader + 1)->GetReversedPosition(), code);
    QCOMPARE(f.page->Band(1)->GetGainCode(), code);
}

// Edits one property at a time from different kinds of control, then reads it back from the record
// and from the band object, which must not drift apart.
void DeqTest::faderAndBoxesGoThroughTheBandObject()
{
    Fixture f;
    f.Fader(D::IdFader + 0, 150);
    QCOMPARE(int(f.st.Image.MusicL.DynEq[0].Gain), 150);
    // Code 150 is 30 steps above 120, at five steps per dB: 6.0 dB.
    QCOMPARE(f.Get<CNumEdit>(D::IdGain)->text(), QStringLiteral("6.0"));
    QCOMPARE(f.page->Band(0)->GetGainCode(), 150);
    // Band 3's frequency: the record, the band object and the highlighted curve.
    f.Type(D::IdFreq + 2, QStringLiteral("1000"));
    QCOMPARE(int(f.st.Image.MusicL.DynEq[2].Freq), 204);
    QCOMPARE(f.page->Band(2)->GetFreqCode(), 204);
    QCOMPARE(f.page->CurveView()->HighlightIndex(), 2);
    f.Type(D::IdQ + 1, QStringLiteral("2"));
    QCOMPARE(int(f.st.Image.MusicL.DynEq[1].Q), QCodeFromValue(2));
    // The highlight follows the band edited last, so it moves from 2 to 1 here.
    QCOMPARE(f.page->CurveView()->HighlightIndex(), 1);
    f.Choose(D::IdType + 2, 3);
    QCOMPARE(int(f.st.Image.MusicL.DynEq[2].Type), 3);
    QCOMPARE(f.page->Band(2)->GetType(), 3);
    // The dynamics bytes and Enable are left alone.
    QCOMPARE(int(f.st.Image.MusicL.DynEq[2].Threshold), 0);
    QCOMPARE(int(f.st.Image.MusicL.DynEq[2].Enable), 1);
}

// The dynamics sliders store their raw position; only the label beside them converts it to a unit.
void DeqTest::dynamicsRows()
{
    Fixture f;
    // Working on the right channel lets the last check prove that the left record was not written.
    f.Click(D::IdRight);
    f.Slide(D::IdThreshold + 2, 0);
    // The label is the position minus 48: 0 reads -48dBV and 60 reads 12dBV.
    QCOMPARE(f.Shown(D::IdThresholdValue + 2), QStringLiteral("-48dBV"));
    f.Slide(D::IdThreshold + 2, 60);
    QCOMPARE(f.Shown(D::IdThresholdValue + 2), QStringLiteral("12dBV"));
    f.Slide(D::IdAttack + 1, 2);
    f.Slide(D::IdRelease, 7);
    f.Slide(D::IdRatio + 2, 5);
    QCOMPARE(f.Shown(D::IdAttackValue + 1), QStringLiteral("1.0ms"));
    QCOMPARE(f.Shown(D::IdReleaseValue), QStringLiteral("Atk X32"));
    QCOMPARE(f.Shown(D::IdRatioValue + 2), QStringLiteral("2.0"));
    const DynEqBand& b2 = f.st.Image.MusicR.DynEq[2];
    QCOMPARE(int(b2.Threshold), 60);
    QCOMPARE(int(b2.Ratio), 5);
    QCOMPARE(int(f.st.Image.MusicR.DynEq[1].Attack), 2);
    QCOMPARE(int(f.st.Image.MusicR.DynEq[0].Release), 7);
    QCOMPARE(int(f.st.Image.MusicL.DynEq[2].Threshold), 0);
}

// Changes the band object behind the page's back, then emits the signal a drag on the curve would
// post.
void DeqTest::curveReportRefreshesItsColumn()
{
    Fixture f;
    CFilter* band = f.page->Band(1);
    band->SetGainCode(90);
    band->SetFreqCode(250);
    emit f.page->CurveView()->eqViewChanged(D::kViewLeft, 1);
    // Code 90 is 30 steps below 120, hence -6.0. The check polls, so the refresh may come on a
    // later turn of the event loop.
    QTRY_COMPARE(f.Get<CNumEdit>(D::IdGain + 1)->text(), QStringLiteral("-6.0"));
    QCOMPARE(f.Get<CBitmapSlider>(D::IdFader + 1)->GetReversedPosition(), 90);
    QCOMPARE(f.Get<CNumEdit>(D::IdFreq + 1)->Code(), 250);
    QCOMPARE(f.Get<CNumEdit>(D::IdGain)->text(), QStringLiteral("0.0"));
}

// Linking the channels while the right one is shown must fall back to the left one, and unlinking
// must leave the right channel with the left one's edits.
void DeqTest::syncFromTheRightSelectsTheLeft()
{
    Fixture f;
    // Starts with nothing unsent, so the comparison of the two right channels below is meaningful.
    f.st.SentImage = f.st.Image;
    f.Click(D::IdRight);
    QCOMPARE(f.page->CurveView()->ViewId(), D::kViewRight);
    f.Click(D::IdSync);
    QCOMPARE(int(f.st.Image.MusicSync), 1);
    QCOMPARE(f.page->ChannelSelect(), D::kViewLeft);
    QCOMPARE(f.page->CurveView()->ViewId(), D::kViewLeft);
    QVERIFY(!f.Get<CBitButton>(D::IdLeft)->isEnabled() && !f.Get<CBitButton>(D::IdRight)->isEnabled());
    f.Type(D::IdGain, QStringLiteral("4"));
    f.Click(D::IdSync);
    QCOMPARE(int(f.st.Image.MusicR.DynEq[0].Gain), 140);
    // The copied right channel also counts as sent: both images hold the same bytes for it.
    QVERIFY(std::memcmp(&f.st.SentImage.MusicR, &f.st.Image.MusicR, sizeof(MusicChannel)) == 0);
    f.Click(D::IdRight);
    QCOMPARE(f.page->Band(0)->GetGainCode(), 140);
    QCOMPARE(f.Get<CNumEdit>(D::IdGain)->text(), QStringLiteral("4.0"));
}

// Resets the right channel's EQ and expects the gain, frequency and type back at their defaults,
// while the ratio set beforehand stays.
void DeqTest::eqResetKeepsTheDynamics()
{
    Fixture f;
    f.Click(D::IdRight);
    f.Fader(D::IdFader + 1, 170);
    f.Slide(D::IdRatio + 1, 9);
    f.Type(D::IdGain, QStringLiteral("2"));
    // An odd value in the channel not shown; a reset that reached both channels would replace it.
    f.st.Image.MusicL.DynEq[1].Gain = 99;
    f.Click(D::IdEqReset);
    const DynEqBand& b = f.st.Image.MusicR.DynEq[1];
    QCOMPARE(int(b.Gain), 120);
    QCOMPARE(int(b.Freq), FreqCodeFromHz(236));
    QCOMPARE(int(b.Type), 1);
    QCOMPARE(int(b.Ratio), 9);
    QCOMPARE(int(f.st.Image.MusicL.DynEq[1].Gain), 99);
    QCOMPARE(f.Get<QComboBox>(D::IdType + 1)->currentText(), QStringLiteral("P"));
    QCOMPARE(f.Get<CNumEdit>(D::IdGain)->text(), QStringLiteral("0.0"));
}

// Starts in easy mode, where the page can be looked at but not edited, then switches to full mode
// on the same page.
void DeqTest::easyModeLocksEverything()
{
    Fixture f(0);
    std::vector<int> ids = {D::IdCurve, D::IdSync, D::IdLeft, D::IdRight, D::IdEqReset};
    for (int i = 0; i < D::kBands; ++i) {
        for (int id : {D::IdFreq, D::IdType, D::IdGain, D::IdQ, D::IdFader, D::IdThreshold, D::IdThresholdValue,
                       D::IdAttack, D::IdAttackValue, D::IdRelease, D::IdReleaseValue, D::IdRatio, D::IdRatioValue})
            ids.push_back(id + i);
    }
    for (int id : ids)
        QVERIFY2(!f.b().Control(id)->isEnabled(), qPrintable(QString::number(id)));
    QVERIFY(!f.Get<CBitButton>(D::IdBypass)->isVisible());
    // Neither the wheel nor a click gets through.
    CBitmapSlider* s = f.Get<CBitmapSlider>(D::IdRatio);
    QWheelEvent wheel(QPointF(5, 5), s->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(s, &wheel);
    // Lets queued events run first, so a write that arrives late would still be caught.
    QTest::qWait(20);
    QCOMPARE(int(f.st.Image.MusicL.DynEq[0].Ratio), 0);
    f.Click(D::IdRight);
    QCOMPARE(f.page->ChannelSelect(), D::kViewLeft);
    // Back in "Full Mode", but linked: the channel buttons stay locked.
    f.st.Image.MusicSync = 1;
    f.ui.FullMode = 1;
    // Two conditions meet here: full mode frees the rows, while the channel link keeps the left
    // and right buttons locked.
    f.page->ApplyMode();
    for (int id : {int(D::IdCurve), int(D::IdSync), D::IdFader + 2, D::IdRatioValue + 1})
        QVERIFY(f.b().Control(id)->isEnabled());
    QVERIFY(!f.Get<CBitButton>(D::IdLeft)->isEnabled());
}

QTEST_MAIN(DeqTest)
#include "deq_test.moc"
