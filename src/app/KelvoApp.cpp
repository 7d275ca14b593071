#include "app/KelvoApp.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "app/DemoLine.h"
#include "app/GivenFile.h"
#include "app/KelvoDlg.h"
#include "app/ModeFolder.h"
#include "app/PresetCommands.h"
#include "app/SignalSeam.h"
#include "app/Settings.h"
#include "app/Texts.h"
#include "app/UserOutput.h"
#include "model/BuildConfig.h"
#include "model/DeviceState.h"
#include "model/ImageOps.h"
#include "sim/SimChannel.h"

// The icon lives in the window library's resources.
static void InitAppResources() { Q_INIT_RESOURCE(app); }

namespace kelvo {

namespace {

struct Parser {
    QCommandLineParser parser;
    QCommandLineOption demo{QStringLiteral("demo"), QStringLiteral("Connect to the built-in simulated processor.")};
    QCommandLineOption port{QStringLiteral("port"), QStringLiteral("Open this serial port, or a device server at tcp://HOST:PORT or rfc2217://HOST:PORT, instead of searching."),
                            QStringLiteral("NAME")};
    QCommandLineOption usb{QStringLiteral("usb"), QStringLiteral("Open this USB bridge device instead of searching."),
                           QStringLiteral("PATH")};
    QCommandLineOption lang{QStringLiteral("lang"), QStringLiteral("Language of the texts: zh or en."),
                            QStringLiteral("zh|en")};
    QCommandLineOption screenshots{QStringLiteral("screenshots"),
                                   QStringLiteral("Render every tab in both languages and modes to PNG files in DIR, then exit."),
                                   QStringLiteral("DIR")};
    QCommandLineOption noSettings{
        QStringLiteral("no-settings"),
        QStringLiteral("Remember nothing between runs and use nothing remembered (also with KELVO_NO_SETTINGS=1).")};
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();

    Parser()
    {
        parser.setApplicationDescription(QStringLiteral("Tuning console for the karaoke audio processor."));
        parser.addOptions({demo, port, usb, lang, screenshots, noSettings});
        parser.addPositionalArgument(QStringLiteral("FILE"),
                                     QStringLiteral("A preset to open: a .dia file is compared with the processor's "
                                                    "settings, or imported off line; a .dat file is imported. Both ask first."),
                                     QStringLiteral("[FILE]"));
    }
};

} // namespace

bool ParseCommandLine(const QStringList& args, CommandLine& out, QString& error, QString* helpText)
{
    Parser p;
    if (helpText)
        *helpText = p.parser.helpText();
    if (!p.parser.parse(args)) {
        error = p.parser.errorText();
        return false;
    }
    const QStringList files = p.parser.positionalArguments();
    if (files.size() > 1) {
        error = QStringLiteral("Unexpected argument: %1").arg(files.at(1));
        return false;
    }
    out = CommandLine{};
    if (!files.isEmpty())
        out.file = files.first();
    out.help = p.parser.isSet(p.help);
    out.version = p.parser.isSet(p.version);
    out.demo = p.parser.isSet(p.demo);
    out.noSettings = p.parser.isSet(p.noSettings);
    out.port = p.parser.value(p.port);
    out.usb = p.parser.value(p.usb);
    const int links = (out.demo ? 1 : 0) + (p.parser.isSet(p.port) ? 1 : 0) + (p.parser.isSet(p.usb) ? 1 : 0);
    if (links > 1) {
        error = QStringLiteral("--demo, --port and --usb exclude each other");
        return false;
    }
    if ((p.parser.isSet(p.port) && out.port.isEmpty()) || (p.parser.isSet(p.usb) && out.usb.isEmpty())) {
        error = QStringLiteral("--port and --usb need a name");
        return false;
    }
    if (p.parser.isSet(p.lang)) {
        out.isChinese = ParseLanguage(p.parser.value(p.lang));
        if (!out.isChinese) {
            error = QStringLiteral("--lang takes zh or en, not \"%1\"").arg(p.parser.value(p.lang));
            return false;
        }
    }
    if (p.parser.isSet(p.screenshots)) {
        out.screenshots = p.parser.value(p.screenshots);
        if (out.screenshots.isEmpty()) {
            error = QStringLiteral("--screenshots needs a folder");
            return false;
        }
    }
    return true;
}

void InstallConsoleFonts()
{
    // Chinese glyphs come from a CJK face wherever the dialog face has none.
    const QStringList cjk = {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                             QStringLiteral("Microsoft YaHei"), QStringLiteral("SimSun")};
    const QStringList latin = {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    QFont::insertSubstitutions(QStringLiteral("Arial"), QStringList(latin.mid(1)) + cjk);
    QFont font = QApplication::font();
    font.setFamilies(latin + cjk);
    font.setPointSize(9);
    QApplication::setFont(font);
}

void SetApplicationIdentity()
{
    QApplication::setApplicationName(QStringLiteral("kelvo"));
    QApplication::setApplicationVersion(QStringLiteral(KELVO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(KELVO_APP_ID));
    // No display name: the platforms append it to every window title (" — Kelvo"), and
    // the titles are the console's own texts exactly. Message boxes name their caption.
}

int CKelvoApp::Main(int argc, char** argv)
{
    // The command line is read before the window toolkit starts: --help, --version and a
    // mistyped option need no display (and the toolkit would abort without one).
    CommandLine cl;
    {
        QCoreApplication early(argc, argv);
        SetApplicationIdentity();
        QString error, help;
        if (!ParseCommandLine(QCoreApplication::arguments(), cl, error, &help)) {
            TellUser(QStringLiteral("kelvo: %1\n").arg(error), true);
            return 2;
        }
        if (cl.help) {
            TellUser(help, false);
            return 0;
        }
        if (cl.version) {
            TellUser(QStringLiteral("kelvo %1\n").arg(QCoreApplication::applicationVersion()), false);
            return 0;
        }
    }

    // Screenshots need no display.
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]).startsWith("--screenshots") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    SetApplicationIdentity();

    InstallConsoleFonts();
    InitAppResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/kelvo.svg")));
    QuitOnSignals(&app);

    // The process: image defaults and the preset folders.
    auto st = std::make_unique<DeviceState>();
    ResetImage(*st);
    PrepareModeFolderWhereWritable(QDir::current(), UserDataFolder());

    // Screenshots and --no-settings leave the remembered values alone.
    const std::unique_ptr<ConsoleSettings> settings =
        cl.noSettings || ConsoleSettings::DisabledByEnvironment() || !cl.screenshots.isEmpty()
            ? ConsoleSettings::Disabled()
            : ConsoleSettings::Standard();
    WindowOptions options;
    options.settings = settings.get();
    options.isChinese = cl.isChinese ? cl.isChinese : settings->Language();
    std::shared_ptr<sim::SimChannel> demo;
    if (cl.demo) {
        options.rememberLink = false;
        demo = std::make_shared<sim::SimChannel>();
        options.link.comPorts = [] { return std::vector<QString>{kDemoPortName}; };
        options.link.bridges = [] { return std::vector<QString>{}; };
        options.link.serialLine = DemoLineFactory([demo](const QString& name) {
            return name == kDemoPortName ? demo : nullptr;
        });
    } else if (!cl.port.isEmpty()) {
        options.link.comPorts = [name = cl.port] { return std::vector<QString>{name}; };
        options.link.bridges = [] { return std::vector<QString>{}; };
    } else if (!cl.usb.isEmpty()) {
        options.link.comPorts = [] { return std::vector<QString>{}; };
        options.link.bridges = [path = cl.usb] { return std::vector<QString>{path}; };
    }
    // Screenshots show the window as it opens; with --demo, once the read-back is done.
    const bool shots = !cl.screenshots.isEmpty();
    options.autoConnect = !shots || cl.demo;
    if (shots) {
        options.screen = QSize(1920, 1080); // the template size, whatever the offscreen screen says
        options.messageBox = [](const QString& text) { std::fprintf(stderr, "kelvo: %s\n", qPrintable(text)); };
    }

    int rc = 0;
    {
        CKelvoDlg window(*st, options);
        if (shots) {
            auto render = [&] {
                rc = window.RenderScreenshots(QDir(cl.screenshots)) ? 0 : 1;
                if (rc)
                    std::fprintf(stderr, "kelvo: cannot write the screenshots to %s\n", qPrintable(cl.screenshots));
                QApplication::quit();
            };
            window.show();
            if (cl.demo) {
                // Render once the processor's image is shown and the window is usable again,
                // or after half a minute whatever the link did.
                auto* poll = new QTimer(&window);
                bool imageRead = false;
                QObject::connect(&window, &CKelvoDlg::imageRead, &window, [&imageRead] { imageRead = true; });
                QElapsedTimer waited;
                waited.start();
                QObject::connect(poll, &QTimer::timeout, &window, [&, poll] {
                    if ((imageRead && window.isEnabled()) || waited.elapsed() > 30000) {
                        poll->stop();
                        render();
                    }
                });
                poll->start(50);
            } else {
                QTimer::singleShot(0, &window, render);
            }
            QApplication::exec();
        } else {
            window.show();
            if (!cl.file.isEmpty()) {
                const QString path = QFileInfo(cl.file).absoluteFilePath();
                OpenGivenFileWhenSettled(window, path, [&window](const QString& q) { return ConfirmWithBox(window, q); });
            }
            rc = QApplication::exec();
        }
    }
    return rc;
}

} // namespace kelvo
