#pragma once
// Fields as the API shows them and takes them: the JSON description of a field as the
// images hold it, a field path checked against the registry, and a value given as a code
// or as the text the pages show.
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <span>
#include <string>
#include <vector>

#include "model/FieldRegistry.h"

namespace kelvo {
struct DeviceState;
}

namespace kelvo::serve {

// Field paths are short printable names; anything longer or stranger is no field.
constexpr int kMaxPathLength = 96;

// The field a path names; false (with the words why) for a malformed or unknown path.
bool FindField(const QString& path, FieldRef& out, std::string& why);

// The record a field lives in.
std::span<const std::uint8_t> RecordOf(const DeviceState& st, Block block);
std::span<std::uint8_t> EditRecordOf(DeviceState& st, Block block);

// {"path","code","text","unit","min","max","step","caption":{"en","zh"}}; code is null for
// a field that holds no code, and a secret shows neither its code nor its text.
// Call with ImageLock held.
QJsonObject DescribeField(const DeviceState& st, const FieldRef& f);

// The code a request gives: {"code":N} or {"text":"-3.5"} (with or without the unit).
// False with the words why: no such member, not a whole number, or a text no code of the
// field shows.
bool CodeFromValue(const FieldDef& f, const QJsonValue& value, long long& code, std::string& why);

struct FieldWrite {
    QString path;
    FieldRef ref;
    long long code = 0;
};

// A JSON object body; false with the words why.
bool ParseObject(const QByteArray& body, QJsonObject& out, QString& why);

// {PATH:{"code":N}|{"text":T}, ...} as one group of writes; false with a status and the
// words why (400 malformed, 404 no such field, 422 a text no code shows).
bool ParseFieldGroup(const QJsonObject& group, std::vector<FieldWrite>& out, int& status, QString& why);

// A mode's name as text (names are space-padded printable ASCII).
QString ModeNameText(const std::uint8_t* bytes);

} // namespace kelvo::serve
