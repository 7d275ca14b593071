// A control moved on a page reaches the processor: the real window, the real COM worker
// and the in-process simulated processor behind the demo line.
#include <functional>
#include <vector>

#include "app/sim_console.h"
#include "model/SyncEngine.h"
#include "ui/eq/CEQDlg.h"
#include "ui/eq/CFStatic.h"

using namespace kelvo;

namespace {

using test::Frame;
using test::Drag;
using Console = test::SimConsole;

// The frame the sync engine builds for an image that differs from `sent` in one edit.
Frame ReferenceFrame(const ParamImage& sent, const std::function<void(ParamImage&)>& edit)
{
    DeviceState ref;
    ref.SentImage = sent;
    ref.Image = sent;
    ref.System = ref.SentSystem;
    edit(ref.Image);
    std::lock_guard lock(ref.ImageLock);
    SyncStep(ref);
    return Frame(ref.SyncFrame.begin(), ref.SyncFrame.begin() + std::ptrdiff_t(FrameSize(ref.SyncFrame)));
}

// Each received frame must be one the engine builds for a value the drag passed through,
// in the order of the drag; the last carries the final value.
void CheckFrames(const std::vector<Frame>& got, const ParamImage& before, int first, int last,
                 const std::function<void(ParamImage&, int)>& set)
{
    QVERIFY(!got.empty());
    int previous = first;
    for (const Frame& f : got) {
        int matched = -1;
        for (int v = std::min(first, last); v <= std::max(first, last) && matched < 0; ++v)
            if (f == ReferenceFrame(before, [&](ParamImage& img) { set(img, v); }))
                matched = v;
        QVERIFY2(matched >= 0, "a frame no single edit of this control gives");
        QVERIFY(last >= first ? matched >= previous : matched <= previous);
        previous = matched;
    }
    QCOMPARE(previous, last);
}

} // namespace

class PagesEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void draggedControlsReachTheProcessor();
};

void PagesEndToEndTest::draggedControlsReachTheProcessor()
{
    Console c;
    QVERIFY(c.WaitReadBack());
    QVERIFY(c.WaitSynced());
    c.TakeChanges();
    const sim::SimMemory before = c.proc->Snapshot();

    // Music: band 3's gain fader, dragged upward.
    c.Open(0);
    auto* music = dynamic_cast<CMusicDlg*>(&c.w->Page(0));
    QVERIFY(music && music->isVisible());
    CEQDlg* strip = music->Strips().Strip(2);
    const int gain0 = before.Image.MusicL.Eq[2].Gain;
    Drag(strip->Fader(), QPoint(0, -30));
    int gain1;
    {
        std::lock_guard lock(c.st.ImageLock);
        gain1 = c.st.Image.MusicL.Eq[2].Gain;
    }
    QVERIFY(gain1 > gain0);
    QCOMPARE(strip->GainEdit()->Code(), gain1);
    QVERIFY(c.WaitSynced());
    CheckFrames(c.TakeChanges(), before.Image, gain0, gain1,
                [](ParamImage& img, int v) { img.MusicL.Eq[2].Gain = std::uint8_t(v); });

    // Microphone: the level slider, dragged toward the middle.
    const sim::SimMemory middle = c.proc->Snapshot();
    c.Open(2);
    auto* mic = dynamic_cast<CMicDlg*>(&c.w->Page(2));
    QVERIFY(mic && mic->isVisible());
    auto* level = mic->Controls().Get<CBitmapSlider>(CMicDlg::IdLevel);
    const int level0 = middle.Image.Mic1.Level;
    const bool up = level0 < 20; // toward the middle of the range
    Drag(level, QPoint(up ? 40 : -40, 0));
    int level1;
    {
        std::lock_guard lock(c.st.ImageLock);
        level1 = c.st.Image.Mic1.Level;
    }
    QVERIFY(up ? level1 > level0 : level1 < level0);
    QVERIFY(c.WaitSynced());
    CheckFrames(c.TakeChanges(), middle.Image, level0, level1,
                [](ParamImage& img, int v) { img.Mic1.Level = std::uint8_t(v); });

    // The processor holds exactly the new codes and nothing else changed.
    ParamImage expected = before.Image;
    expected.MusicL.Eq[2].Gain = std::uint8_t(gain1);
    expected.Mic1.Level = std::uint8_t(level1);
    const sim::SimMemory after = c.proc->Snapshot();
    QVERIFY(std::memcmp(&after.Image, &expected, sizeof(ParamImage)) == 0);
    QVERIFY(std::memcmp(&after.System, &before.System, sizeof(SystemBlock)) == 0);
}

QTEST_MAIN(PagesEndToEndTest)
#include "pages_e2e_test.moc"
