// Field names and FIELD=CODE arguments as kelvoctl reads them from its command line.
//
// Input: one argument's bytes. They go through the argument decoding (which must give the
// same bytes back), the field lookup and the 'set' parser; a parsed edit must be one the
// field's control offers and must write and read back as the same code.
#include <QString>

#include <array>
#include <cstdint>
#include <string>

#include "cli/Cli.h"
#include "store/CliFiles.h"
#include "cli/DeviceFlows.h"
#include "FuzzCheck.h"
#include "model/FieldRegistry.h"
#include "model/Records.h"

using namespace kelvo;
using kelvo::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096)
        return 0;
    // An argument cannot hold a zero byte.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    bytes.erase(std::remove(bytes.begin(), bytes.end(), '\0'), bytes.end());

    const QString arg = kelvoctl::ArgFromNative(bytes.c_str());
    const QByteArray back = kelvoctl::NativeName(arg);
    Check(std::string(back.constData(), static_cast<std::size_t>(back.size())) == bytes, "argument bytes round trip");
    const QString shown = kelvoctl::Shown(arg);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const char16_t c = shown.at(i).unicode();
        const bool paired = QChar::isLowSurrogate(c) && i > 0 && QChar::isHighSurrogate(shown.at(i - 1).unicode());
        Check(c >= 0x20 && !(c >= 0x7F && c <= 0x9F), "a shown argument holds no control characters");
        Check(paired || !QChar::isLowSurrogate(c), "a shown argument holds no raw bytes");
    }

    FieldRef ref;
    if (LookupField(bytes, ref))
        Check(ref.def->name == bytes, "lookup finds the field of that name");
    for (const FieldRef& f : kelvoctl::FieldsMatching(bytes))
        Check(kelvoctl::FieldMatches(f.def->name, bytes), "a match starts with the filter");

    kelvoctl::FieldEdit edit;
    QString error;
    const int rc = kelvoctl::ParseFieldEdit(arg, edit, error);
    if (rc != kelvoctl::ExitOk) {
        Check(rc == kelvoctl::ExitUsage || rc == kelvoctl::ExitValue, "a refusal is a usage or value error");
        Check(!error.isEmpty(), "a refusal says why");
        return 0;
    }
    Check(edit.ref.def != nullptr && edit.ref.def->kind == FieldKind::Number, "only number fields are set");
    Check(ControlLimit(*edit.ref.def, edit.code).empty(), "a parsed code is one the control offers");
    std::array<std::uint8_t, sizeof(ParamImage)> record{};
    const std::size_t n = edit.ref.block == Block::System ? sizeof(SystemBlock) : sizeof(ParamImage);
    const std::span<std::uint8_t> rec(record.data(), n);
    Check(WriteCode(*edit.ref.def, rec, edit.code) == WriteResult::Ok, "a parsed code writes");
    int code = -1;
    Check(ReadCode(*edit.ref.def, rec, code) && code == edit.code, "a written code reads back");
    return 0;
}
