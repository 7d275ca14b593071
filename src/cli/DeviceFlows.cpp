#include "cli/DeviceFlows.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "cli/Cli.h"
#include "model/Codecs.h"
#include "model/DeviceState.h"
#include "model/Frames.h"
#include "model/Records.h"
#include "model/SyncEngine.h"

namespace kelvoctl {

using namespace kelvo;

namespace {

std::span<std::uint8_t> RecordOf(DeviceState& st, Block b)
{
    if (b == Block::System)
        return {Bytes(st.System), sizeof(SystemBlock)};
    return {Bytes(st.Image), sizeof(ParamImage)};
}

std::span<const std::uint8_t> RecordOf(const DeviceState& st, Block b)
{
    if (b == Block::System)
        return {Bytes(st.System), sizeof(SystemBlock)};
    return {Bytes(st.Image), sizeof(ParamImage)};
}

std::span<const std::uint8_t> ShadowOf(const DeviceState& st, Block b)
{
    if (b == Block::System)
        return {Bytes(st.SentSystem), sizeof(SystemBlock)};
    return {Bytes(st.SentImage), sizeof(ParamImage)};
}

// A state holding only what the sync engine reads: the images, their shadows and its
// own two flags. The caller holds st's ImageLock.
std::unique_ptr<DeviceState> EngineCopy(const DeviceState& st)
{
    auto copy = std::make_unique<DeviceState>();
    copy->Image = st.Image;
    copy->SentImage = st.SentImage;
    copy->System = st.System;
    copy->SentSystem = st.SentSystem;
    copy->PollToggle = st.PollToggle;
    copy->OutputModeFallback = st.OutputModeFallback;
    return copy;
}

bool IsPoll(std::uint8_t c) { return c == code::MeterA || c == code::MeterB; }

// Runs the engine until it polls. Every step sends one field and the fields are finite,
// so a walk that never polls is a fault of the engine; the bound only keeps us from
// hanging on one.
void RunEngineToPoll(DeviceState& copy)
{
    constexpr int kMaxSteps = 100000;
    for (int i = 0; i < kMaxSteps; ++i) {
        SyncStep(copy);
        if (IsPoll(copy.SyncFrame[4]))
            return;
    }
}

} // namespace

int ParseFieldEdit(const QString& arg, FieldEdit& out, QString& error)
{
    const qsizetype eq = arg.indexOf('=');
    if (eq <= 0) {
        error = QStringLiteral("'%1' is not FIELD=CODE").arg(arg);
        return ExitUsage;
    }
    const std::string name = arg.left(eq).toStdString();
    const QString value = arg.mid(eq + 1);
    FieldRef ref;
    if (!LookupField(name, ref)) {
        error = QStringLiteral("unknown field '%1'").arg(QString::fromStdString(name));
        return ExitValue;
    }
    if (ref.def->kind != FieldKind::Number) {
        error = QStringLiteral("%1 holds no code and cannot be set").arg(QString::fromStdString(name));
        return ExitValue;
    }
    // The codes the console's own control offers, no others.
    int code = 0;
    const bool number = ParseCode(value, 0, 99999999, code);
    const std::string limit = ControlLimit(*ref.def, number ? code : -1);
    if (!number || !limit.empty()) {
        error = QStringLiteral("%1: '%2' is not %3").arg(QString::fromStdString(name), value, QString::fromStdString(limit));
        return ExitValue;
    }
    out.name = name;
    out.ref = ref;
    out.code = code;
    return ExitOk;
}

std::vector<FieldRef> FieldsMatching(const std::string& filter)
{
    std::vector<FieldRef> out;
    for (const FieldRegistry* reg : {&FieldRegistry::ForImage(), &FieldRegistry::ForSystem()})
        for (const FieldDef& f : reg->Fields())
            if (FieldMatches(f.name, filter))
                out.push_back({reg->block(), &f});
    return out;
}

std::string FieldLine(const DeviceState& st, const FieldRef& f, bool showSecrets)
{
    std::lock_guard lock(st.ImageLock);
    const auto record = RecordOf(st, f.block);
    int code = 0;
    const std::string codeText = ReadCode(*f.def, record, code) ? std::to_string(code) : std::string("-");
    return f.def->name + "\t" + codeText + "\t" + FormatField(*f.def, record, showSecrets);
}

std::vector<std::string> UnsentEdits(DeviceState& st, const std::vector<FieldEdit>& edits)
{
    std::unique_ptr<DeviceState> copy;
    {
        std::lock_guard lock(st.ImageLock);
        copy = EngineCopy(st);
    }
    ApplyEdits(*copy, edits);
    RunEngineToPoll(*copy);
    std::vector<std::string> unsent;
    for (const FieldEdit& e : edits)
        if (FieldDiffers(*e.ref.def, RecordOf(*copy, e.ref.block), ShadowOf(*copy, e.ref.block)))
            unsent.push_back(e.name);
    return unsent;
}

QString VolumeAboveMaximum(const DeviceState& st, const std::vector<FieldEdit>& edits)
{
    SystemBlock after;
    {
        std::lock_guard lock(st.ImageLock);
        after = st.System;
    }
    const std::span<std::uint8_t> record(Bytes(after), sizeof after);
    for (const FieldEdit& e : edits)
        if (e.ref.block == Block::System)
            WriteCode(*e.ref.def, record, e.code);
    auto edited = [&](std::string_view name) {
        for (const FieldEdit& e : edits)
            if (e.ref.def->name == name)
                return true;
        return false;
    };
    for (const FieldDef& f : FieldRegistry::ForSystem().Fields()) {
        FieldRef max;
        if (f.boundBy.empty() || !LookupField(f.boundBy, max) || (!edited(f.name) && !edited(f.boundBy)))
            continue;
        int volume = 0, top = 0;
        ReadCode(f, record, volume);
        ReadCode(*max.def, record, top);
        if ((volume & 0x7F) > top)
            return QStringLiteral("%1 %2 is above %3 %4, where the console's header slider stops")
                .arg(QString::fromStdString(f.name))
                .arg(volume & 0x7F)
                .arg(QString::fromStdString(max.def->name))
                .arg(top);
    }
    return {};
}

void ApplyEdits(DeviceState& st, const std::vector<FieldEdit>& edits)
{
    std::lock_guard lock(st.ImageLock);
    for (const FieldEdit& e : edits)
        WriteCode(*e.ref.def, RecordOf(st, e.ref.block), e.code);
}

bool NothingToSend(DeviceState& st)
{
    std::unique_ptr<DeviceState> copy;
    {
        std::lock_guard lock(st.ImageLock);
        copy = EngineCopy(st);
    }
    SyncStep(*copy);
    return IsPoll(copy->SyncFrame[4]);
}

bool Settled(DeviceState& st)
{
    std::lock_guard lock(st.ImageLock);
    if (!st.Queue.IsEmpty() || st.TransferBusy != 0)
        return false;
    // The frame on the line was prepared after the one before it was answered; a poll
    // there (or nothing, once its reply cleared the record) means all before it went through.
    const std::uint8_t onLine = st.TxRecord(st.LinkKind)[4];
    if (onLine != 0 && !IsPoll(onLine))
        return false;
    return NothingToSend(st);
}

bool CheckModeName(const QString& name, QString& error)
{
    if (name.size() > static_cast<qsizetype>(kModeNameSize)) {
        error = QStringLiteral("a mode name has at most %1 characters; '%2' has %3").arg(kModeNameSize).arg(name).arg(name.size());
        return false;
    }
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) {
            error = QStringLiteral("a mode name holds printable ASCII characters only: '%1'").arg(name);
            return false;
        }
    return true;
}

void PrepareStore(DeviceState& st, int mode, std::string_view name)
{
    std::lock_guard lock(st.ImageLock);
    std::memcpy(st.PasswordEntry.data() + pwentry::NewSystem, st.System.SystemPassword, sizeof st.System.SystemPassword);
    StringToFixedText(name, kModeNameSize, st.Image.ModeName);
    if (mode >= 1 && mode <= kStoredModeCount)
        StringToFixedText(name, kModeNameSize, st.Bank.StoredModes[mode - 1].ModeName);
}

void CompleteBankRead(DeviceState& st)
{
    std::lock_guard lock(st.ImageLock);
    st.Bank.StoredSystemBlock = st.System;
    st.Bank.StoredModesValid = 1;
}

QString FrameWhat(int c)
{
    switch (c) {
    case code::StorePermission:
        return QStringLiteral("the store-permission query");
    case code::Names:
        return QStringLiteral("a mode name request");
    case code::SystemBlock:
        return QStringLiteral("the system block request");
    case code::Image:
        return QStringLiteral("an image request");
    case code::WriteSystem:
        return QStringLiteral("the system block write");
    case code::WriteImage:
        return QStringLiteral("an image write");
    case code::Recall:
        return QStringLiteral("the recall");
    case code::Store:
        return QStringLiteral("the store");
    case code::SystemPassword:
    case code::PanelPassword:
        return QStringLiteral("a password frame");
    case code::MeterA:
    case code::MeterB:
        return QStringLiteral("a meter poll");
    default:
        return QStringLiteral("a change frame");
    }
}

} // namespace kelvoctl
