// The band strip shows a damaged band as it is drawn without storing anything, and keeps
// Tab inside the box being typed in.
#include <QtTest>

#include "model/Codecs.h"
#include "model/ImageOps.h"
#include "ui/eq/CEQDlg.h"
#include "ui/eq/CFStatic.h"

using namespace kelvo;

namespace {

struct Strip {
    Strip()
    {
        ResetImage(st);
        sets = std::make_unique<EqBandSets>(st);
        page.resize(300, 400);
        strip = new CEQDlg(*sets, &page);
        strip->move(10, 10);
        strip->SetView(0, false);
        strip->SetBand(2);
        auto* other = new QLineEdit(&page);
        other->move(100, 10);
        page.show();
        page.activateWindow();
    }
    EqBand& Record() { return st.Image.MusicL.Eq[2]; }
    DeviceState st;
    std::unique_ptr<EqBandSets> sets;
    QWidget page;
    CEQDlg* strip;
};

} // namespace

class StripTruthTest : public QObject {
    Q_OBJECT
private slots:
    void tabMovesOnFromTheBox_data();
    void tabMovesOnFromTheBox();
    void damagedBandIsShownNotStored();
};

void StripTruthTest::tabMovesOnFromTheBox_data()
{
    QTest::addColumn<int>("box");
    QTest::addColumn<int>("key");
    for (int box : {int(CEQDlg::IdGain), int(CEQDlg::IdFreq), int(CEQDlg::IdQ), int(CEQDlg::IdType)}) {
        for (int key : {int(Qt::Key_Tab), int(Qt::Key_Backtab)}) {
            const QByteArray row = QByteArray::number(box) + (key == Qt::Key_Tab ? " Tab" : " Shift+Tab");
            QTest::newRow(row.constData()) << box << key;
        }
    }
}

void StripTruthTest::tabMovesOnFromTheBox()
{
    QFETCH(int, box);
    QFETCH(int, key);
    Strip s;
    QVERIFY(QTest::qWaitForWindowActive(&s.page));
    QWidget* w = box == CEQDlg::IdGain  ? static_cast<QWidget*>(s.strip->GainEdit())
                 : box == CEQDlg::IdFreq ? static_cast<QWidget*>(s.strip->FreqEdit())
                 : box == CEQDlg::IdQ    ? static_cast<QWidget*>(s.strip->QEdit())
                                         : static_cast<QWidget*>(s.strip->TypeList());
    w->setFocus();
    QTRY_VERIFY(w->hasFocus());
    QTest::keyClick(w, Qt::Key(key), key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    // No trap: the keyboard reaches the next control, as the mouse would.
    QTRY_VERIFY(!w->hasFocus());
    QVERIFY(s.page.focusWidget() != nullptr);
}

void StripTruthTest::damagedBandIsShownNotStored()
{
    Strip s;
    QVERIFY(QTest::qWaitForWindowActive(&s.page));
    s.Record().Q = 128;
    s.Record().Freq = 400;
    s.Record().Gain = 200;
    s.sets->Set(0).GetAt(2)->AttachBand(&s.Record());
    s.strip->RefreshFromBand();
    const EqBand before = s.Record();
    // Drawn and shown at the table ends.
    QCOMPARE(s.strip->QEdit()->text(), QStringLiteral("128.000"));
    QCOMPARE(s.strip->FreqEdit()->text(), QStringLiteral("20600"));
    QCOMPARE(s.strip->GainEdit()->text(), QStringLiteral("12.0"));
    QSignalSpy changed(s.strip, &CEQDlg::eqBandChanged);
    for (CNumEdit* e : {s.strip->GainEdit(), s.strip->FreqEdit(), s.strip->QEdit()})
        QTest::mouseClick(e, Qt::LeftButton);
    s.strip->setFocus();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(std::memcmp(&before, &s.Record(), sizeof before), 0);

    // Typing a Q is an edit: that is stored.
    s.strip->QEdit()->setFocus();
    s.strip->QEdit()->selectAll();
    QTest::keyClicks(s.strip->QEdit(), QStringLiteral("1"));
    QTest::keyClick(s.strip->QEdit(), Qt::Key_Return);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(int(s.Record().Q), QCodeFromValue(1.0));
    QCOMPARE(int(s.Record().Gain), 200);
}

QTEST_MAIN(StripTruthTest)
#include "strip_truth_test.moc"
