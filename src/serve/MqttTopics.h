#pragma once
// What a room says on an MQTT broker and what it takes from it, free of any client
// library: topic names under kelvo/<room>/, the retained state as JSON, the Home
// Assistant discovery configs, and the strict parsing of set/<path> and recall payloads.
#include <QByteArray>
#include <QString>

#include <vector>

namespace kelvo::mqtt {

// A room's name as a topic level: 1..64 letters, digits, '_', '-' or '.', so that no
// wildcard ('+', '#'), separator ('/') or control character can reach a topic.
bool ValidRoomName(const QString& room, QString& why);

QString RoomBase(const QString& room);          // "kelvo/<room>/"
QString AvailabilityTopic(const QString& room); // retained "online" / "offline" (the last will)
QString StateTopic(const QString& room);        // retained state JSON
QString FieldTopic(const QString& room, const QString& path); // "kelvo/<room>/field/<path>"
QString SetFilter(const QString& room);         // "kelvo/<room>/set/+"
QString RecallTopic(const QString& room);       // "kelvo/<room>/recall"

inline constexpr const char* kOnline = "online";
inline constexpr const char* kOffline = "offline";

// A header volume: its field path, the code range, and whether it carries a mute bit.
struct VolumeState {
    QString path;     // "System.MusicVolume"
    QString caption;  // "Music volume"
    int max = 0;      // the largest volume code
    int code = 0;     // the volume without the mute bit
    bool muted = false;
};

// What the retained state topic holds.
struct RoomState {
    bool link = false;  // the processor answers
    int mode = 0;       // the current mode, 1..21; 0 when not known
    QString scene;      // the current mode's name
    std::vector<VolumeState> volumes;
};
// {"link":true,"mode":3,"scene":"Party","volumes":{"System.MusicVolume":{"code":40,"muted":false}, ...}}
QByteArray StateJson(const RoomState& state);

// The field topic's payload: {"code":40,"text":"40"}.
QByteArray FieldJson(int code, const QString& text);

struct DiscoveryConfig {
    QString topic;      // homeassistant/<component>/kelvo_<room>/<object>/config
    QByteArray payload; // the JSON config
};
// The retained configs that make the room appear in Home Assistant: a number entity a
// volume, a switch a mute, a select for the mode, a connectivity sensor for the link.
// modes: how many modes the select offers (1..modes).
std::vector<DiscoveryConfig> DiscoveryConfigs(const QString& room, const RoomState& state, int modes);

// A mute is set through the volume's path with this suffix ("System.MusicVolume.Mute",
// payload 0 or 1): Home Assistant's switch sends fixed payloads, not the volume with its bit.
inline constexpr const char* kMuteSuffix = ".Mute";

// A command that came in on the room's topics.
struct Command {
    enum class Kind { Set, Recall } kind = Kind::Set;
    QString path; // Set: the field path, as the topic named it
    int code = 0; // Set: the code; Recall: the mode number
};
// Parses a message on one of the room's command topics. Payloads are decimal text only
// (no sign, no space, at most 5 digits); the path is a field path's characters. False with
// the reason for anything else, a topic of another room included.
bool ParseCommand(const QString& room, const QString& topic, const QByteArray& payload, Command& out, QString& why);

} // namespace kelvo::mqtt
