#include "serve/MqttTopics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace kelvo::mqtt {

namespace {

constexpr int kMaxDigits = 5; // 0..65535 fits; anything longer is no code
constexpr int kMaxPathLength = 128;

bool DecimalText(const QByteArray& payload, int max, int& value)
{
    if (payload.isEmpty() || payload.size() > kMaxDigits)
        return false;
    int v = 0;
    for (char c : payload) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v > max)
        return false;
    value = v;
    return true;
}

// Object ids in discovery topics and unique ids: the field path without its dots and brackets.
QString ObjectId(const QString& path)
{
    QString id = path;
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_-]"));
    return id.replace(other, QStringLiteral("_"));
}

QJsonObject Device(const QString& room)
{
    return QJsonObject{{QStringLiteral("identifiers"), QJsonArray{QStringLiteral("kelvo_") + room}},
                       {QStringLiteral("name"), QStringLiteral("Kelvo ") + room},
                       {QStringLiteral("model"), QStringLiteral("Karaoke processor")},
                       {QStringLiteral("manufacturer"), QStringLiteral("Kelvo")}};
}

DiscoveryConfig Config(const QString& room, const char* component, const QString& object, QJsonObject body)
{
    body.insert(QStringLiteral("unique_id"), QStringLiteral("kelvo_%1_%2").arg(room, object));
    body.insert(QStringLiteral("object_id"), QStringLiteral("kelvo_%1_%2").arg(room, object));
    body.insert(QStringLiteral("availability_topic"), AvailabilityTopic(room));
    body.insert(QStringLiteral("payload_available"), QLatin1String(kOnline));
    body.insert(QStringLiteral("payload_not_available"), QLatin1String(kOffline));
    body.insert(QStringLiteral("device"), Device(room));
    return {QStringLiteral("homeassistant/%1/kelvo_%2/%3/config").arg(QLatin1String(component), room, object),
            QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

} // namespace

bool ValidRoomName(const QString& room, QString& why)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_][A-Za-z0-9._-]{0,63}")));
    if (re.match(room).hasMatch())
        return true;
    why = QStringLiteral("a room name on the broker is 1..64 letters, digits, '.', '_' or '-', not starting with '.' or '-'");
    return false;
}

QString RoomBase(const QString& room) { return QStringLiteral("kelvo/") + room + QLatin1Char('/'); }
QString AvailabilityTopic(const QString& room) { return RoomBase(room) + QStringLiteral("availability"); }
QString StateTopic(const QString& room) { return RoomBase(room) + QStringLiteral("state"); }
QString FieldTopic(const QString& room, const QString& path) { return RoomBase(room) + QStringLiteral("field/") + path; }
QString SetFilter(const QString& room) { return RoomBase(room) + QStringLiteral("set/+"); }
QString RecallTopic(const QString& room) { return RoomBase(room) + QStringLiteral("recall"); }

QByteArray StateJson(const RoomState& state)
{
    QJsonObject volumes;
    for (const VolumeState& v : state.volumes)
        volumes.insert(v.path, QJsonObject{{QStringLiteral("code"), v.code}, {QStringLiteral("muted"), v.muted}});
    const QJsonObject o{{QStringLiteral("link"), state.link},
                        {QStringLiteral("mode"), state.mode},
                        {QStringLiteral("scene"), state.scene},
                        {QStringLiteral("volumes"), volumes}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray FieldJson(int code, const QString& text)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("text"), text}})
        .toJson(QJsonDocument::Compact);
}

std::vector<DiscoveryConfig> DiscoveryConfigs(const QString& room, const RoomState& state, int modes)
{
    std::vector<DiscoveryConfig> out;
    const QString stateTopic = StateTopic(room);
    for (const VolumeState& v : state.volumes) {
        const QString id = ObjectId(v.path);
        out.push_back(Config(room, "number", id,
                             {{QStringLiteral("name"), v.caption},
                              {QStringLiteral("command_topic"), RoomBase(room) + QStringLiteral("set/") + v.path},
                              {QStringLiteral("state_topic"), stateTopic},
                              {QStringLiteral("value_template"),
                               QStringLiteral("{{ value_json.volumes['%1'].code }}").arg(v.path)},
                              {QStringLiteral("min"), 0},
                              {QStringLiteral("max"), v.max},
                              {QStringLiteral("step"), 1},
                              {QStringLiteral("mode"), QStringLiteral("slider")}}));
        out.push_back(Config(room, "switch", id + QStringLiteral("_mute"),
                             {{QStringLiteral("name"), v.caption + QStringLiteral(" mute")},
                              {QStringLiteral("command_topic"),
                               RoomBase(room) + QStringLiteral("set/") + v.path + QLatin1String(kMuteSuffix)},
                              {QStringLiteral("state_topic"), stateTopic},
                              {QStringLiteral("value_template"),
                               QStringLiteral("{{ '1' if value_json.volumes['%1'].muted else '0' }}").arg(v.path)},
                              {QStringLiteral("payload_on"), QStringLiteral("1")},
                              {QStringLiteral("payload_off"), QStringLiteral("0")},
                              {QStringLiteral("state_on"), QStringLiteral("1")},
                              {QStringLiteral("state_off"), QStringLiteral("0")}}));
    }
    QJsonArray options;
    for (int m = 1; m <= modes; ++m)
        options.append(QString::number(m));
    out.push_back(Config(room, "select", QStringLiteral("mode"),
                         {{QStringLiteral("name"), QStringLiteral("Mode")},
                          {QStringLiteral("command_topic"), RecallTopic(room)},
                          {QStringLiteral("state_topic"), stateTopic},
                          {QStringLiteral("value_template"), QStringLiteral("{{ value_json.mode }}")},
                          {QStringLiteral("options"), options}}));
    out.push_back(Config(room, "binary_sensor", QStringLiteral("link"),
                         {{QStringLiteral("name"), QStringLiteral("Processor link")},
                          {QStringLiteral("device_class"), QStringLiteral("connectivity")},
                          {QStringLiteral("state_topic"), stateTopic},
                          {QStringLiteral("value_template"), QStringLiteral("{{ 'ON' if value_json.link else 'OFF' }}")}}));
    return out;
}

bool ParseCommand(const QString& room, const QString& topic, const QByteArray& payload, Command& out, QString& why)
{
    const QString base = RoomBase(room);
    if (!topic.startsWith(base)) {
        why = QStringLiteral("not a topic of room '%1'").arg(room);
        return false;
    }
    const QString rest = topic.mid(base.size());
    if (rest == QLatin1String("recall")) {
        int mode = 0;
        if (!DecimalText(payload, 21, mode) || mode < 1) {
            why = QStringLiteral("recall takes a mode number 1..21 as decimal text");
            return false;
        }
        out = {Command::Kind::Recall, QString(), mode};
        return true;
    }
    if (!rest.startsWith(QLatin1String("set/"))) {
        why = QStringLiteral("'%1' is no command topic").arg(topic);
        return false;
    }
    const QString path = rest.mid(4);
    static const QRegularExpression pathChars(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z][A-Za-z0-9_.\\[\\]]*")));
    if (path.size() > kMaxPathLength || !pathChars.match(path).hasMatch()) {
        why = QStringLiteral("'%1' is no field path").arg(path.left(kMaxPathLength));
        return false;
    }
    int code = 0;
    if (!DecimalText(payload, 65535, code)) {
        why = QStringLiteral("set takes the code as decimal text");
        return false;
    }
    if (path.endsWith(QLatin1String(kMuteSuffix)) && code > 1) {
        why = QStringLiteral("a mute takes 0 or 1");
        return false;
    }
    out = {Command::Kind::Set, path, code};
    return true;
}

} // namespace kelvo::mqtt
