#include "serve/FieldValues.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/DeviceState.h"

namespace kelvo::serve {

namespace {

bool PathCharacter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('[') ||
           c == QLatin1Char(']') || c == QLatin1Char('_');
}

QString Trimmed(const std::string& text) { return QString::fromStdString(text).trimmed(); }

// "−3.5dB" -> -3.5; false when the text does not start with a number.
bool LeadingNumber(const QString& text, double& out)
{
    const QByteArray a = text.toLatin1();
    char* end = nullptr;
    out = std::strtod(a.constData(), &end);
    return end != a.constData() && std::isfinite(out);
}

} // namespace

bool FindField(const QString& path, FieldRef& out, std::string& why)
{
    if (path.isEmpty() || path.size() > kMaxPathLength || !std::all_of(path.begin(), path.end(), PathCharacter)) {
        why = "not a field path";
        return false;
    }
    if (!LookupField(path.toStdString(), out)) {
        why = "no field " + path.toStdString();
        return false;
    }
    return true;
}

std::span<const std::uint8_t> RecordOf(const DeviceState& st, Block block)
{
    if (block == Block::System)
        return {reinterpret_cast<const std::uint8_t*>(&st.System), sizeof st.System};
    return {reinterpret_cast<const std::uint8_t*>(&st.Image), sizeof st.Image};
}

std::span<std::uint8_t> EditRecordOf(DeviceState& st, Block block)
{
    if (block == Block::System)
        return {reinterpret_cast<std::uint8_t*>(&st.System), sizeof st.System};
    return {reinterpret_cast<std::uint8_t*>(&st.Image), sizeof st.Image};
}

QJsonObject DescribeField(const DeviceState& st, const FieldRef& f)
{
    const FieldDef& d = *f.def;
    QJsonObject o;
    o[QStringLiteral("path")] = QString::fromStdString(d.name);
    int code = 0;
    const bool number = d.kind == FieldKind::Number && ReadCode(d, RecordOf(st, f.block), code);
    o[QStringLiteral("code")] = number ? QJsonValue(code) : QJsonValue(QJsonValue::Null);
    o[QStringLiteral("text")] = QString::fromStdString(FormatField(d, RecordOf(st, f.block), false));
    o[QStringLiteral("unit")] = QString::fromUtf8(d.display.unit.data(), static_cast<qsizetype>(d.display.unit.size()));
    if (d.kind == FieldKind::Number) {
        o[QStringLiteral("min")] = d.minCode;
        o[QStringLiteral("max")] = d.maxCode;
        o[QStringLiteral("step")] = d.step;
    } else {
        o[QStringLiteral("min")] = QJsonValue::Null;
        o[QStringLiteral("max")] = QJsonValue::Null;
        o[QStringLiteral("step")] = QJsonValue::Null;
    }
    o[QStringLiteral("caption")] =
        QJsonObject{{QStringLiteral("en"), QString::fromStdString(d.captionEn)}, {QStringLiteral("zh"), QString::fromStdString(d.captionZh)}};
    return o;
}

bool CodeFromValue(const FieldDef& f, const QJsonValue& value, long long& code, std::string& why)
{
    if (!value.isObject()) {
        why = "a value is {\"code\":N} or {\"text\":\"...\"}";
        return false;
    }
    const QJsonObject o = value.toObject();
    if (o.contains(QStringLiteral("code"))) {
        const QJsonValue c = o.value(QStringLiteral("code"));
        const double d = c.toDouble(std::nan(""));
        if (!c.isDouble() || d != std::floor(d) || std::fabs(d) > 1e9) {
            why = "code must be a whole number";
            return false;
        }
        code = static_cast<long long>(d);
        return true;
    }
    if (!o.value(QStringLiteral("text")).isString()) {
        why = "a value is {\"code\":N} or {\"text\":\"...\"}";
        return false;
    }
    if (f.kind != FieldKind::Number) {
        why = f.name + " holds no code";
        return false;
    }
    const QString text = o.value(QStringLiteral("text")).toString().trimmed();
    const QString unit = QString::fromUtf8(f.display.unit.data(), static_cast<qsizetype>(f.display.unit.size()));
    double wanted = 0;
    const bool numeric = LeadingNumber(text, wanted);
    const int step = f.step > 0 ? f.step : 1;
    // The text of a code exactly first; then the number it shows, so "-3.5" finds "-3.5dB".
    for (int c = f.minCode; c <= f.maxCode; c += step) {
        const QString shown = Trimmed(FormatCode(f, c));
        if (shown.compare(text, Qt::CaseInsensitive) == 0 ||
            (!unit.isEmpty() && shown.endsWith(unit) && shown.chopped(unit.size()).trimmed() == text)) {
            code = c;
            return true;
        }
    }
    if (numeric)
        for (int c = f.minCode; c <= f.maxCode; c += step) {
            double shown = 0;
            if (LeadingNumber(Trimmed(FormatCode(f, c)), shown) && std::fabs(shown - wanted) < 1e-6) {
                code = c;
                return true;
            }
        }
    why = "no code of " + f.name + " shows as '" + text.toStdString() + "'";
    return false;
}

bool ParseObject(const QByteArray& body, QJsonObject& out, QString& why)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        why = QStringLiteral("the body is not a JSON object");
        return false;
    }
    out = doc.object();
    return true;
}

bool ParseFieldGroup(const QJsonObject& group, std::vector<FieldWrite>& out, int& status, QString& why)
{
    if (group.isEmpty()) {
        status = 400;
        why = QStringLiteral("no fields");
        return false;
    }
    for (auto it = group.begin(); it != group.end(); ++it) {
        FieldWrite w;
        w.path = it.key();
        std::string words;
        if (!FindField(w.path, w.ref, words)) {
            status = 404;
            why = QString::fromStdString(words);
            return false;
        }
        if (!CodeFromValue(*w.ref.def, it.value(), w.code, words)) {
            status = it.value().isObject() && it.value().toObject().contains(QStringLiteral("text")) ? 422 : 400;
            why = QString::fromStdString(words);
            return false;
        }
        out.push_back(w);
    }
    return true;
}

QString ModeNameText(const std::uint8_t* bytes)
{
    QString s;
    for (std::size_t i = 0; i < kModeNameSize && bytes[i] >= 0x20 && bytes[i] < 0x7F; ++i)
        s += QChar(bytes[i]);
    return s.trimmed();
}

} // namespace kelvo::serve
