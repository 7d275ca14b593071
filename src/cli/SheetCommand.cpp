#include "cli/SheetCommand.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "store/CliFiles.h"
#include "cli/DeviceSession.h"
#include "model/DeviceState.h"
#include "model/ImageOps.h"
#include "model/Presets.h"
#include "sheet/SettingsSheet.h"

namespace kelvoctl {

using namespace kelvo;

namespace {

int RunSheet(const QStringList& args);

const Command kSheet = {"sheet", "FILE -o OUT.pdf|OUT.html | --port NAME -o OUT [--paper a4|letter] [--lang zh|en]",
                        "the settings sheet of a preset or of the processor now, as PDF or HTML", RunSheet};

bool Ends(const QString& path, const char* ext) { return path.endsWith(QLatin1String(ext), Qt::CaseInsensitive); }

// What the console shows once the file is loaded: a bank's current mode (0 counting as
// 1) with the bank's system block; link copies applied.
int SheetFromFile(const QString& path, sheet::SheetSource& out)
{
    PresetFile file;
    if (const int rc = ReadPreset(path, file); rc != ExitOk)
        return rc;
    if (file.kind == PresetKind::Mode) {
        DecodeModeFile(file.bytes, out.system, out.image);
    } else {
        const auto bank = std::make_unique<ModeBank>();
        DecodeBankFile(file.bytes, *bank);
        out.system = bank->StoredSystemBlock;
        const int mode = out.system.CurrentMode == 0 ? 1 : out.system.CurrentMode;
        if (mode > kStoredModeCount)
            return Fail(ExitValue, QStringLiteral("sheet: '%1' has current mode %2, which is no stored mode (1..%3)")
                                       .arg(path)
                                       .arg(mode)
                                       .arg(kStoredModeCount));
        out.image = bank->StoredModes[mode - 1];
    }
    ApplyLinksToImage(out.image);
    out.origin = path;
    return ExitOk;
}

int RunSheet(const QStringList& args)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Write the settings sheet of a preset file (a .dat: its current mode) or, with\n"
        "--port or --usb and no FILE, of the processor's current settings: title, date,\n"
        "header volumes and system settings, then per channel its summed curve and its\n"
        "bands, crossovers, dynamics, levels, delays, mutes and phases. The output's\n"
        "extension picks the format: .pdf or .html. Passwords never appear."));
    const QCommandLineOption out({QStringLiteral("o"), QStringLiteral("output")}, QStringLiteral("The file to write."),
                                 QStringLiteral("OUT"));
    const QCommandLineOption paper(QStringLiteral("paper"), QStringLiteral("a4 (default) or letter."), QStringLiteral("SIZE"),
                                   QStringLiteral("a4"));
    const QCommandLineOption lang(QStringLiteral("lang"), QStringLiteral("zh or en (default: the system's language)."),
                                  QStringLiteral("LANG"));
    p.addOptions({out, paper, lang});
    AddLinkOptions(p);
    p.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("a .dia or .dat file; none with --port or --usb"),
                            QStringLiteral("[FILE]"));
    int status = ExitOk;
    if (!ParseCommandLine(p, kSheet, args, status))
        return status;
    const auto usage = [](const QString& what) {
        return Fail(ExitUsage, QStringLiteral("sheet: %1 (see 'kelvoctl sheet --help')").arg(what));
    };
    const QStringList pos = p.positionalArguments();
    const bool device = p.isSet(QStringLiteral("port")) || p.isSet(QStringLiteral("usb"));
    if (pos.size() > 1 || (pos.size() == 1) == device)
        return usage(QStringLiteral("give one file, or --port or --usb"));
    const QString target = p.value(out);
    if (target.isEmpty())
        return usage(QStringLiteral("-o OUT.pdf or -o OUT.html is needed"));
    const bool pdf = Ends(target, ".pdf");
    if (!pdf && !Ends(target, ".html") && !Ends(target, ".htm"))
        return usage(QStringLiteral("'%1' is neither .pdf nor .html").arg(target));
    const QString paperName = p.value(paper).toLower();
    if (paperName != QLatin1String("a4") && paperName != QLatin1String("letter"))
        return usage(QStringLiteral("--paper takes a4 or letter, not '%1'").arg(p.value(paper)));

    sheet::SheetSource src;
    if (!ChosenLanguage(p, lang, src.isChinese))
        return usage(QStringLiteral("--lang takes zh or en, not '%1'").arg(p.value(lang)));
    src.when = QDateTime::currentDateTime();

    // The destination is looked at before any work, the processor's included.
    if (QString error; !CanSave(target, error))
        return Fail(ExitFile, QStringLiteral("cannot write '%1': %2").arg(target, error));
    if (device) {
        LinkArgs link;
        if (!ReadLinkOptions(p, kSheet, link, status))
            return status;
        DeviceSession s(kSheet, link);
        if (const int rc = s.Connect(); rc != ExitOk)
            return s.Close(rc);
        {
            DeviceState& st = s.State();
            std::lock_guard lock(st.ImageLock);
            src.system = st.System;
            src.image = st.Image;
        }
        if (const int rc = s.Close(); rc != ExitOk)
            return rc;
        ApplyLinksToImage(src.image);
        src.origin = link.port.isEmpty() ? link.usb : link.port;
    } else if (const int rc = SheetFromFile(pos.first(), src); rc != ExitOk) {
        return rc;
    }

    QString error;
    const QByteArray bytes = pdf ? sheet::SheetPdf(src, paperName == QLatin1String("a4") ? sheet::Paper::A4 : sheet::Paper::Letter)
                                 : sheet::SheetHtmlFile(src);
    if (!SaveWhole(target, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), error, FileUse::Shared))
        return Fail(ExitFile, QStringLiteral("cannot write '%1': %2").arg(target, error));
    return ExitOk;
}

} // namespace

std::vector<Command> SheetCommands() { return {kSheet}; }

std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv)
{
    bool sheet = false;
    for (int i = 1; i < argc; ++i)
        sheet = sheet || std::strcmp(argv[i], "sheet") == 0;
    if (!sheet)
        return std::make_unique<QCoreApplication>(argc, argv);
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace kelvoctl
