// kelvo FILE: a preset given on the command line (a double-click on it) is compared with
// the processor's settings when one answered, and imported off line only once the user
// agrees; a bank is imported once the user agrees; a file that is no preset changes nothing.
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <cstring>
#include <thread>

#include "app/CompareDialog.h"
#include "app/GivenFile.h"
#include "app/RoomCommands.h"
#include "sim_console.h"

using namespace kelvo;
using namespace kelvo::test;

namespace {

struct OffLine {
    QTemporaryDir dir;
    DeviceState st;
    QStringList messages;
    std::unique_ptr<CKelvoDlg> w;
    explicit OffLine(bool autoConnect = false)
    {
        ResetImage(st);
        WindowOptions o;
        o.isChinese = 0;
        o.autoConnect = autoConnect;
        o.workingDir = QDir(dir.path());
        o.screen = QSize(1920, 1080);
        o.messageBox = [this](const QString& m) { messages << m; };
        o.link.comPorts = [] { return std::vector<QString>{}; };
        o.link.bridges = [] { return std::vector<QString>{}; };
        w = std::make_unique<CKelvoDlg>(st, o);
        w->show();
    }
};

// A mode file whose mode name is `name`, written from the console's present settings,
// which are left as they were.
void WriteMode(DeviceState& st, CKelvoDlg& w, const QString& path, const char* name)
{
    const ParamImage keep = st.Image;
    std::memset(st.Image.ModeName, ' ', kModeNameSize);
    std::memcpy(st.Image.ModeName, name, std::strlen(name));
    QVERIFY(w.RoomTools().presets.ExportModeTo(path));
    st.Image = keep;
}

} // namespace

class GivenFileTest : public QObject {
    Q_OBJECT
private slots:
    void offLineAModeIsImportedOnlyOnceTheUserAgrees()
    {
        OffLine c;
        const QString path = c.dir.filePath("hall.dia");
        WriteMode(c.st, *c.w, path, "HALL");
        QString asked;
        const auto no = [&](const QString& q) { asked = q; return false; };
        QCOMPARE(OpenGivenFile(*c.w, path, no), GivenFileStep::Declined);
        QVERIFY(asked.contains("hall.dia"));
        QVERIFY(std::memcmp(c.st.Image.ModeName, "HALL", 4) != 0);

        QCOMPARE(OpenGivenFile(*c.w, path, [](const QString&) { return true; }), GivenFileStep::Imported);
        QVERIFY(std::memcmp(c.st.Image.ModeName, "HALL", 4) == 0);
    }

    void aBankIsImportedOnceTheUserAgrees()
    {
        OffLine c;
        const QString path = c.dir.filePath("venue.dat");
        QVERIFY(c.w->RoomTools().presets.ExportAllTo(path));
        c.st.Bank.StoredModesValid = 0;
        QCOMPARE(OpenGivenFile(*c.w, path, [](const QString& q) { return q.contains("venue.dat"); }),
                 GivenFileStep::Imported);
        QVERIFY(c.st.Bank.StoredModesValid);
    }

    void aFileThatIsNoPresetChangesNothing()
    {
        OffLine c;
        const QString path = c.dir.filePath("notes.dia");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a preset");
        f.close();
        const ParamImage before = c.st.Image;
        QCOMPARE(OpenGivenFile(*c.w, path, [](const QString&) { return true; }), GivenFileStep::Failed);
        QVERIFY(std::memcmp(&before, &c.st.Image, sizeof before) == 0);
        QVERIFY(!c.messages.isEmpty());
    }

    void connectedAModeIsComparedOnceTheReadBackIsDone_data()
    {
        QTest::addColumn<int>("listingMs");
        QTest::newRow("quick listing") << 0;
        // The poll that waits for the search looks several times while the ports are listed.
        QTest::newRow("slow listing") << 600;
    }
    void connectedAModeIsComparedOnceTheReadBackIsDone()
    {
        QFETCH(int, listingMs);
        SimConsole c([listingMs](WindowOptions& o) {
            o.link.comPorts = [listingMs] {
                std::this_thread::sleep_for(std::chrono::milliseconds(listingMs));
                return std::vector<QString>{QStringLiteral("SIM")};
            };
        });
        const QString path = c.dir.filePath("hall.dia");
        {
            OffLine writer;
            WriteMode(writer.st, *writer.w, path, "HALL");
        }
        bool asked = false;
        OpenGivenFileWhenSettled(*c.w, path, [&](const QString&) { asked = true; return true; });
        QTRY_VERIFY_WITH_TIMEOUT(c.w->findChild<CompareDialog*>() != nullptr, 20000);
        QVERIFY(c.w->Link().LinkOpen());
        QVERIFY(!asked);
        // Nothing is taken on before "Import" is pressed.
        QVERIFY(std::memcmp(c.st.Image.ModeName, "HALL", 4) != 0);
    }

    void aSearchThatFindsNothingEndsOffLineAndThenAsks()
    {
        OffLine c(true);
        const QString path = c.dir.filePath("hall.dia");
        WriteMode(c.st, *c.w, path, "HALL");
        bool asked = false;
        OpenGivenFileWhenSettled(*c.w, path, [&](const QString&) { asked = true; return true; });
        QTRY_VERIFY_WITH_TIMEOUT(asked, 20000);
        QVERIFY(!c.w->Link().LinkOpen());
        QVERIFY(std::memcmp(c.st.Image.ModeName, "HALL", 4) == 0);
    }
};

QTEST_MAIN(GivenFileTest)
#include "given_file_test.moc"
