// Undo, redo and A/B against the in-process simulated processor: the real window, the
// real COM worker, gestures made with the mouse and the keyboard.
#include <QMenu>

#include <cstring>
#include <functional>
#include <vector>

#include "app/EditCommands.h"
#include "app/sim_console.h"
#include "model/SyncEngine.h"
#include "ui/eq/CEQDlg.h"
#include "ui/eq/CFStatic.h"
#include "ui/eq/CFilter.h"

using namespace kelvo;

namespace {

using test::Drag;
using test::Frame;
using Console = test::SimConsole;

void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Hovers onto a band's marker, presses and moves it by delta in a few steps.
void DragBand(CFStatic* view, CFilter* band, QPoint delta)
{
    const QPoint start = band->MarkerCentre();
    Mouse(view, QEvent::MouseMove, start, Qt::NoButton, Qt::NoButton);
    Mouse(view, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 5; ++i) {
        Mouse(view, QEvent::MouseMove, start + delta * i / 5, Qt::NoButton, Qt::LeftButton);
        QTest::qWait(20);
    }
    Mouse(view, QEvent::MouseButtonRelease, start + delta, Qt::LeftButton, Qt::NoButton);
}

bool SameSettings(const sim::SimMemory& a, const sim::SimMemory& b)
{
    return std::memcmp(&a.Image, &b.Image, sizeof(ParamImage)) == 0 &&
           std::memcmp(&a.System, &b.System, sizeof(SystemBlock)) == 0;
}

// Waits until the processor holds `want`.
bool WaitHolds(Console& c, const sim::SimMemory& want)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
        QTest::qWait(20);
        if (SameSettings(c.proc->Snapshot(), want))
            return true;
    }
    return false;
}

// Every frame the sync engine sends to take a processor holding `from` to `to`.
std::vector<Frame> EngineFrames(const ParamImage& from, const ParamImage& to, const SystemBlock& system)
{
    DeviceState ref;
    ref.SentImage = from;
    ref.Image = to;
    ref.SentSystem = ref.System = system;
    std::vector<Frame> frames;
    std::lock_guard lock(ref.ImageLock);
    for (int i = 0; i < 4000; ++i) {
        SyncStep(ref);
        const std::uint8_t code = ref.SyncFrame[4];
        if (code == code::MeterA || code == code::MeterB)
            break;
        frames.emplace_back(ref.SyncFrame.begin(), ref.SyncFrame.begin() + std::ptrdiff_t(FrameSize(ref.SyncFrame)));
    }
    return frames;
}

void Key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(w, key, mods);
    QTest::qWait(10);
}

} // namespace

class UndoEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void fiveGesturesUndoAndRedoOnTheProcessor();
    void abSwitchSendsOnlyTheDifferingFields();
};

void UndoEndToEndTest::fiveGesturesUndoAndRedoOnTheProcessor()
{
    Console c;
    QVERIFY(c.WaitReadBack());
    QVERIFY(c.WaitSynced());
    // Keys reach the window's shortcuts and a box's focus only in the active window (the
    // transfer window had it during the read-back).
    c.w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(c.w.get()));
    UndoHistory& history = c.w->Edits().History();
    QCOMPARE(history.Stack().count(), 0);
    const sim::SimMemory start = c.proc->Snapshot();

    c.w->SelectMode(1); // SYNC is a Full Mode control
    c.Open(0);
    auto* music = dynamic_cast<CMusicDlg*>(&c.w->Page(0));
    QVERIFY(music);

    // 1. A fader drag: many moves, one step.
    Drag(music->Strips().Strip(2)->Fader(), QPoint(0, -30));
    QTest::qWait(100);
    QCOMPARE(history.Stack().count(), 1);
    QCOMPARE(history.UndoText(), QStringLiteral("Undo Music L band 3 gain"));
    QCOMPARE(QApplication::focusWidget(), music->Strips().Strip(2)->GainEdit());

    // 2. A list choice: band 6 becomes a peak, picked with the keyboard.
    QComboBox* type = music->Strips().Strip(5)->TypeList();
    type->setFocus();
    const int type0 = type->currentIndex();
    Key(type, type0 == 1 ? Qt::Key_Up : Qt::Key_Down);
    QVERIFY(type->currentIndex() != type0);
    QCOMPARE(history.Stack().count(), 2);
    QCOMPARE(history.UndoText(), QStringLiteral("Undo Music L band 6 type"));

    // 3. A curve drag of band 6.
    CFStatic* view = music->CurveView();
    CFilter* band6 = view->BandSet()->GetAt(5);
    const int freq0 = band6->GetFreqCode();
    DragBand(view, band6, QPoint(40, -30));
    QVERIFY(band6->GetFreqCode() != freq0);
    QCOMPARE(history.Stack().count(), 3);
    QVERIFY(history.UndoText().startsWith(QStringLiteral("Undo Music L band 6")));

    // 4. A typed value: band 8's frequency.
    CNumEdit* freq = music->Strips().Strip(7)->FreqEdit();
    freq->setFocus();
    freq->selectAll();
    QTest::keyClicks(freq, QStringLiteral("1000"));
    Key(freq, Qt::Key_Return);
    QCOMPARE(history.Stack().count(), 4);
    QCOMPARE(history.UndoText(), QStringLiteral("Undo Music L band 8 frequency"));

    // 5. SYNC.
    QTest::mouseClick(music->Controls().Get<CBitButton>(CMusicDlg::IdSync), Qt::LeftButton);
    QCOMPARE(history.Stack().count(), 5);
    QCOMPARE(history.UndoText(), QStringLiteral("Undo Music SYNC"));

    QVERIFY(c.WaitSynced());
    const sim::SimMemory end = c.proc->Snapshot();
    QVERIFY(!SameSettings(start, end));

    // The context menu names the step it would undo.
    {
        QMenu menu;
        c.w->Edits().AddMenuEntries(menu);
        QCOMPARE(menu.actions().at(0)->text(), QStringLiteral("Undo Music SYNC"));
        QVERIFY(!menu.actions().at(1)->isEnabled()); // nothing to redo yet
    }

    // Undo all with Ctrl+Z, the first where a fader drag leaves the focus: in the strip's
    // gain box, whose own text undo must not take the key. The processor is back where
    // it started.
    CNumEdit* gain = music->Strips().Strip(2)->GainEdit();
    gain->setFocus();
    Key(gain, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(history.Stack().index(), 4);
    for (int i = 0; i < 4; ++i)
        Key(c.w.get(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(!history.Stack().canUndo());
    QVERIFY(WaitHolds(c, start));
    QVERIFY(c.WaitSynced());
    QCOMPARE(music->Strips().Strip(7)->FreqEdit()->Code(), int(start.Image.MusicL.Eq[7].Freq));

    // Redo all, with both redo keys.
    for (int i = 0; i < 5; ++i)
        Key(c.w.get(), i % 2 ? Qt::Key_Y : Qt::Key_Z,
            i % 2 ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(!history.Stack().canRedo());
    QVERIFY(WaitHolds(c, end));

    // A read-back replaces the image: the history is gone, and the window says so.
    c.w->Link().ReadBackAll();
    QTRY_COMPARE_WITH_TIMEOUT(history.Stack().count(), 0, 15000);
    QVERIFY(c.w->Edits().Notice().text().contains(QStringLiteral("cleared")));
}

void UndoEndToEndTest::abSwitchSendsOnlyTheDifferingFields()
{
    Console c;
    QVERIFY(c.WaitReadBack());
    QVERIFY(c.WaitSynced());
    // Keys reach the window's shortcuts and a box's focus only in the active window (the
    // transfer window had it during the read-back).
    c.w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(c.w.get()));
    c.Open(0);
    Key(c.w.get(), Qt::Key_F5, Qt::ShiftModifier); // Copy to A
    ParamImage a;
    {
        std::lock_guard lock(c.st.ImageLock);
        a = c.st.Image;
        // Setting B differs in a handful of fields across the image.
        c.st.Image.MusicL.Eq[4].Gain = std::uint8_t(a.MusicL.Eq[4].Gain + 10);
        c.st.Image.MusicL.Eq[4].Freq = std::uint16_t(std::uint16_t(a.MusicL.Eq[4].Freq) + 5);
        c.st.Image.Mic1.Level = std::uint8_t(a.Mic1.Level ^ 1);
        c.st.Image.Outputs[0][2].Delay = std::uint16_t(std::uint16_t(a.Outputs[0][2].Delay) + 100);
        c.st.Image.Reverb.WetLevel = std::uint8_t(a.Reverb.WetLevel ^ 2);
    }
    QVERIFY(c.WaitSynced());
    Key(c.w.get(), Qt::Key_F6, Qt::ShiftModifier); // Copy to B
    ParamImage b;
    SystemBlock system;
    {
        std::lock_guard lock(c.st.ImageLock);
        b = c.st.Image;
        system = c.st.System;
    }
    c.TakeChanges();
    const int steps = c.w->Edits().History().Stack().count();

    Key(c.w.get(), Qt::Key_F5); // to A
    QVERIFY(c.WaitSynced());
    const std::vector<Frame> toA = EngineFrames(b, a, system);
    QCOMPARE(toA.size(), std::size_t(4)); // the band goes as one frame
    QCOMPARE(c.TakeChanges(), toA);
    {
        std::lock_guard lock(c.st.ImageLock);
        QVERIFY(std::memcmp(&c.st.Image, &a, sizeof(ParamImage)) == 0);
    }
    QCOMPARE(c.w->Edits().History().Stack().count(), steps + 1);
    QCOMPARE(c.w->Edits().History().UndoText(), QStringLiteral("Undo Switch to A"));

    Key(c.w.get(), Qt::Key_F6); // back to B
    QVERIFY(c.WaitSynced());
    QCOMPARE(c.TakeChanges(), EngineFrames(a, b, system));
    {
        std::lock_guard lock(c.st.ImageLock);
        QVERIFY(std::memcmp(&c.st.Image, &b, sizeof(ParamImage)) == 0);
    }

    // Undoing the switch is undoing any step: A again, sent the same way.
    Key(c.w.get(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(c.WaitSynced());
    QCOMPARE(c.TakeChanges(), toA);
}

QTEST_MAIN(UndoEndToEndTest)
#include "undo_e2e_test.moc"
