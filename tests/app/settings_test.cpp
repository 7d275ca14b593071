// What the console remembers between runs, in the platform's standard place (pointed at
// a temporary folder for this test): the link that answered, tried first next time; the
// folder of each kind of preset file; the language chosen with the button. Disabled
// settings write nothing at all.
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "app/KelvoApp.h"
#include "app/KelvoDlg.h"
#include "app/Settings.h"
#include "app/ShowDlg.h"
#include "model/DeviceState.h"
#include "model/ImageOps.h"
#include "pty_processor.h"
#include "ui/controls/CFontStatic.h"

using namespace kelvo;

namespace {

// The config home every QSettings of this process writes under.
QTemporaryDir* g_config = nullptr;

QStringList FilesUnder(const QString& dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

struct Console {
    QTemporaryDir wd;
    DeviceState st;
    QStringList messages;
    std::vector<PresetCommands::FileRequest> requests;
    QString answer; // what the fake dialog returns
    std::unique_ptr<CKelvoDlg> w;

    // ports empty: the computer's own search.
    Console(ConsoleSettings* settings, std::vector<QString> ports, bool autoConnect = true)
    {
        ResetImage(st);
        WindowOptions o;
        o.isChinese = 0;
        o.workingDir = QDir(wd.path());
        o.screen = QSize(1920, 1080);
        o.settings = settings;
        o.autoConnect = autoConnect;
        o.messageBox = [this](const QString& text) { messages << text; };
        o.fileDialog = [this](const PresetCommands::FileRequest& r) {
            requests.push_back(r);
            return answer;
        };
        if (!ports.empty()) {
            o.link.comPorts = [ports] { return ports; };
            o.link.bridges = [] { return std::vector<QString>{}; };
        }
        w = std::make_unique<CKelvoDlg>(st, o);
        w->show();
    }
    bool ShowsMode(const char* name) const
    {
        return w->Link().LinkOpen() && w->isEnabled() && !w->Transfer().isVisible() &&
               w->Status().Text().contains(QLatin1String(name));
    }
};

} // namespace

class SettingsTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        for (const QString& f : FilesUnder(g_config->path()))
            QFile::remove(f);
    }

    void theStandardPlaceIsTheConfigFolder()
    {
        auto s = ConsoleSettings::Standard();
        QVERIFY(s->FileName().startsWith(g_config->path()));
        QVERIFY(s->FileName().contains(QLatin1String("Kelvo")));
    }

    void theLinkThatAnsweredIsTriedFirstNextTime()
    {
        PtyProcessor listed("Listed"), remembered("Remembered");
        {
            auto s = ConsoleSettings::Standard();
            Console c(s.get(), {remembered.Path(), listed.Path()});
            QTRY_VERIFY_WITH_TIMEOUT(c.ShowsMode("Remembered"), 20000);
            QCOMPARE(s->LastLink().name, remembered.Path());
            QCOMPARE(s->LastLink().kind, int(LinkCom));
        }
        const unsigned before = listed.Frames();
        // The next start searches the computer's own ports: the remembered pty is opened
        // first although the system does not list it.
        auto s = ConsoleSettings::Standard();
        Console c(s.get(), {});
        QTRY_VERIFY_WITH_TIMEOUT(c.ShowsMode("Remembered"), 20000);
        QCOMPARE(c.w->Link().ComPortName(), remembered.Path());
        QCOMPARE(c.w->Link().Reports().front().name, remembered.Path());
        QCOMPARE(listed.Frames(), before);
    }

    void presetDialogsOpenWhereTheirKindWasLastUsed()
    {
        auto s = ConsoleSettings::Standard();
        Console c(s.get(), {}, false);
        const QString music = QDir(c.wd.path()).filePath(QStringLiteral("MusicFile"));
        QVERIFY(!QFileInfo::exists(music));
        c.answer = QString(); // cancelled
        c.w->ExportMode();
        QCOMPARE(c.requests.back().initialPath, music + QStringLiteral("/*.dia"));
        QVERIFY2(QFileInfo(music).isDir(), "MusicFile is created for the first dialog");

        QDir(c.wd.path()).mkdir(QStringLiteral("rooms"));
        c.answer = QDir(c.wd.path()).filePath(QStringLiteral("rooms/hall.dia"));
        QCOMPARE(c.w->ExportMode(), 1);
        c.answer = QString();
        c.w->ImportMode();
        QCOMPARE(c.requests.back().initialPath, QDir(c.wd.path()).filePath(QStringLiteral("rooms/*.dia")));
        c.w->ImportAll(); // the bank files keep their own folder
        QCOMPARE(c.requests.back().initialPath, music + QStringLiteral("/*.dat"));
    }

    void theLanguageChosenWithTheButtonIsKept()
    {
        auto s = ConsoleSettings::Standard();
        QVERIFY(!s->Language());
        Console c(s.get(), {}, false);
        c.w->ToggleLanguage();
        QCOMPARE(s->Language(), std::optional<int>(1));
        c.w->ToggleLanguage();
        QCOMPARE(s->Language(), std::optional<int>(0));
    }

    void disabledSettingsWriteNothing()
    {
        PtyProcessor sim("Sim");
        {
            auto s = ConsoleSettings::Disabled();
            Console c(s.get(), {sim.Path()});
            QTRY_VERIFY_WITH_TIMEOUT(c.ShowsMode("Sim"), 20000);
            c.w->ToggleLanguage();
            c.answer = QDir(c.wd.path()).filePath(QStringLiteral("a.dia"));
            QCOMPARE(c.w->ExportMode(), 1);
            QCOMPARE(c.requests.back().initialPath, QDir(c.wd.path()).filePath(QStringLiteral("MusicFile/*.dia")));
            QVERIFY2(!QFileInfo::exists(QDir(c.wd.path()).filePath(QStringLiteral("MusicFile"))),
                     "the folder is left as the working directory has it");
            QVERIFY(!s->Enabled());
            QVERIFY(!s->LastLink().kind);
        }
        QCOMPARE(FilesUnder(g_config->path()), QStringList{});
    }

    void noSettingsOnTheCommandLineAndInTheEnvironment()
    {
        CommandLine cl;
        QString error;
        QVERIFY(ParseCommandLine({QStringLiteral("kelvo"), QStringLiteral("--no-settings")}, cl, error));
        QVERIFY(cl.noSettings);
        QVERIFY(ParseCommandLine({QStringLiteral("kelvo")}, cl, error));
        QVERIFY(!cl.noSettings);
        for (const auto& [value, disabled] : {std::pair{"1", true}, {"yes", true}, {"0", false}, {"", false}}) {
            qputenv(ConsoleSettings::kDisableVariable, value);
            QCOMPARE(ConsoleSettings::DisabledByEnvironment(), disabled);
        }
        qunsetenv(ConsoleSettings::kDisableVariable);
    }
};

int main(int argc, char** argv)
{
    QTemporaryDir config;
    g_config = &config;
    // Before the application exists, so that QSettings takes it for the standard place.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    SettingsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "settings_test.moc"
