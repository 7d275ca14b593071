// Undo of whole-image changes against the in-process simulator: an imported preset, an
// A/B switch and a recall each change bytes that no change frame carries (the other output
// groups, Music R, the mode name); undo and redo put every byte back on the processor, the
// transfer window up while they go, and a close asked for meanwhile waits for the end.
#include <QCloseEvent>
#include <QFile>
#include <QtTest>

#include <random>

#include "app/AbSlots.h"
#include "app/EditCommands.h"
#include "app/UndoHistory.h"
#include "model/FieldRegistry.h"
#include "sim_console.h"

using namespace kelvo;

namespace {

// A preset unlike the default in every field a control can set, the mode name included.
ParamImage RandomImage(const ParamImage& from, unsigned seed)
{
    std::mt19937 rng(seed);
    ParamImage img = from;
    const std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(&img), sizeof img);
    for (const FieldDef& f : FieldRegistry::ForImage().Fields()) {
        if (f.kind != FieldKind::Number || f.name.ends_with(".Kind") || f.name == "ImageSum" || f.name == "OutputMode")
            continue;
        const int step = std::max(1, f.step);
        WriteCode(f, bytes, f.minCode + static_cast<int>(rng() % unsigned((f.maxCode - f.minCode) / step + 1)) * step);
    }
    const char name[] = "Room 7 late";
    std::memset(img.ModeName, 0, sizeof img.ModeName);
    std::memcpy(img.ModeName, name, sizeof name - 1);
    img.OutputMode = 1; // Sing: groups 2 and 3 are the ones no frame reaches
    return img;
}

// The processor's image once nothing is left to send.
ParamImage Held(test::SimConsole& c)
{
    return c.proc->Snapshot().Image;
}

bool Restored(test::SimConsole& c)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
        QTest::qWait(20);
        std::lock_guard lock(c.st.ImageLock);
        if (!c.st.TransferBusy && c.w->isEnabled())
            break;
    }
    return c.WaitSynced();
}

// Where two images differ, by registry name, for a readable failure.
QString Differences(const ParamImage& a, const ParamImage& b)
{
    QStringList names;
    const std::span<const std::uint8_t> pa(reinterpret_cast<const std::uint8_t*>(&a), sizeof a);
    const std::span<const std::uint8_t> pb(reinterpret_cast<const std::uint8_t*>(&b), sizeof b);
    for (const FieldDef& f : FieldRegistry::ForImage().Fields())
        if (FieldDiffers(f, pa, pb))
            names << QString::fromStdString(f.name);
    return QStringLiteral("%1 fields differ: %2").arg(names.size()).arg(names.mid(0, 12).join(QLatin1Char(' ')));
}

#define COMPARE_IMAGES(held, want)                                                                                 \
    do {                                                                                                           \
        const ParamImage got = held;                                                                               \
        QVERIFY2(std::memcmp(&got, &(want), sizeof(ParamImage)) == 0, qPrintable(Differences(got, want)));         \
    } while (false)

} // namespace

class UndoRestoreEndToEndTest : public QObject {
    Q_OBJECT
private slots:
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
        const ParamImage stored = RandomImage(c.proc->Snapshot().Image, 7);
        if (load == QLatin1String("recall")) {
            sim::SimMemory mem = c.proc->Snapshot();
            mem.Stored[2] = stored;
            c.proc->SetMemory(mem);
        }
        QVERIFY(c.WaitReadBack());
        QVERIFY(c.WaitSynced());
        const QString file = c.dir.filePath(QStringLiteral("room.dia"));
        const auto importFile = [&](const ParamImage& img) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(reinterpret_cast<const char*>(&c.st.System), sizeof(SystemBlock));
            f.write(reinterpret_cast<const char*>(&img), sizeof(ParamImage));
            f.close();
            QCOMPARE(c.w->Presets().ImportModeFrom(file), 1);
        };

        if (load == QLatin1String("switch")) {
            // A is what the processor holds now, B a preset unlike it everywhere.
            c.w->Edits().CopyTo(AbSlots::A);
            importFile(stored);
            QVERIFY(Restored(c));
            c.w->Edits().CopyTo(AbSlots::B);
        }
        const ParamImage before = Held(c);
        UndoHistory& history = c.w->Edits().History();
        const int steps = history.Stack().count();

        if (load == QLatin1String("import"))
            importFile(stored);
        else if (load == QLatin1String("switch"))
            c.w->Edits().SwitchTo(AbSlots::A);
        else
            c.w->RequestBulk(code::Recall, 3);
        QVERIFY(Restored(c));
        const ParamImage after = Held(c);
        QVERIFY2(std::memcmp(&after, &before, sizeof(ParamImage)) != 0, "the load changed nothing");
        QCOMPARE(history.Stack().count(), steps + 1);

        history.Undo();
        // A whole image goes: the transfer window is up while it does.
        QVERIFY(c.w->Transfer().isVisible() || !c.w->isEnabled());
        QVERIFY(Restored(c));
        COMPARE_IMAGES(Held(c), before);

        history.Redo();
        QVERIFY(Restored(c));
        COMPARE_IMAGES(Held(c), after);
    }

    void closeWaitsForARestoreInFlight()
    {
        test::SimConsole c;
        QVERIFY(c.WaitReadBack());
        QVERIFY(c.WaitSynced());
        const ParamImage before = Held(c);
        const QString file = c.dir.filePath(QStringLiteral("room.dia"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            const ParamImage img = RandomImage(before, 11);
            f.write(reinterpret_cast<const char*>(&c.st.System), sizeof(SystemBlock));
            f.write(reinterpret_cast<const char*>(&img), sizeof(ParamImage));
        }
        QCOMPARE(c.w->Presets().ImportModeFrom(file), 1);
        QVERIFY(Restored(c));
        c.w->Edits().History().Undo();
        QVERIFY(!c.w->close()); // refused while the image is on its way
        QVERIFY(c.w->isVisible());
        QVERIFY(c.w->Edits().Notice().text().contains(QLatin1String("mix of old and restored")));
        // It closes by itself once the processor has it all.
        QTRY_VERIFY_WITH_TIMEOUT(!c.w->isVisible(), 20000);
        COMPARE_IMAGES(Held(c), before);
    }
};

QTEST_MAIN(UndoRestoreEndToEndTest)
#include "undo_restore_e2e_test.moc"
