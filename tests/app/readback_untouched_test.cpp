// Showing a value never changes it: a processor whose memory holds codes outside their
// ranges (a damaged unit, a preset written by another tool) is read back and every page
// is shown; the processor then hears nothing but polls, and keeps its memory as it was.
#include <bit>
#include <cstring>
#include <set>

#include "app/sim_console.h"
#include "app/Texts.h"
#include "model/FieldRegistry.h"
#include "ui/pages/DEQ_Dlg.h"
#include "ui/pages/Effect_Dlg.h"
#include "ui/pages/Mic_Dlg.h"
#include "ui/pages/MusicDlg.h"

using namespace kelvo;

namespace {

enum class Fill { PastTheTop, BelowTheBottom, AllOnes };

void Put(std::uint8_t* record, const FieldDef& f, unsigned value)
{
    std::uint8_t* at = record + f.offset;
    if (f.size == 2) {
        at[0] = static_cast<std::uint8_t>(value);
        at[1] = static_cast<std::uint8_t>(value >> 8);
        return;
    }
    const int shift = std::countr_zero(unsigned(f.mask));
    at[0] = static_cast<std::uint8_t>((at[0] & ~f.mask) | ((value << shift) & f.mask));
}

// Every number field of the record moved out of the codes a write accepts, where its
// width leaves room for that.
void Spoil(std::uint8_t* record, const FieldRegistry& registry, Fill fill)
{
    for (const FieldDef& f : registry.Fields()) {
        if (f.kind != FieldKind::Number)
            continue;
        const unsigned widest = f.size == 2 ? 0xFFFFu : unsigned(f.mask) >> std::countr_zero(unsigned(f.mask));
        switch (fill) {
        case Fill::PastTheTop:
            Put(record, f, std::min(unsigned(f.maxCode) + 1, widest));
            break;
        case Fill::BelowTheBottom:
            if (f.minCode > 0)
                Put(record, f, unsigned(f.minCode) - 1);
            break;
        case Fill::AllOnes:
            Put(record, f, widest);
            break;
        }
    }
}

std::set<int> CodesOf(const std::vector<test::Frame>& frames)
{
    std::set<int> codes;
    for (const test::Frame& f : frames)
        codes.insert(f[4]);
    return codes;
}

} // namespace

class ReadBackUntouchedTest : public QObject {
    Q_OBJECT
private slots:
    void showingEveryPageSendsNothing_data();
    void showingEveryPageSendsNothing();
};

void ReadBackUntouchedTest::showingEveryPageSendsNothing_data()
{
    QTest::addColumn<Fill>("fill");
    QTest::newRow("every field one past its top code") << Fill::PastTheTop;
    QTest::newRow("every field one below its bottom code") << Fill::BelowTheBottom;
    QTest::newRow("every field all ones") << Fill::AllOnes;
}

void ReadBackUntouchedTest::showingEveryPageSendsNothing()
{
    QFETCH(Fill, fill);
    test::SimConsole c;
    sim::SimMemory held = c.proc->Snapshot();
    Spoil(reinterpret_cast<std::uint8_t*>(&held.Image), FieldRegistry::ForImage(), fill);
    Spoil(reinterpret_cast<std::uint8_t*>(&held.System), FieldRegistry::ForSystem(), fill);
    // The mode stays the one whose name the status shows once the read-back is done.
    held.System.CurrentMode = 1;
    c.proc->SetMemory(held);

    QVERIFY(c.WaitReadBack());
    // Every page and every channel a page can show, as a user looks around.
    for (int tab = 0; tab < kTabCount; ++tab) {
        c.Open(tab);
        if (auto* music = dynamic_cast<CMusicDlg*>(&c.w->Page(tab))) {
            music->SelectChannel(1);
            music->SelectChannel(0);
        } else if (auto* mic = dynamic_cast<CMicDlg*>(&c.w->Page(tab))) {
            mic->SelectChannel(CMicDlg::kViewMic2);
            mic->SelectChannel(CMicDlg::kViewMic1);
        } else if (auto* deq = dynamic_cast<CDeqDlg*>(&c.w->Page(tab))) {
            deq->SelectChannel(17);
            deq->SelectChannel(16);
        } else if (auto* effect = dynamic_cast<CEffectDlg*>(&c.w->Page(tab))) {
            for (int engine : {5, 6, 4})
                effect->SelectEngine(engine);
        }
    }
    c.w->ToggleLanguage();
    c.w->ToggleLanguage();
    // Long enough for any change frame to be built and answered between the polls.
    QTest::qWait(600);

    const std::set<int> requests = {code::StorePermission, code::Names, code::SystemBlock, code::Image};
    for (int code : CodesOf(c.TakeChanges()))
        QVERIFY2(requests.count(code), qPrintable(QStringLiteral("the console sent code %1").arg(code)));
    const sim::SimMemory after = c.proc->Snapshot();
    QVERIFY(std::memcmp(&after.Image, &held.Image, sizeof(ParamImage)) == 0);
    QVERIFY(std::memcmp(&after.System, &held.System, sizeof(SystemBlock)) == 0);
    // The console holds what the processor holds.
    std::lock_guard lock(c.st.ImageLock);
    QVERIFY(std::memcmp(&c.st.Image, &held.Image, sizeof(ParamImage)) == 0);
    QVERIFY(std::memcmp(&c.st.System, &held.System, sizeof(SystemBlock)) == 0);
}

QTEST_MAIN(ReadBackUntouchedTest)
#include "readback_untouched_test.moc"
