// The band strip: type list, typed values, fader, and the band they edit.
#include <QtTest>

#include "model/ImageOps.h"
#include "ui/controls/DialogUnits.h"
#include "ui/eq/CEQDlg.h"
#include "ui/eq/CFStatic.h"
#include "ui/send_mouse.h"

using namespace kelvo;

namespace {

using test::Send;

// Which of the strip's boxes were painted.
struct PaintLog : QObject {
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            painted.insert(o);
        return false;
    }
    QSet<QObject*> painted;
};

// A music page in miniature: the curve view and the strip of band 3 under it.
struct Fixture {
    Fixture()
    {
        ResetImage(st);
        sets = std::make_unique<EqBandSets>(st);
        page.resize(800, 600);
        view = new CFStatic(*sets, &page);
        view->setGeometry(0, 0, 745, 270);
        view->InitPlot();
        view->LayoutSets(0);
        view->SelectView(0);
        strip = new CEQDlg(*sets, &page);
        strip->move(10, 280);
        strip->SetCurveView(view);
        strip->SetView(0, false);
        strip->SetBand(2);
        page.show();
        page.activateWindow();
    }
    CFilter& Band() { return *sets->Set(0).GetAt(2); }
    EqBand& Record() { return st.Image.MusicL.Eq[2]; }
    void Type(CNumEdit* edit, const char* text)
    {
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(text));
        QTest::keyClick(edit, Qt::Key_Return);
    }
    DeviceState st;
    std::unique_ptr<EqBandSets> sets;
    QWidget page;
    CFStatic* view;
    CEQDlg* strip;
};

} // namespace

class StripTest : public QObject {
    Q_OBJECT
private slots:
    void showsItsBand();
    void bypassFlattensAndKeepsCodes();
    void typedValues_data();
    void typedValues();
    void markerDragMovesTheFaderOnly();
    void aRefreshRepaintsOnlyTheBoxesThatChanged();
    void faderSetsGainAndPosts();
    void switchingViewRelinksTheFader();
    void disable();
};

void StripTest::showsItsBand()
{
    Fixture f;
    QCOMPARE(f.strip->size(), du::Size(CEQDlg::kTemplateWidth, CEQDlg::kTemplateHeight));
    QCOMPARE(f.strip->Band(), &f.Band());
    QCOMPARE(f.strip->NumberLabel()->Text(), QStringLiteral("3"));
    QCOMPARE(f.Band().LinkedSlider(), f.strip->Fader());
    QCOMPARE(f.strip->TypeList()->currentText(), QStringLiteral("BY"));
    QCOMPARE(f.strip->GainEdit()->text(), QStringLiteral("0.0"));
    QCOMPARE(f.strip->FreqEdit()->text(), QStringLiteral("50.6"));
    QCOMPARE(f.strip->QEdit()->text(), QStringLiteral("0.710"));
    QCOMPARE(f.strip->Fader()->GetReversedPosition(), 120);
}

void StripTest::bypassFlattensAndKeepsCodes()
{
    Fixture f;
    f.Band().SetType(BandPeaking);
    f.Band().SetGainCode(165);
    f.Band().SetQCode(30);
    f.strip->RefreshFromBand();
    QCOMPARE(f.strip->TypeList()->currentIndex(), 1);
    QVERIFY(f.Band().Decibels()[35 + 49] > 8.0);

    QSignalSpy spy(f.strip, &CEQDlg::eqBandChanged);
    f.strip->TypeList()->setFocus();
    QTest::keyClick(f.strip->TypeList(), Qt::Key_Home);
    // Sent: the page hears of it before the call returns.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 2);
    QCOMPARE(int(f.Record().Type), 0);
    QCOMPARE(int(f.Record().Gain), 165);
    QCOMPARE(int(f.Record().Q), 30);
    QCOMPARE(int(f.Record().Freq), 49);
    QVERIFY(std::all_of(f.Band().Decibels().begin(), f.Band().Decibels().end(), [](double v) { return v == 0.0; }));
    QCOMPARE(f.view->ShownBand(), &f.Band());
}

void StripTest::typedValues_data()
{
    QTest::addColumn<int>("edit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("shown");
    QTest::newRow("gain 13 dB is the top") << int(CEQDlg::IdGain) << "13" << 180 << "12.0";
    QTest::newRow("gain -3.3 dB") << int(CEQDlg::IdGain) << "-3.3" << 103 << "-3.4";
    QTest::newRow("frequency 1000") << int(CEQDlg::IdFreq) << "1000" << 204 << "1000";
    QTest::newRow("Q 2") << int(CEQDlg::IdQ) << "2" << 28 << "2.000";
}

void StripTest::typedValues()
{
    QFETCH(int, edit);
    QFETCH(QString, text);
    QFETCH(int, code);
    QFETCH(QString, shown);
    Fixture f;
    f.Band().SetType(BandPeaking);
    CNumEdit* box = edit == CEQDlg::IdGain ? f.strip->GainEdit()
                  : edit == CEQDlg::IdFreq ? f.strip->FreqEdit()
                                           : f.strip->QEdit();
    QSignalSpy spy(f.strip, &CEQDlg::eqBandChanged);
    f.Type(box, qPrintable(text));
    // Enter hands the focus to the strip, which makes the box convert its text.
    QVERIFY(f.strip->hasFocus());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(box->text(), shown);
    const int stored = edit == CEQDlg::IdGain ? int(f.Record().Gain)
                     : edit == CEQDlg::IdFreq ? int(f.Record().Freq)
                                              : int(f.Record().Q);
    QCOMPARE(stored, code);
    if (edit == CEQDlg::IdGain) {
        QCOMPARE(f.strip->Fader()->GetReversedPosition(), code);
        if (code == 180)
            QCOMPARE(f.strip->Fader()->GetPosition(), 0); // the fader's top
    }
    QCOMPARE(f.view->HighlightIndex(), 2);
}

void StripTest::markerDragMovesTheFaderOnly()
{
    Fixture f;
    f.Band().SetType(BandPeaking);
    f.strip->RefreshFromBand();
    const QPoint c = f.Band().MarkerCentre();
    Send(*f.view, QEvent::MouseMove, c, Qt::NoButton, Qt::NoButton);
    Send(*f.view, QEvent::MouseButtonPress, c, Qt::LeftButton, Qt::LeftButton);
    Send(*f.view, QEvent::MouseMove, c + QPoint(0, -40), Qt::NoButton, Qt::LeftButton);
    Send(*f.view, QEvent::MouseButtonRelease, c + QPoint(0, -40), Qt::LeftButton, Qt::NoButton);
    const int gain = f.Record().Gain;
    QVERIFY(gain > 130);
    QCOMPARE(f.strip->Fader()->GetReversedPosition(), gain);
    // The typed box waits for the page to refresh the strip.
    QCOMPARE(f.strip->GainEdit()->text(), QStringLiteral("0.0"));
    f.strip->RefreshFromBand();
    QCOMPARE(f.strip->GainEdit()->Code(), gain);
}

void StripTest::faderSetsGainAndPosts()
{
    Fixture f;
    QSignalSpy spy(f.strip, &CEQDlg::eqBandChanged);
    f.strip->Fader()->setFocus();
    QTRY_VERIFY(f.strip->Fader()->hasFocus());
    QTest::keyClick(f.strip->Fader(), Qt::Key_End); // the bottom: -24 dB
    QTRY_COMPARE(int(f.Record().Gain), 0);
    QCOMPARE(f.strip->GainEdit()->text(), QStringLiteral("-24.0"));
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 2);
    QVERIFY(f.strip->GainEdit()->hasFocus());
    QCOMPARE(f.view->HighlightIndex(), 2);
}

void StripTest::switchingViewRelinksTheFader()
{
    Fixture f;
    f.st.Image.MusicR.Eq[2].Gain = 150;
    f.sets->ReloadBandSet(1);
    CFilter& right = *f.sets->Set(1).GetAt(2);
    f.strip->SetView(1, true);
    QCOMPARE(f.strip->Band(), &right);
    QCOMPARE(f.strip->GainEdit()->text(), QStringLiteral("6.0"));
    QCOMPARE(right.LinkedSlider(), f.strip->Fader());
    QCOMPARE(f.Band().LinkedSlider(), nullptr);
}

void StripTest::disable()
{
    Fixture f;
    f.strip->SetEnabled(false);
    QVERIFY(!f.strip->isEnabled());
    QVERIFY(!f.strip->Fader()->IsEnabledSlider());
    for (QWidget* w : std::initializer_list<QWidget*>{f.strip->TypeList(), f.strip->GainEdit(), f.strip->FreqEdit(),
                                                       f.strip->QEdit(), f.strip->NumberLabel()})
        QVERIFY(!w->isEnabled());
    f.strip->SetEnabled(true);
    QVERIFY(f.strip->GainEdit()->isEnabled() && f.strip->Fader()->IsEnabledSlider());
}

// A drag refreshes the strip at every step: only what shows another value is drawn again.
void StripTest::aRefreshRepaintsOnlyTheBoxesThatChanged()
{
    Fixture f;
    f.Band().SetType(BandPeaking);
    f.strip->RefreshFromBand();
    QVERIFY(QTest::qWaitForWindowExposed(&f.page));
    QCoreApplication::processEvents();
    PaintLog log;
    const QList<QWidget*> boxes = {f.strip->TypeList(), f.strip->GainEdit(), f.strip->Fader(), f.strip->FreqEdit(),
                                   f.strip->QEdit()};
    for (QWidget* w : boxes)
        w->installEventFilter(&log);

    f.strip->RefreshFromBand();
    QCoreApplication::processEvents();
    QVERIFY2(log.painted.isEmpty(), "nothing changed, nothing is painted");

    f.Band().SetGainCode(f.Band().GetGainCode() + 7);
    f.strip->RefreshFromBand();
    QTRY_VERIFY(log.painted.contains(f.strip->Fader()));
    QCoreApplication::processEvents();
    QVERIFY(log.painted.contains(f.strip->GainEdit()));
    QVERIFY(!log.painted.contains(f.strip->FreqEdit()));
    QVERIFY(!log.painted.contains(f.strip->QEdit()));
    QVERIFY(!log.painted.contains(f.strip->TypeList()));
}

QTEST_MAIN(StripTest)
#include "strip_test.moc"
