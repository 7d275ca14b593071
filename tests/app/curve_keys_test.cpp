// The curve's bands from the keyboard: [ and ] pick a band, arrows and Page Up/Down move
// it, and the change goes where a drag's goes: the record, the band strip, one undo step
// per press, and the processor through the sync engine.
#include <QAccessible>

#include "app/EditCommands.h"
#include "app/UndoHistory.h"
#include "page_walk.h"
#include "sim_console.h"
#include "ui/eq/CEQDlg.h"
#include "ui/eq/CFStatic.h"
#include "ui/eq/CFilter.h"
#include "ui/pages/DEQ_Dlg.h"
#include "ui/pages/MainDlg.h"
#include "ui/pages/MusicDlg.h"

using namespace kelvo;

namespace {

void Key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, int times = 1)
{
    for (int i = 0; i < times; ++i)
        QTest::keyClick(w, key, mods);
}

CFStatic* ViewOf(CKelvoDlg& w, int tab)
{
    QWidget& page = w.Page(tab);
    if (auto* p = dynamic_cast<CMusicDlg*>(&page))
        return p->CurveView();
    if (auto* p = dynamic_cast<CDeqDlg*>(&page))
        return p->CurveView();
    if (auto* p = dynamic_cast<CMainDlg*>(&page))
        return p->CurveView();
    return nullptr;
}

} // namespace

class CurveKeysTest : public QObject {
    Q_OBJECT
private slots:
    void keysMoveBandThreeOnTheProcessor()
    {
        test::SimConsole c;
        QVERIFY(c.WaitReadBack());
        QVERIFY(c.WaitSynced());
        c.w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(c.w.get()));
        c.Open(0);
        auto* music = dynamic_cast<CMusicDlg*>(&c.w->Page(0));
        QVERIFY(music);
        CFStatic* view = music->CurveView();
        CFilter* band3 = view->BandSet()->GetAt(2);
        band3->SetType(BandPeaking);
        band3->SetFreqCode(150);
        band3->SetGainCode(100);
        QVERIFY(c.WaitSynced());
        c.TakeChanges();
        UndoHistory& history = c.w->Edits().History();
        const int steps = history.Stack().count();

        view->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(view->hasFocus());
        Key(view, Qt::Key_BracketRight, Qt::NoModifier, 3);
        QCOMPARE(view->SelectedIndex(), 2);
        QCOMPARE(view->CurrentBand(), band3);
        QCOMPARE(view->ShownBand(), band3); // its area and text are drawn
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(view);
        QCOMPARE(spoken->role(), QAccessible::Chart);
        QCOMPARE(spoken->text(QAccessible::Description), QStringLiteral("3: PEQ 354Hz 0.71Q -4.0dB"));
        QCOMPARE(history.Stack().count(), steps); // picking a band changes nothing

        Key(view, Qt::Key_Right, Qt::NoModifier, 2); // +2 codes
        Key(view, Qt::Key_Up, Qt::NoModifier, 3);    // +3 codes, 0.6 dB
        Key(view, Qt::Key_PageUp);                    // +20 codes
        Key(view, Qt::Key_Left, Qt::ShiftModifier);   // -20 codes
        {
            std::lock_guard lock(c.st.ImageLock);
            QCOMPARE(int(c.st.Image.MusicL.Eq[2].Freq), 150 + 2 - 20);
            QCOMPARE(int(c.st.Image.MusicL.Eq[2].Gain), 100 + 3 + 20);
        }
        QCOMPARE(history.Stack().count(), steps + 7);
        QVERIFY(spoken->text(QAccessible::Description).endsWith(QStringLiteral("0.71Q 0.6dB")));
        QVERIFY(history.UndoText().startsWith(QStringLiteral("Undo Music L band 3")));
        // The band strip follows, as it does a drag.
        QTRY_COMPARE(music->Strips().Strip(2)->GainEdit()->Code(), 123);
        QTRY_COMPARE(music->Strips().Strip(2)->FreqEdit()->Code(), 132);

        QVERIFY(c.WaitSynced());
        QVERIFY(!c.TakeChanges().empty());
        const sim::SimMemory held = c.proc->Snapshot();
        QCOMPARE(int(held.Image.MusicL.Eq[2].Freq), 132);
        QCOMPARE(int(held.Image.MusicL.Eq[2].Gain), 123);

        // One press, one step: undo takes back the last one only.
        Key(c.w.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(band3->GetFreqCode(), 152);
        QCOMPARE(band3->GetGainCode(), 123);
        QVERIFY(c.WaitSynced());
        QCOMPARE(int(c.proc->Snapshot().Image.MusicL.Eq[2].Freq), 152);

        // Tab still leaves the curve.
        view->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(view->hasFocus());
        Key(view, Qt::Key_Tab);
        QVERIFY(!view->hasFocus());
    }

    // Where a key stops: the edges of the codes, the dynamic bands' floor, crossovers that
    // have no gain, output views while no output group is chosen.
    void keysStopAtTheEdges_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("index"); // -1: the set's high-pass crossover
        QTest::addColumn<int>("freq");
        QTest::addColumn<int>("gain");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("shift");
        QTest::addColumn<int>("wantFreq");
        QTest::addColumn<int>("wantGain");
        QTest::newRow("gain at the top") << 0 << 0 << 100 << 175 << int(Qt::Key_PageUp) << 0 << 100 << 180;
        QTest::newRow("gain at the bottom") << 0 << 0 << 100 << 5 << int(Qt::Key_PageDown) << 0 << 100 << 0;
        QTest::newRow("frequency at the top") << 0 << 0 << 355 << 120 << int(Qt::Key_Right) << 1 << 361 << 120;
        QTest::newRow("frequency at the bottom") << 0 << 0 << 3 << 120 << int(Qt::Key_Left) << 1 << 0 << 120;
        QTest::newRow("damaged gain steps from the edge") << 0 << 0 << 100 << 200 << int(Qt::Key_Down) << 0 << 100 << 179;
        QTest::newRow("dynamic band's floor") << 1 << 0 << 100 << 70 << int(Qt::Key_PageDown) << 0 << 100 << 60;
        QTest::newRow("crossover moves along") << 0 << -1 << 100 << 0 << int(Qt::Key_Right) << 0 << 101 << 0;
        QTest::newRow("crossover has no gain") << 0 << -1 << 100 << 0 << int(Qt::Key_Up) << 0 << 100 << 0;
    }

    void keysStopAtTheEdges()
    {
        QFETCH(int, tab);
        QFETCH(int, index);
        QFETCH(int, freq);
        QFETCH(int, gain);
        QFETCH(int, key);
        QFETCH(int, shift);
        QFETCH(int, wantFreq);
        QFETCH(int, wantGain);
        test::Window window(0);
        window.w->SelectMode(1);
        window.ShowTab(tab);
        CFStatic* view = ViewOf(*window.w, tab);
        QVERIFY(view && view->isVisible() && view->isEnabled());
        CKTVEQ* set = view->BandSet();
        int at = index;
        if (index < 0) {
            for (int i = 0; i < set->GetSize(); ++i)
                if (set->GetAt(i)->GetType() == FilterHighPass)
                    at = i;
        }
        CFilter* f = set->GetAt(at);
        QVERIFY(f);
        if (f->IsCrossover()) {
            f->SetCrossoverFreqCode(freq);
        } else {
            f->SetFreqCode(freq);
            f->SetGainCode(gain);
        }
        for (int i = 0; i <= at; ++i)
            Key(view, Qt::Key_BracketRight);
        QCOMPARE(view->CurrentBand(), f);
        Key(view, Qt::Key(key), shift ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(f->GetFreqCode(), wantFreq);
        if (!f->IsCrossover())
            QCOMPARE(f->GetGainCode(), wantGain);
    }

    void outputCurveIgnoresKeysWithoutAnOutputGroup()
    {
        test::Window window(0);
        window.w->SelectMode(1);
        window.ShowTab(4);
        CFStatic* view = ViewOf(*window.w, 4);
        QVERIFY(view);
        {
            std::lock_guard lock(window.st.ImageLock);
            window.st.Image.OutputMode = 0;
        }
        CFilter* f = view->BandSet()->GetAt(0);
        const int freq = f->GetFreqCode();
        Key(view, Qt::Key_BracketRight);
        Key(view, Qt::Key_Right);
        QCOMPARE(view->CurrentBand(), nullptr);
        QCOMPARE(f->GetFreqCode(), freq);
    }
};

QTEST_MAIN(CurveKeysTest)
#include "curve_keys_test.moc"
