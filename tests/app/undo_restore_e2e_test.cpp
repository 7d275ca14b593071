// Undo of whole-image changes against the in-process simulator: an imported preset, an
// A/B switch and a recall each change bytes that no change frame carries (the other output
// groups, Music R, the mode name); undo puts the processor back where it was, redo puts
// the file's, the slot's or the stored mode's bytes on it, the transfer window up while
// they go, the processor's current mode the one the console shows, and a close asked for
// meanwhile waits for the end.
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QtTest>

#include <random>
#include <vector>

#include "app/AbSlots.h"
#include "app/EditCommands.h"
#include "app/UndoHistory.h"
#include "model/Codecs.h"
#include "model/FieldRegistry.h"
#include "model/Presets.h"
#include "sim_console.h"
#include "ui/controls/CFontStatic.h"
#include "ui/pages/SysDlg.h"

using namespace kelvo;

namespace {

// KELVO_SEED repeats a run; every failure names the seed it ran with.
unsigned Seed()
{
    return qEnvironmentVariableIsSet("KELVO_SEED") ? static_cast<unsigned>(qEnvironmentVariableIntValue("KELVO_SEED"))
                                                   : std::random_device{}();
}

// A mode file unlike the default in every field a control can set, the mode name included,
// as the console writes one: the right side of every linked pair equals its left side.
QByteArray RandomModeFile(const SystemBlock& system, const ParamImage& from, unsigned seed)
{
    std::mt19937 rng(seed);
    DeviceState scratch;
    scratch.System = system;
    scratch.Image = from;
    ParamImage& img = scratch.Image;
    const std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(&img), sizeof img);
    for (const FieldDef& f : FieldRegistry::ForImage().Fields()) {
        if (f.kind != FieldKind::Number || f.name.ends_with(".Kind") || f.name == "ImageSum" || f.name == "OutputMode")
            continue;
        const int step = std::max(1, f.step);
        WriteCode(f, bytes, f.minCode + static_cast<int>(rng() % unsigned((f.maxCode - f.minCode) / step + 1)) * step);
    }
    StringToFixedText("Room 7 late", kModeNameSize, img.ModeName);
    img.OutputMode = 1; // Sing: groups 2 and 3 are the ones no frame reaches
    const std::vector<std::uint8_t> file = EncodeModeFile(scratch);
    return QByteArray(reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(file.size()));
}

ParamImage ImageOf(const QByteArray& file)
{
    ParamImage img{};
    std::memcpy(&img, file.constData() + sizeof(SystemBlock), sizeof img);
    return img;
}

// Bytes a comparison leaves out, each with the reason.
struct Unchecked {
    std::size_t offset;
    std::size_t size;
    const char* why;
};

// Nothing verifies the sum byte: the import makes it the sum of the bytes it loaded, the
// old sum included, and a switch leaves it as it was.
constexpr Unchecked kSum{offsetof(ParamImage, ImageSum), 1, "ImageSum"};
// A switch compares settings of one mode: the name stays the mode's, whichever slot is shown.
constexpr Unchecked kName{offsetof(ParamImage, ModeName), kModeNameSize, "ModeName"};

// Where two images differ, by registry name; empty when they agree outside `skip`.
QString Differences(ParamImage got, const ParamImage& want, const std::vector<Unchecked>& skip = {})
{
    auto* g = reinterpret_cast<std::uint8_t*>(&got);
    const auto* w = reinterpret_cast<const std::uint8_t*>(&want);
    for (const Unchecked& u : skip)
        std::memcpy(g + u.offset, w + u.offset, u.size);
    if (std::memcmp(g, w, sizeof(ParamImage)) == 0)
        return {};
    QStringList names;
    const std::span<const std::uint8_t> pa(g, sizeof got);
    const std::span<const std::uint8_t> pb(w, sizeof want);
    for (const FieldDef& f : FieldRegistry::ForImage().Fields())
        if (FieldDiffers(f, pa, pb))
            names << QString::fromStdString(f.name);
    return QStringLiteral("%1 fields differ: %2").arg(names.size()).arg(names.mid(0, 12).join(QLatin1Char(' ')));
}

// The processor's memory once nothing is left to send.
sim::SimMemory Held(test::SimConsole& c) { return c.proc->Snapshot(); }

// Waits for the end of a transfer (the window enabled again, nothing busy), then for the
// processor to hold the console's image.
bool Restored(test::SimConsole& c)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000) {
        QTest::qWait(20);
        std::lock_guard lock(c.st.ImageLock);
        if (!c.st.TransferBusy && c.st.Queue.Count() == 0 && c.w->isEnabled() && !c.w->Transfer().isVisible())
            break;
    }
    return c.WaitSynced();
}

// What the console shows of the current mode: the header's "3:Name", the system page's
// mode list and Name box. All of it must be the processor's current mode and name.
QString ShownMode(test::SimConsole& c)
{
    const sim::SimMemory held = Held(c);
    const int mode = held.System.CurrentMode;
    const QString name = QString::fromStdString(FixedTextToString(held.Image.ModeName, kModeNameSize));
    const QString header = c.w->Status().Text().trimmed();
    const QString want = QStringLiteral("%1:%2").arg(mode).arg(name);
    CSysDlg& page = c.w->SystemPage();
    const QString box = page.ControlAs<QLineEdit>(sys::NameEdit)->text().trimmed();
    const int entry = page.ControlAs<QComboBox>(sys::ModeList)->currentIndex();
    QStringList wrong;
    if (header != want)
        wrong << QStringLiteral("header \"%1\"").arg(header);
    if (box != name)
        wrong << QStringLiteral("Name box \"%1\"").arg(box);
    if (entry != mode - 1)
        wrong << QStringLiteral("mode list entry %1").arg(entry + 1);
    if (int(c.st.System.CurrentMode) != mode)
        wrong << QStringLiteral("console's mode %1").arg(c.st.System.CurrentMode);
    return wrong.isEmpty() ? QString() : QStringLiteral("processor holds %1, shown: %2").arg(want, wrong.join(QStringLiteral(", ")));
}

// Fails with the text of a check that found something, and the seed.
#define NOTHING_WRONG(check)                                                                                      \
    do {                                                                                                           \
        const QString found = check;                                                                               \
        QVERIFY2(found.isEmpty(), Why(found).constData());                                                         \
    } while (false)

} // namespace

class UndoRestoreEndToEndTest : public QObject {
    Q_OBJECT

    unsigned seed_ = Seed();
    // Every failure says how to repeat it.
    QByteArray Why(const QString& what) const
    {
        return QStringLiteral("%1 (seed %2: KELVO_SEED=%2 repeats it)").arg(what).arg(seed_).toLocal8Bit();
    }

    void ImportFile(test::SimConsole& c, const QByteArray& bytes)
    {
        const QString file = c.dir.filePath(QStringLiteral("room.dia"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
        f.close();
        QCOMPARE(c.w->Presets().ImportModeFrom(file), 1);
    }

private slots:
    void initTestCase() { qInfo("random presets from seed %u (KELVO_SEED=%u repeats them)", seed_, seed_); }

    void wholeLoadsUndoAndRedoOnTheProcessor_data()
    {
        QTest::addColumn<QString>("load");
        QTest::newRow("import") << "import";
        QTest::newRow("A/B switch") << "switch";
        QTest::newRow("recall") << "recall";
    }

    void wholeLoadsUndoAndRedoOnTheProcessor()
    {
        QFETCH(QString, load);
        test::SimConsole c;
        const QByteArray file = RandomModeFile(c.proc->Snapshot().System, c.proc->Snapshot().Image, seed_);
        constexpr int kRecalled = 3;
        if (load == QLatin1String("recall")) {
            sim::SimMemory mem = c.proc->Snapshot();
            mem.Stored[kRecalled - 1] = ImageOf(file);
            c.proc->SetMemory(mem);
        }
        QVERIFY(c.WaitReadBack());
        QVERIFY(c.WaitSynced());

        // What redo must leave on the processor, and what nothing checks there.
        ParamImage want{};
        std::vector<Unchecked> unchecked;
        int wantMode = Held(c).System.CurrentMode;
        if (load == QLatin1String("import")) {
            want = ImageOf(file);
            unchecked = {kSum};
        } else if (load == QLatin1String("switch")) {
            // A: what the processor holds now; B: the random preset. Shown: A.
            c.w->Edits().CopyTo(AbSlots::A);
            ImportFile(c, file);
            QVERIFY(Restored(c));
            c.w->Edits().CopyTo(AbSlots::B);
            want = TakeSettings(c.st).image;
            c.w->Edits().SwitchTo(AbSlots::A);
            QVERIFY(Restored(c));
            unchecked = {kSum, kName};
        } else {
            want = Held(c).Stored[kRecalled - 1];
            wantMode = kRecalled;
        }
        const sim::SimMemory before = Held(c);
        NOTHING_WRONG(ShownMode(c));
        UndoHistory& history = c.w->Edits().History();
        const int steps = history.Stack().count();

        if (load == QLatin1String("import"))
            ImportFile(c, file);
        else if (load == QLatin1String("switch"))
            c.w->Edits().SwitchTo(AbSlots::B);
        else
            c.w->RequestBulk(code::Recall, kRecalled);
        QVERIFY(Restored(c));
        QVERIFY2(Differences(Held(c).Image, before.Image) != QString(), "the load changed nothing");
        NOTHING_WRONG(Differences(Held(c).Image, want, unchecked));
        QCOMPARE(int(Held(c).System.CurrentMode), wantMode);
        NOTHING_WRONG(ShownMode(c));
        QCOMPARE(history.Stack().count(), steps + 1);

        history.Undo();
        // A whole image goes: the transfer window is up while it does.
        QVERIFY(c.w->Transfer().isVisible() || !c.w->isEnabled());
        QVERIFY(Restored(c));
        NOTHING_WRONG(Differences(Held(c).Image, before.Image));
        QCOMPARE(int(Held(c).System.CurrentMode), int(before.System.CurrentMode));
        NOTHING_WRONG(ShownMode(c));

        history.Redo();
        QVERIFY(c.w->Transfer().isVisible() || !c.w->isEnabled());
        QVERIFY(Restored(c));
        NOTHING_WRONG(Differences(Held(c).Image, want, unchecked));
        QCOMPARE(int(Held(c).System.CurrentMode), wantMode);
        NOTHING_WRONG(ShownMode(c));
        // The replay itself is no new step, and the read-back of a recall cleared nothing.
        QCOMPARE(history.Stack().count(), steps + 1);
        QVERIFY(history.Stack().canUndo());
    }

    void closeWaitsForARestoreInFlight_data()
    {
        QTest::addColumn<QString>("load");
        QTest::newRow("import") << "import";
        // Two transfers: the recall of the old mode, then the image over it.
        QTest::newRow("recall") << "recall";
    }

    void closeWaitsForARestoreInFlight()
    {
        QFETCH(QString, load);
        test::SimConsole c;
        const QByteArray file = RandomModeFile(c.proc->Snapshot().System, c.proc->Snapshot().Image, seed_);
        if (load == QLatin1String("recall")) {
            sim::SimMemory mem = c.proc->Snapshot();
            mem.Stored[4] = ImageOf(file);
            c.proc->SetMemory(mem);
        }
        QVERIFY(c.WaitReadBack());
        QVERIFY(c.WaitSynced());
        const sim::SimMemory before = Held(c);
        if (load == QLatin1String("import"))
            ImportFile(c, file);
        else
            c.w->RequestBulk(code::Recall, 5);
        QVERIFY(Restored(c));

        // The console waits seconds for the processor's answer to a whole image or a
        // recall, so the restore is still on its way when the close comes.
        c.w->Edits().History().Undo();
        QVERIFY(!c.w->close());
        QVERIFY(c.w->isVisible());
        QVERIFY(c.w->Edits().Notice().text().contains(QLatin1String("mix of old and restored")));
        // It closes by itself once the processor has it all, and not before.
        QSignalSpy imageRead(c.w.get(), &CKelvoDlg::imageRead);
        QTRY_VERIFY_WITH_TIMEOUT(!c.w->isVisible(), 30000);
        {
            std::lock_guard lock(c.st.ImageLock);
            QCOMPARE(int(c.st.TransferBusy), 0);
            QCOMPARE(int(c.st.Queue.Count()), 0);
        }
        NOTHING_WRONG(Differences(Held(c).Image, before.Image));
        QCOMPARE(int(Held(c).System.CurrentMode), int(before.System.CurrentMode));
        QCOMPARE(imageRead.count(), load == QLatin1String("recall") ? 1 : 0);
    }
};

QTEST_MAIN(UndoRestoreEndToEndTest)
#include "undo_restore_e2e_test.moc"
