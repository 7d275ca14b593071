// Tab after Tab through the real window, page by page: every enabled control of the page
// and of the header is reached, the walk comes back to where it started without being
// held anywhere, every control reached has a name of its own, and toggles say whether
// they are on.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include "app/Texts.h"
#include "sim_console.h"
#include "ui/controls/CBitButton.h"
#include "ui/controls/FocusRing.h"
#include "ui/eq/CFStatic.h"

using namespace kelvo;
using namespace kelvo::test;

namespace {

bool TabStop(QWidget* w, QWidget& window)
{
    return w->isVisibleTo(&window) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
           !w->focusProxy() && w->window() == &window;
}

QString NameOf(QWidget* w)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

} // namespace

class KeyboardWalkTest : public QObject {
    Q_OBJECT
private slots:
    void tabReachesEveryControlOfEveryPageAndComesBack()
    {
        SimConsole c;
        QVERIFY(c.WaitReadBack());
        QVERIFY(QTest::qWaitForWindowActive(c.w.get()));
        for (int tab = 0; tab < kTabCount; ++tab) {
            c.Open(tab);
            const QByteArray page = "page " + QByteArray::number(tab);
            QSet<QWidget*> expected;
            for (QWidget* w : c.w->findChildren<QWidget*>())
                if (TabStop(w, *c.w))
                    expected.insert(w);

            // From the page tabs, as Ctrl+Tab leaves the focus.
            QWidget* start = &c.w->Tabs();
            c.w->activateWindow();
            start->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(start->hasFocus());
            QSet<QWidget*> reached{start};
            QList<QWidget*> order{start};
            QWidget* at = start;
            int presses = 0;
            for (; presses < 2 * expected.size() + 2; ++presses) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QWidget* now = QApplication::focusWidget();
                QVERIFY2(now && now != at, page + ": Tab was held by " + (at ? at->metaObject()->className() : "nothing"));
                at = now;
                if (now == start)
                    break;
                QVERIFY2(!reached.contains(now), page + ": a control came round twice before the start");
                reached.insert(now);
                order.append(now);
            }
            QVERIFY2(at == start, page + ": the walk never came back to the page tabs");
            for (QWidget* w : expected)
                QVERIFY2(reached.contains(w), page + ": not reached: " + w->metaObject()->className() + " " +
                                                  NameOf(w).toUtf8());

            // The curve is the page's last stop: after it the walk leaves the page.
            QWidget& shownPage = c.w->Page(tab);
            for (CFStatic* curve : shownPage.findChildren<CFStatic*>()) {
                if (!TabStop(curve, *c.w))
                    continue;
                const qsizetype pos = order.indexOf(curve);
                QVERIFY2(pos >= 0, page + ": the curve was not reached");
                for (qsizetype i = pos + 1; i < order.size(); ++i)
                    QVERIFY2(!shownPage.isAncestorOf(order[i]),
                             page + ": " + NameOf(order[i]).toUtf8() + " comes after the curve");
            }

            QMap<QString, QWidget*> byName;
            for (QWidget* w : reached) {
                const QString name = NameOf(w);
                QVERIFY2(!name.isEmpty(), page + ": a " + w->metaObject()->className() + " has no name");
                QVERIFY2(!byName.contains(name), page + ": two controls are called " + name.toUtf8());
                static const QRegularExpression numbered(QStringLiteral("\\(\\d+\\)$"));
                QVERIFY2(!numbered.match(name).hasMatch(), page + ": " + name.toUtf8() + " is told apart by a number");
                byName.insert(name, w);
                // A toggle says whether it is on.
                if (auto* b = qobject_cast<CBitButton*>(w); b && b->isCheckable()) {
                    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
                    QVERIFY(a->state().checkable);
                    QCOMPARE(bool(a->state().checked), b->IsChecked());
                }
            }
        }
    }

    void mutesTakeTheFocusAndReportTheirState()
    {
        SimConsole c;
        QVERIFY(c.WaitReadBack());
        CBitButton& mute = c.w->Mute(CKelvoDlg::kHeaderMusic);
        QVERIFY(mute.focusPolicy() & Qt::TabFocus);
        QVERIFY(mute.isCheckable());
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&mute);
        const bool before = mute.IsChecked();
        mute.setFocus(Qt::TabFocusReason);
        QTest::keyClick(&mute, Qt::Key_Space);
        QCOMPARE(mute.IsChecked(), !before);
        QCOMPARE(bool(a->state().checked), !before);
        QTest::keyClick(&mute, Qt::Key_Space);
        QCOMPARE(bool(a->state().checked), before);
    }

    // A ring of at least 2 px in the highlight colour around the control with the keys.
    void theFocusedControlIsRinged()
    {
        SimConsole c;
        QVERIFY(c.WaitReadBack());
        QVERIFY(QTest::qWaitForWindowActive(c.w.get()));
        c.w->activateWindow();
        CBitButton& mute = c.w->Mute(CKelvoDlg::kHeaderEffect);
        mute.setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(mute.hasFocus());
        auto* ring = c.w->findChild<FocusRing*>();
        QVERIFY(ring);
        QTRY_VERIFY(ring->isVisible());
        QCOMPARE(ring->Target(), &mute);
        const QRect around(mute.mapTo(c.w.get(), QPoint(0, 0)), mute.size());
        QVERIFY(ring->geometry().contains(around.adjusted(-FocusRing::kWidth, -FocusRing::kWidth, FocusRing::kWidth, FocusRing::kWidth)));
        const QImage shot = ring->grab().toImage();
        const QColor accent = c.w->palette().color(QPalette::Active, QPalette::Highlight);
        const int y = shot.height() / 2;
        for (int x = 0; x < FocusRing::kWidth; ++x)
            QCOMPARE(shot.pixelColor(x, y).rgb(), accent.rgb());

        // Elsewhere: the ring follows.
        c.w->Tabs().setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(ring->Target(), static_cast<QWidget*>(&c.w->Tabs()));
    }

    void ctrlTabStepsThroughThePages()
    {
        SimConsole c;
        QVERIFY(c.WaitReadBack());
        QVERIFY(QTest::qWaitForWindowActive(c.w.get()));
        c.Open(0);
        c.w->activateWindow();
        c.w->Slider(CKelvoDlg::kHeaderMusic).setFocus();
        QTRY_VERIFY(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(c.w->Tabs().GetCurSel(), 1);
        QVERIFY(c.w->Tabs().hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(c.w->Tabs().GetCurSel(), kTabCount - 1);
    }
};

QTEST_MAIN(KeyboardWalkTest)
#include "keyboard_walk_test.moc"
