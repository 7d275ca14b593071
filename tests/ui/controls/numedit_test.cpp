#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/CNumEdit.h"

#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

using kelvo::CNumEdit;

namespace {

enum Box { Freq, FreqHz, Q, Gain, DynGain };

// The boxes as the band strips and pages set them up.
void SetUp(CNumEdit& e, Box box)
{
    switch (box) {
    case Freq:
    case FreqHz:
        e.SetCodeRange(0, 361);
        e.SetKind(CNumEdit::KindFrequency, box == FreqHz ? QStringLiteral("Hz") : QString());
        e.SetValue(204);
        break;
    case Q:
        e.SetCodeRange(0, 100);
        e.SetKind(CNumEdit::KindQ);
        e.SetValue(16);
        break;
    case Gain:
    case DynGain:
        e.SetScale(0.2);
        e.SetOffset(24);
        e.SetCodeRange(box == Gain ? 0 : 60, 180);
        e.SetKind(CNumEdit::KindLinear);
        e.SetValue(120);
        break;
    }
}

struct Window {
    QWidget w;
    CNumEdit* edit = new CNumEdit(&w, 1285);
    QLineEdit* other = new QLineEdit(&w);
    explicit Window(Box box)
    {
        SetUp(*edit, box);
        other->move(0, 40);
        w.show();
        w.activateWindow();
        if (!QTest::qWaitForWindowActive(&w))
            qWarning("window not active");
        edit->setFocus();
    }
    // Types as a user does: the whole text replaced, then the focus leaves.
    void TypeAndLeave(const QString& typed)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, typed);
        other->setFocus();
    }
};

void Wheel(QWidget* w, int delta)
{
    QWheelEvent e(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

} // namespace

class NumEditTest : public QObject {
    Q_OBJECT
private slots:
    void display_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("frequency below 101 Hz: one decimal") << int(Freq) << 0 << "19.7";
        QTest::newRow("frequency from 101 Hz: whole hertz") << int(Freq) << 85 << "101";
        QTest::newRow("frequency with suffix") << int(FreqHz) << 204 << "1000Hz";
        QTest::newRow("Q: three decimals") << int(Q) << 10 << "0.710";
        QTest::newRow("gain bottom") << int(Gain) << 0 << "-24.0";
        QTest::newRow("gain zero, never -0.0") << int(Gain) << 120 << "0.0";
        QTest::newRow("gain top") << int(Gain) << 180 << "12.0";
    }
    void display()
    {
        QFETCH(int, box);
        QFETCH(int, code);
        QFETCH(QString, text);
        CNumEdit e;
        SetUp(e, Box(box));
        e.SetValue(code);
        QCOMPARE(e.text(), text);
        QVERIFY(!e.ClampShown());
        e.SetValue(9999); // outside the range: shown at the top, never a stale text
        QVERIFY(e.ClampShown());
        QCOMPARE(e.text(), e.FormatCode(e.GetCodeMax()));
    }

    void typedTextCommitsOnFocusLoss_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("shown");
        QTest::newRow("frequency above the top") << int(Freq) << "25000" << 361 << "20600";
        QTest::newRow("frequency below the bottom") << int(Freq) << "5" << 0 << "19.7";
        QTest::newRow("frequency nearest code") << int(FreqHz) << "1005" << 204 << "1000Hz";
        QTest::newRow("frequency half-way takes the higher") << int(Freq) << "94.5" << 82 << "95.0";
        QTest::newRow("Q above the top") << int(Q) << "200" << 100 << "128.000";
        QTest::newRow("Q below the bottom") << int(Q) << "0" << 0 << "0.400";
        QTest::newRow("gain below the range") << int(Gain) << "-30" << 0 << "-24.0";
        QTest::newRow("dynamic gain below its range") << int(DynGain) << "-30" << 60 << "-12.0";
        QTest::newRow("gain truncates to the code below") << int(Gain) << "3.3" << 136 << "3.2";
        QTest::newRow("gain: a shown value gives its own code") << int(Gain) << "-23.8" << 1 << "-23.8";
        QTest::newRow("letters are not typed") << int(Gain) << "1x.5" << 127 << "1.4";
    }
    void typedTextCommitsOnFocusLoss()
    {
        QFETCH(int, box);
        QFETCH(QString, typed);
        QFETCH(int, code);
        QFETCH(QString, shown);
        Window f{Box(box)};
        QSignalSpy changed(f.edit, &CNumEdit::numEditChanged);
        f.TypeAndLeave(typed);
        QCOMPARE(changed.count(), 1); // sent, at once
        QCOMPARE(changed.first().at(0).toInt(), 1285);
        QCOMPARE(f.edit->text(), shown);
        QVERIFY(f.edit->IsModified()); // until the parent reads it
        QCOMPARE(f.edit->GetValue(), code);
        QVERIFY(!f.edit->IsModified());
    }

    void offWordGivesTheMinimum()
    {
        Window f{DynGain};
        f.edit->setFocus();
        f.edit->selectAll();
        f.edit->insert(QStringLiteral("OFF")); // pasted: letters cannot be typed
        QTest::keyClick(f.edit, Qt::Key_End);
        f.edit->setModified(true);
        emit f.edit->textEdited(f.edit->text());
        f.other->setFocus();
        QCOMPARE(f.edit->GetValue(), 60);
        QCOMPARE(f.edit->text(), QStringLiteral("-12.0"));
    }

    void leavingWithoutTypingSendsNothing()
    {
        Window f{FreqHz};
        QSignalSpy changed(f.edit, &CNumEdit::numEditChanged);
        f.edit->setFocus();
        f.other->setFocus();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(f.edit->Code(), 204);
        QCOMPARE(f.edit->text(), QStringLiteral("1000Hz"));
    }

    void clearedBoxKeepsItsCode()
    {
        Window f{Freq};
        QSignalSpy changed(f.edit, &CNumEdit::numEditChanged);
        f.TypeAndLeave(QString());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(f.edit->GetValue(), 204);
        QCOMPARE(f.edit->text(), QStringLiteral("1000"));
    }

    void silentCommitInGetValue()
    {
        Window f{Q};
        QSignalSpy changed(f.edit, &CNumEdit::numEditChanged);
        f.edit->selectAll();
        QTest::keyClicks(f.edit, QStringLiteral("200"));
        // The parent reads while the box still has the focus: no notice, text as typed.
        QCOMPARE(f.edit->GetValue(), 100);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(f.edit->text(), QStringLiteral("200"));

        Window g{Freq};
        g.edit->selectAll();
        QTest::keyClicks(g.edit, QStringLiteral("25000"));
        QCOMPARE(g.edit->GetValue(), 204); // out of range: the code stays
    }

    void arrowKeys()
    {
        Window f{Gain};
        QSignalSpy changed(f.edit, &CNumEdit::numEditChanged);
        f.edit->SetValue(179);
        QTest::keyClick(f.edit, Qt::Key_Up);
        QCOMPARE(f.edit->Code(), 180);
        QCOMPARE(f.edit->text(), QStringLiteral("12.0"));
        QCOMPARE(changed.count(), 1);
        f.edit->setSelection(0, 1); // something for a refresh to undo
        QTest::keyClick(f.edit, Qt::Key_Up); // at the maximum: nothing
        QCOMPARE(f.edit->Code(), 180);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(f.edit->selectedText(), QStringLiteral("1"));
        QTest::keyClick(f.edit, Qt::Key_Down);
        QCOMPARE(f.edit->Code(), 179);
        QCOMPARE(changed.count(), 2);
    }

    void enterIsSwallowed()
    {
        Window f{Gain};
        f.edit->selectAll();
        QTest::keyClick(f.edit, Qt::Key_Return);
        QVERIFY(!f.edit->hasSelectedText());
        QCOMPARE(f.edit->cursorPosition(), 0);
        QCOMPARE(f.edit->Code(), 120);
    }

    void wheelStepsWithinTheRangeAndAlwaysSends()
    {
        CNumEdit e;
        SetUp(e, Q);
        QSignalSpy changed(&e, &CNumEdit::numEditChanged);
        Wheel(&e, 120);
        QCOMPARE(e.Code(), 17);
        Wheel(&e, -60);
        QCOMPARE(e.Code(), 17);
        QCOMPARE(changed.count(), 2);
        e.SetValue(100);
        Wheel(&e, 120);
        QCOMPARE(e.Code(), 100);
        QCOMPARE(changed.count(), 3);
    }

    void buddySliderLooksActiveWhileFocused()
    {
        Window f{Gain};
        kelvo::CBitmapSlider fader(&f.w);
        f.edit->SetBuddySlider(&fader);
        f.other->setFocus();
        f.edit->setFocus();
        QVERIFY(fader.FocusLook());
        QCOMPARE(f.edit->selectedText(), f.edit->text());
        f.other->setFocus();
        QVERIFY(!fader.FocusLook());
    }

    void clickMakesTheParentReRead()
    {
        Window f{Gain};
        QSignalSpy changed(f.edit, &CNumEdit::numEditChanged);
        QTest::mouseClick(f.edit, Qt::LeftButton);
        QCOMPARE(changed.count(), 1);
    }
};

QTEST_MAIN(NumEditTest)
#include "numedit_test.moc"
