#include "cli/Compare.h"

#include <memory>
#include <mutex>
#include <vector>

#include "cli/DeviceFlows.h"
#include "cli/DeviceSession.h"
#include "model/DeviceState.h"
#include "model/Frames.h"
#include "model/Presets.h"

namespace kelvoctl {

using namespace kelvo;

namespace {

// The stored modes are read only when a bank is compared: 21 image reads.
int ReadBankIfNeeded(DeviceSession& s, PresetKind kind)
{
    if (kind != PresetKind::Bank)
        return ExitOk;
    s.SetStep("reading the stored modes");
    s.Link().RequestBulk(code::Image, 1);
    return s.RunUntil([&] { return s.StoredModeReads() > 0; }, QStringLiteral("sending the stored modes"));
}

std::vector<std::uint8_t> Encode(DeviceState& st, PresetKind kind)
{
    return kind == PresetKind::Mode ? EncodeModeFile(st) : EncodeBankFile(st);
}

} // namespace

bool LinkOptionGiven(const QCommandLineParser& parser)
{
    return parser.isSet(QStringLiteral("port")) || parser.isSet(QStringLiteral("usb"));
}

int DeviceDiff(const QCommandLineParser& parser, const Command& command, const QString& path, DiffOptions options)
{
    LinkArgs link;
    int status = ExitOk;
    if (!ReadLinkOptions(parser, command, link, status))
        return status;
    PresetFile file;
    if (const int rc = ReadPreset(path, file); rc != ExitOk)
        return rc;

    DeviceSession s(command, link);
    if (const int rc = s.Connect(); rc != ExitOk)
        return s.Close(rc);
    if (const int rc = ReadBankIfNeeded(s, file.kind); rc != ExitOk)
        return s.Close(rc);
    const std::vector<std::uint8_t> device = Encode(s.State(), file.kind);
    if (const int rc = s.Close(); rc != ExitOk)
        return rc;
    if (const int rc = WriteOut(DiffText(file.kind, file.bytes, device, options)); rc != ExitOk)
        return rc;
    return DiffStatus(file.kind, file.bytes, device, options);
}

int DryRunRestore(DeviceSession& s, const PresetFile& file, DiffOptions options)
{
    if (const int rc = ReadBankIfNeeded(s, file.kind); rc != ExitOk)
        return s.Close(rc);
    DeviceState& st = s.State();
    // The import runs on a copy: the session's own images stay as the processor holds
    // them, so its sync engine has nothing to send while we finish.
    auto after = std::make_unique<DeviceState>();
    std::vector<std::uint8_t> before;
    {
        std::lock_guard lock(st.ImageLock);
        before = Encode(st, file.kind);
        after->Image = st.Image;
        after->SentImage = st.SentImage;
        after->System = st.System;
        after->SentSystem = st.SentSystem;
        after->Bank = st.Bank;
    }
    if (file.kind == PresetKind::Mode)
        ImportModeFile(*after, file.bytes);
    else
        ImportBankFile(*after, file.bytes);
    const bool allowed = st.StorePermission.load() == 1;
    if (const int rc = s.Close(); rc != ExitOk)
        return rc;
    std::vector<std::uint8_t> result = Encode(*after, file.kind);
    if (file.kind == PresetKind::Mode) {
        // A mode restore sends the image only; the processor keeps its system block.
        std::copy(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(sizeof(SystemBlock)), result.begin());
    }
    if (!allowed)
        Fail(ExitOk, QStringLiteral("restore: note: the processor does not allow storing now; a restore would be refused"));
    return WriteOut(DiffText(file.kind, before, result, options));
}

} // namespace kelvoctl
