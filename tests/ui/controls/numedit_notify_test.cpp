// When a numeric edit tells its parent to read it: only for the left button, and never
// for a damaged code it shows at the end of its range until the user edits.
#include "model/Codecs.h"
#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/CNumEdit.h"

#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

using kelvo::CNumEdit;

namespace {

void SetUpQ(CNumEdit& e)
{
    e.SetCodeRange(0, 100);
    e.SetKind(CNumEdit::KindQ);
}

void Wheel(QWidget* w, int delta)
{
    QWheelEvent e(QPointF(5, 5), QPointF(w->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

class NumEditNotifyTest : public QObject {
    Q_OBJECT
private slots:
    void onlyTheLeftButtonNotifies_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<int>("sent");
        QTest::newRow("left") << Qt::LeftButton << 1;
        QTest::newRow("right") << Qt::RightButton << 0;
        QTest::newRow("middle") << Qt::MiddleButton << 0;
    }
    void onlyTheLeftButtonNotifies()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(int, sent);
        QWidget w;
        auto* e = new CNumEdit(&w, 1024);
        SetUpQ(*e);
        e->SetValue(16);
        w.show();
        QSignalSpy changed(e, &CNumEdit::numEditChanged);
        QTest::mousePress(e, button);
        QTest::mouseRelease(e, button);
        QCOMPARE(changed.count(), sent);
        QCOMPARE(e->Code(), 16);
    }

    void aDamagedCodeIsShownAtTheEndAndNeverSent_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Q code 128") << 128 << "128.000";
        QTest::newRow("Q code 101") << 101 << "128.000";
        QTest::newRow("Q code -1") << -1 << "0.400";
    }
    void aDamagedCodeIsShownAtTheEndAndNeverSent()
    {
        QFETCH(int, code);
        QFETCH(QString, shown);
        QWidget w;
        auto* e = new CNumEdit(&w, 1024);
        auto* other = new QLineEdit(&w);
        other->move(0, 40);
        SetUpQ(*e);
        e->SetValue(10); // what another band showed before
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QSignalSpy changed(e, &CNumEdit::numEditChanged);
        e->SetValue(code);
        QCOMPARE(e->text(), shown);
        // Looking at it, clicking into it, a wheel notch past the end, leaving it: nothing.
        QTest::mouseClick(e, Qt::LeftButton);
        Wheel(e, code < 0 ? -120 : 120);
        Wheel(e, 60);
        other->setFocus();
        e->setFocus();
        other->setFocus();
        QCOMPARE(changed.count(), 0);
        QVERIFY(e->ClampShown());

        // The user's own step is an edit: it is sent, and the box is plain again.
        e->setFocus();
        QTest::keyClick(e, code < 0 ? Qt::Key_Up : Qt::Key_Down);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(e->GetValue(), code < 0 ? 1 : 99);
        QVERIFY(!e->ClampShown());
        QTest::mouseClick(e, Qt::LeftButton);
        QCOMPARE(changed.count(), 2);
    }

    void typingOverADamagedCodeIsSent()
    {
        QWidget w;
        auto* e = new CNumEdit(&w, 1024);
        auto* other = new QLineEdit(&w);
        other->move(0, 40);
        SetUpQ(*e);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        e->SetValue(150);
        QSignalSpy changed(e, &CNumEdit::numEditChanged);
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, QStringLiteral("2"));
        other->setFocus();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(e->GetValue(), kelvo::QCodeFromValue(2.0));
        QVERIFY(!e->ClampShown());
    }
};

QTEST_MAIN(NumEditNotifyTest)
#include "numedit_notify_test.moc"
