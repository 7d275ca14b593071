// The HTTP API's request bodies and field paths: the JSON a client sends for PUT and
// PATCH, and the path it names.
//
// Input: a body. A group that parses names only registry fields by their own names, and
// every code a role may write is one the field takes and writes back unchanged.
#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <array>
#include <cstdint>

#include "FuzzCheck.h"
#include "model/Records.h"
#include "serve/FieldValues.h"
#include "serve/Policy.h"

using namespace kelvo;
using namespace kelvo::serve;
using kelvo::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    FieldRef byPath;
    std::string words;
    if (FindField(QString::fromUtf8(body), byPath, words))
        Check(QString::fromStdString(byPath.def->name) == QString::fromUtf8(body), "a path finds the field of its name");

    QJsonObject o;
    QString why;
    if (!ParseObject(body, o, why)) {
        Check(!why.isEmpty(), "a refused body says why");
        return 0;
    }
    std::vector<FieldWrite> writes;
    int status = 0;
    if (!ParseFieldGroup(o, writes, status, why)) {
        Check(status == 400 || status == 404 || status == 422, "a refused group has its status");
        Check(!why.isEmpty(), "a refused group says why");
        return 0;
    }
    Check(!writes.empty() && writes.size() == static_cast<std::size_t>(o.size()), "every member is a write");
    AccessPolicy policy;
    policy.caps["System.MusicVolume"] = 30;
    std::array<std::uint8_t, sizeof(ParamImage) + sizeof(SystemBlock)> record{};
    for (const FieldWrite& w : writes) {
        Check(w.ref.def && QString::fromStdString(w.ref.def->name) == w.path, "a write names its field");
        for (Role role : {Role::Staff, Role::Technician, Role::Installer}) {
            const Verdict v = CheckFieldWrite(role, policy, w.ref, w.code, 100);
            if (!v.Ok())
                continue;
            Check(w.code >= w.ref.def->minCode && w.code <= w.ref.def->maxCode, "an allowed code is in range");
            Check(WriteCode(*w.ref.def, record, w.code) == WriteResult::Ok, "an allowed code writes");
            int back = -1;
            Check(ReadCode(*w.ref.def, record, back) && back == w.code, "an allowed code reads back");
        }
    }
    return 0;
}
