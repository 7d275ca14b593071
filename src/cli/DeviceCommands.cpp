// Commands that talk to the processor: list the ports, back up and restore, get and set
// fields, recall and store modes. Each one connects (--port, --usb or the console's own
// search), reads everything back, does its part and returns once the processor has
// answered all of it.
#include <mutex>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/Compare.h"
#include "store/CliFiles.h"
#include "cli/ConnectionLines.h"
#include "cli/DeviceFlows.h"
#include "cli/DeviceSession.h"
#include "link/PortList.h"
#include "link/UsbPort.h"
#include "model/DeviceState.h"
#include "model/Frames.h"
#include "model/Presets.h"
#include "model/Records.h"

namespace kelvoctl {

using namespace kelvo;

namespace {

int RunPorts(const QStringList& args);
int RunBackup(const QStringList& args);
int RunRestore(const QStringList& args);
int RunGet(const QStringList& args);
int RunSet(const QStringList& args);
int RunRecall(const QStringList& args);
int RunStore(const QStringList& args);

#define KELVO_LINK_SYNOPSIS " [--port NAME | --usb PATH] [--log-frames FILE]"

const Command kPorts = {"ports", "[--check [--port NAME | --usb PATH]]",
                        "the serial ports and bridge devices the search tries, in its order; with --check what "
                        "became of each and how to fix it",
                        RunPorts};
const Command kBackup = {"backup", "FILE [--bank]" KELVO_LINK_SYNOPSIS,
                         "save the processor's current settings as a .dia, or with --bank its 21 modes as a .dat",
                         RunBackup};
const Command kRestore = {"restore", "FILE [--dry-run [--json] [--all]]" KELVO_LINK_SYNOPSIS,
                          "send a .dia to the current settings, or a .dat to the 21 stored modes and system block",
                          RunRestore};
const Command kGet = {"get", "FIELD... [--show-secrets]" KELVO_LINK_SYNOPSIS,
                      "print fields of the processor's settings by name", RunGet};
const Command kSet = {"set", "FIELD=CODE..." KELVO_LINK_SYNOPSIS, "change fields of the processor's settings by name",
                      RunSet};
const Command kRecall = {"recall", "N" KELVO_LINK_SYNOPSIS, "make stored mode N (1..21) the current settings",
                         RunRecall};
const Command kStore = {"store", "N NAME" KELVO_LINK_SYNOPSIS,
                        "store the current settings as mode N (1..16) under NAME", RunStore};

#undef KELVO_LINK_SYNOPSIS

const QCommandLineOption kBank(QStringLiteral("bank"), QStringLiteral("Read all 21 stored modes and write a bank file (.dat)."));
const QCommandLineOption kShowSecrets(QStringLiteral("show-secrets"), QStringLiteral("Print passwords as their characters."));

const char* kLinkHelp =
    "\n\nThe processor is reached on --port NAME (a serial port name or path, a\n"
    "pseudo-terminal included), on --usb PATH (a bridge device), or, with neither,\n"
    "by searching the serial ports first and then the bridge devices. Everything is\n"
    "read back first. Exit status 2 and one line on stderr when the link or the\n"
    "processor fails.";

// Parses a device command's options and positionals; false with status when it must end.
bool Parse(QCommandLineParser& p, const Command& c, const QStringList& args, LinkArgs& link, int& status)
{
    AddLinkOptions(p);
    if (!ParseCommandLine(p, c, args, status))
        return false;
    return ReadLinkOptions(p, c, link, status);
}

int Usage(const Command& c, const QString& what)
{
    return Fail(ExitUsage, QStringLiteral("%1: %2 (see 'kelvoctl %1 --help')").arg(c.name, what));
}

bool HasExtension(const QString& path, const char* ext) { return path.endsWith(QLatin1String(ext), Qt::CaseInsensitive); }

// Restore, store and the password frames need the processor's store permission, as the
// console's own buttons do.
bool StoreAllowed(DeviceSession& s) { return s.State().StorePermission.load() == 1; }

// ---- ports -----------------------------------------------------------------------------

int RunPorts(const QStringList& args)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "List what the device search tries, in its order: the serial ports, one line\n"
        "'COM<TAB>name<TAB>description' each, then the bridge devices with the\n"
        "processor's vendor and product id, one line 'USB<TAB>path' each.\n\n"
        "With --check, open each of them the way the search does (or only --port NAME or\n"
        "--usb PATH) and print one line 'name<TAB>kind<TAB>USB ids<TAB>outcome<TAB>fix'\n"
        "each; the outcome is answered, permission, busy, absent, silent, refused or\n"
        "failed. Exit status 0 when one answered, 2 otherwise."));
    const QCommandLineOption check(QStringLiteral("check"), QStringLiteral("Open each candidate and say what became of it."));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Check only this serial port."), QStringLiteral("NAME"));
    const QCommandLineOption usb(QStringLiteral("usb"), QStringLiteral("Check only this bridge device."), QStringLiteral("PATH"));
    p.addOptions({check, port, usb});
    int status = ExitOk;
    if (!ParseCommandLine(p, kPorts, args, status))
        return status;
    if (!p.positionalArguments().isEmpty())
        return Usage(kPorts, QStringLiteral("takes no arguments"));
    if ((p.isSet(port) || p.isSet(usb)) && !p.isSet(check))
        return Usage(kPorts, QStringLiteral("--port and --usb go with --check"));
    if (p.isSet(port) && p.isSet(usb))
        return Usage(kPorts, QStringLiteral("--port and --usb exclude each other"));
    if ((p.isSet(port) && p.value(port).isEmpty()) || (p.isSet(usb) && p.value(usb).isEmpty()))
        return Usage(kPorts, QStringLiteral("an empty port or device name"));
    if (p.isSet(check))
        return CheckPorts(p.value(port), p.value(usb));

    std::vector<PortEntry> ports;
    EnumeratePorts(ports, false);
    std::string out;
    for (const PortEntry& e : ports)
        if (!e.portName.isEmpty())
            out += "COM\t" + e.portName.toStdString() + "\t" + e.description.toStdString() + "\n";
    const auto hid = MakeHidapiTransport();
    for (const QString& path : FindBridgeDevices(*hid))
        out += "USB\t" + path.toStdString() + "\n";
    return WriteOut(out);
}

// ---- backup ----------------------------------------------------------------------------

int RunBackup(const QStringList& args)
{
    QCommandLineParser p;
    p.setApplicationDescription(QString::fromLatin1(
        "Read the processor's settings back and save them: the system block and the\n"
        "current settings as a mode file (.dia), or with --bank the system block and all\n"
        "21 stored modes as a bank file (.dat). The file is replaced only once it has\n"
        "been written whole; a failed backup leaves any old file as it was. A FIFO, a\n"
        "device or a folder is never replaced (exit status 3); the file is readable by\n"
        "its owner only, as it holds the passwords.") +
        QLatin1String(kLinkHelp));
    p.addOption(kBank);
    p.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("the file to write"));
    LinkArgs link;
    int status = ExitOk;
    if (!Parse(p, kBackup, args, link, status))
        return status;
    const QStringList pos = p.positionalArguments();
    if (pos.size() != 1)
        return Usage(kBackup, QStringLiteral("needs one file"));
    const QString path = pos.first();
    const bool bank = p.isSet(kBank);
    if (!bank && HasExtension(path, ".dat"))
        return Usage(kBackup, QStringLiteral("'%1' names a bank file; add --bank to back up the stored modes").arg(path));
    if (bank && HasExtension(path, ".dia"))
        return Usage(kBackup, QStringLiteral("'%1' names a mode file; a bank backup is a .dat").arg(path));

    // Tried before connecting, so an unwritable place fails before a long transfer; the
    // file itself is opened only once the data is in, so an interrupted transfer leaves
    // no temporary file behind.
    if (QString error; !CanSave(path, error))
        return Fail(ExitFile, QStringLiteral("cannot write '%1': %2").arg(path, error));

    DeviceSession s(kBackup, link);
    if (const int rc = s.Connect(); rc != ExitOk)
        return s.Close(rc);
    std::vector<std::uint8_t> bytes;
    if (bank) {
        s.SetStep("reading the stored modes");
        s.Link().RequestBulk(code::Image, 1);
        if (const int rc = s.RunUntil([&] { return s.StoredModeReads() > 0; }, QStringLiteral("sending the stored modes"));
            rc != ExitOk)
            return s.Close(rc);
        bytes = EncodeBankFile(s.State());
    } else {
        bytes = EncodeModeFile(s.State());
    }
    // What was read is kept even when the frame log failed on the way: the log's failure
    // is still the command's result.
    const int closed = s.Close();
    if (QString error; !SaveWhole(path, bytes, error))
        return Fail(ExitFile, QStringLiteral("cannot write '%1': %2").arg(path, error));
    return closed;
}

// ---- restore ---------------------------------------------------------------------------

int RunRestore(const QStringList& args)
{
    QCommandLineParser p;
    p.setApplicationDescription(QString::fromLatin1(
        "Send a preset file to the processor. A mode file (.dia) replaces the current\n"
        "settings; its system block is not sent (volumes and passwords stay). A bank\n"
        "file (.dat) replaces the 21 stored modes and then the system block, passwords\n"
        "included. The kind follows the file's size. Needs the processor's store\n"
        "permission. --dry-run prints the fields the restore would change, as 'kelvoctl\n"
        "diff' does (A the processor now, B after), and writes nothing.") +
        QLatin1String(kLinkHelp));
    p.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("a .dia or .dat file"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"), QStringLiteral("Print what would change; send nothing."));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("With --dry-run: print one JSON array."));
    const QCommandLineOption all(QStringLiteral("all"), QStringLiteral("With --dry-run: also ImageSum, reserved and spare bytes."));
    p.addOptions({dryRun, json, all, kShowSecrets});
    LinkArgs link;
    int status = ExitOk;
    if (!Parse(p, kRestore, args, link, status))
        return status;
    const QStringList pos = p.positionalArguments();
    if (pos.size() != 1)
        return Usage(kRestore, QStringLiteral("needs one file"));
    if (!p.isSet(dryRun) && (p.isSet(json) || p.isSet(all) || p.isSet(kShowSecrets)))
        return Usage(kRestore, QStringLiteral("--json, --all and --show-secrets go with --dry-run"));
    PresetFile file;
    if (const int rc = ReadPreset(pos.first(), file); rc != ExitOk)
        return rc;

    DeviceSession s(kRestore, link);
    if (const int rc = s.Connect(); rc != ExitOk)
        return s.Close(rc);
    if (p.isSet(dryRun))
        return DryRunRestore(s, file, {p.isSet(json), p.isSet(kShowSecrets), p.isSet(all)});
    if (!StoreAllowed(s))
        return s.Close(s.DeviceFailure(QStringLiteral("the processor does not allow storing (no store permission); nothing was sent")));
    DeviceState& st = s.State();
    if (file.kind == PresetKind::Mode) {
        ImportModeFile(st, file.bytes);
        s.SetStep("writing the current settings");
        s.Link().RequestBulk(code::WriteImage, 0);
    } else {
        ImportBankFile(st, file.bytes);
        s.SetStep("writing the stored modes");
        std::lock_guard lock(st.ImageLock);
        s.Link().RequestBulk(code::WriteImage, 1);
        s.Link().RequestBulk(code::WriteSystem, 1);
        s.Link().StartProgress();
    }
    return s.Close(s.Settle(QStringLiteral("storing the file")));
}

// ---- get -------------------------------------------------------------------------------

int RunGet(const QStringList& args)
{
    QCommandLineParser p;
    p.setApplicationDescription(QString::fromLatin1(
        "Read the processor's settings back and print the named fields, one line\n"
        "'name<TAB>code<TAB>shown value' each, in the order asked. Names are those of\n"
        "'kelvoctl show' on a .dia: image fields bare (MusicL.Eq[0].Gain), system fields\n"
        "as System.* (System.MusicVolume). A record name (MusicL.Eq[3], Mic1) prints\n"
        "all its fields.") +
        QLatin1String(kLinkHelp));
    p.addOption(kShowSecrets);
    p.addPositionalArgument(QStringLiteral("FIELD"), QStringLiteral("fields to print"), QStringLiteral("FIELD..."));
    LinkArgs link;
    int status = ExitOk;
    if (!Parse(p, kGet, args, link, status))
        return status;
    const QStringList pos = p.positionalArguments();
    if (pos.isEmpty())
        return Usage(kGet, QStringLiteral("no field given"));
    std::vector<std::vector<FieldRef>> wanted;
    for (const QString& name : pos) {
        wanted.push_back(FieldsMatching(name.toStdString()));
        if (wanted.back().empty())
            return Fail(ExitValue, QStringLiteral("get: unknown field '%1'").arg(name));
    }

    DeviceSession s(kGet, link);
    if (const int rc = s.Connect(); rc != ExitOk)
        return s.Close(rc);
    std::string out;
    for (const auto& fields : wanted)
        for (const FieldRef& f : fields)
            out += FieldLine(s.State(), f, p.isSet(kShowSecrets)) + "\n";
    if (const int rc = s.Close(); rc != ExitOk)
        return rc;
    return WriteOut(out);
}

// ---- set -------------------------------------------------------------------------------

int RunSet(const QStringList& args)
{
    QCommandLineParser p;
    p.setApplicationDescription(QString::fromLatin1(
        "Read the processor's settings back, change the named fields to the given codes\n"
        "and return once the processor holds them all. The changes go out in the\n"
        "console's own order, one frame per field. Names are those of 'kelvoctl get'.\n"
        "Fields that no change frame carries (names, passwords, the current mode, spare\n"
        "bytes, output channels of a group that is not active) are refused; use store,\n"
        "recall or restore for those. A code must be one the console's control offers,\n"
        "and a header volume no higher than its maximum volume (exit status 4).") +
        QLatin1String(kLinkHelp));
    p.addPositionalArgument(QStringLiteral("FIELD=CODE"), QStringLiteral("the changes"), QStringLiteral("FIELD=CODE..."));
    LinkArgs link;
    int status = ExitOk;
    if (!Parse(p, kSet, args, link, status))
        return status;
    const QStringList pos = p.positionalArguments();
    if (pos.isEmpty())
        return Usage(kSet, QStringLiteral("no change given"));
    std::vector<FieldEdit> edits;
    for (const QString& arg : pos) {
        FieldEdit e;
        QString error;
        if (const int rc = ParseFieldEdit(arg, e, error); rc != ExitOk)
            return rc == ExitUsage ? Usage(kSet, error) : Fail(rc, QStringLiteral("set: %1").arg(error));
        edits.push_back(e);
    }

    DeviceSession s(kSet, link);
    if (const int rc = s.Connect(); rc != ExitOk)
        return s.Close(rc);
    if (const QString above = VolumeAboveMaximum(s.State(), edits); !above.isEmpty()) {
        s.Close();
        return Fail(ExitValue, QStringLiteral("set: %1; nothing was sent").arg(above));
    }
    const std::vector<std::string> unsent = UnsentEdits(s.State(), edits);
    if (!unsent.empty()) {
        QStringList names;
        for (const std::string& n : unsent)
            names << QString::fromStdString(n);
        s.Close();
        return Fail(ExitValue, QStringLiteral("set: no change frame carries %1 as it stands; nothing was sent").arg(names.join(", ")));
    }
    ApplyEdits(s.State(), edits);
    s.SetStep("sending the changes");
    return s.Close(s.Settle(QStringLiteral("taking the changes")));
}

// ---- recall and store ------------------------------------------------------------------

int RunRecall(const QStringList& args)
{
    QCommandLineParser p;
    p.setApplicationDescription(
        QString::fromLatin1("Make stored mode N the processor's current settings: 1..16 are the user\n"
                            "modes, 17..21 the factory modes F1..F5.") +
        QLatin1String(kLinkHelp));
    p.addPositionalArgument(QStringLiteral("N"), QStringLiteral("the mode, 1..21"));
    LinkArgs link;
    int status = ExitOk;
    if (!Parse(p, kRecall, args, link, status))
        return status;
    const QStringList pos = p.positionalArguments();
    if (pos.size() != 1)
        return Usage(kRecall, QStringLiteral("needs the mode number"));
    int mode = 0;
    if (!ParseCode(pos[0], 1, kStoredModeCount, mode))
        return Fail(ExitValue, QStringLiteral("recall: '%1' is no stored mode 1..%2").arg(pos[0]).arg(kStoredModeCount));

    DeviceSession s(kRecall, link);
    if (const int rc = s.Connect(); rc != ExitOk)
        return s.Close(rc);
    const int before = s.ImageReads();
    s.SetStep("recalling the mode");
    s.Link().RequestBulk(code::Recall, static_cast<std::uint8_t>(mode));
    return s.Close(s.RunUntil([&] { return s.ImageReads() > before && Settled(s.State()); },
                              QStringLiteral("recalling mode %1").arg(mode)));
}

constexpr int kUserModes = 16; // 17..21 are the factory modes

int RunStore(const QStringList& args)
{
    QCommandLineParser p;
    p.setApplicationDescription(
        QString::fromLatin1("Store the processor's current settings as user mode N (1..16) under NAME (at\n"
                            "most 20 printable ASCII characters; padded with spaces). Needs the\n"
                            "processor's store permission.") +
        QLatin1String(kLinkHelp));
    p.addPositionalArgument(QStringLiteral("N"), QStringLiteral("the mode, 1..16"));
    p.addPositionalArgument(QStringLiteral("NAME"), QStringLiteral("the mode's name"));
    LinkArgs link;
    int status = ExitOk;
    if (!Parse(p, kStore, args, link, status))
        return status;
    const QStringList pos = p.positionalArguments();
    if (pos.size() != 2)
        return Usage(kStore, QStringLiteral("needs the mode number and a name"));
    int mode = 0;
    if (!ParseCode(pos[0], 1, kStoredModeCount, mode) || mode > kUserModes)
        return Fail(ExitValue, QStringLiteral("store: '%1' is no user mode 1..%2 (17..21 are the factory modes)")
                                   .arg(pos[0])
                                   .arg(kUserModes));
    QString error;
    if (!CheckModeName(pos[1], error))
        return Fail(ExitValue, QStringLiteral("store: %1").arg(error));

    DeviceSession s(kStore, link);
    if (const int rc = s.Connect(); rc != ExitOk)
        return s.Close(rc);
    if (!StoreAllowed(s))
        return s.Close(s.DeviceFailure(QStringLiteral("the processor does not allow storing (no store permission); nothing was stored")));
    DeviceState& st = s.State();
    PrepareStore(st, mode, pos[1].toStdString());
    s.SetStep("storing the mode");
    {
        std::lock_guard lock(st.ImageLock);
        s.Link().RequestBulk(code::SystemPassword, 0);
        s.Link().RequestBulk(code::Store, static_cast<std::uint8_t>(mode));
    }
    return s.Close(s.Settle(QStringLiteral("storing mode %1").arg(mode)));
}

} // namespace

std::vector<Command> DeviceCommands() { return {kPorts, kBackup, kRestore, kGet, kSet, kRecall, kStore}; }

} // namespace kelvoctl
