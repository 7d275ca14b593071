#include "serve/MqttRoom.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "model/DeviceState.h"
#include "serve/FieldValues.h"

namespace kelvo::serve {

namespace {

constexpr int kModes = 21;
constexpr int kMuteBit = 0x80;
constexpr const char* kVolumes[] = {"System.MusicVolume", "System.MicVolume", "System.EffectVolume"};

} // namespace

MqttRoom::MqttRoom(ServiceHub& hub, MqttRoomOptions options, QObject* parent)
    : QObject(parent), hub_(hub), options_(std::move(options))
{
    options_.who.via = QStringLiteral("mqtt");
    // The link calls back on its network thread: every command hops onto this object's
    // thread, where the hub lives; a hop still queued when this object goes is dropped.
    kelvo::mqtt::MqttLink::Callbacks callbacks;
    callbacks.onSet = [this](const QString& path, int code) {
        QMetaObject::invokeMethod(this, [this, path, code] { OnSet(path, code); }, Qt::QueuedConnection);
    };
    callbacks.onRecall = [this](int mode) {
        QMetaObject::invokeMethod(this, [this, mode] { OnRecall(mode); }, Qt::QueuedConnection);
    };
    callbacks.onRejected = [this](const QString& topic, const QString& why) {
        QMetaObject::invokeMethod(
            this, [this, topic, why] { ServiceHub::Log(options_.who, QStringLiteral("message on ") + topic, 400, why); },
            Qt::QueuedConnection);
    };
    callbacks.onConnection = [](bool connected) {
        std::fprintf(stderr, "kelvo-serve: MQTT broker %s\n", connected ? "connected" : "not reachable, trying again");
    };
    link_ = std::make_unique<kelvo::mqtt::MqttLink>(options_.broker, std::move(callbacks));
    connect(&hub_, &ServiceHub::fieldChanged, this, &MqttRoom::OnField);
    connect(&hub_, &ServiceHub::linkChanged, this, &MqttRoom::ScheduleState);
}

MqttRoom::~MqttRoom()
{
    // The link says "offline" and joins its thread before the hub it reads from goes.
    link_.reset();
}

bool MqttRoom::Start(QString& error)
{
    const kelvo::mqtt::RoomState state = CurrentState();
    link_->SetDiscovery(kelvo::mqtt::DiscoveryConfigs(options_.broker.room, state, kModes));
    lastState_ = kelvo::mqtt::StateJson(state);
    link_->PublishState(lastState_);
    link_->SetAvailable(true);
    return link_->Start(error);
}

kelvo::mqtt::RoomState MqttRoom::CurrentState()
{
    kelvo::mqtt::RoomState s;
    s.link = hub_.Online();
    DeviceState& st = hub_.State();
    std::lock_guard lock(st.ImageLock);
    s.mode = st.System.CurrentMode;
    s.scene = ModeNameText(st.Image.ModeName);
    for (const char* path : kVolumes) {
        FieldRef f;
        if (!LookupField(path, f))
            continue;
        int code = 0;
        ReadCode(*f.def, RecordOf(st, f.block), code);
        kelvo::mqtt::VolumeState v;
        v.path = QString::fromLatin1(path);
        v.caption = QString::fromStdString(f.def->captionEn);
        v.max = std::min(f.def->maxCode, kMuteBit - 1);
        v.code = code & (kMuteBit - 1);
        v.muted = (code & kMuteBit) != 0;
        s.volumes.push_back(v);
    }
    return s;
}

void MqttRoom::OnField(const FieldEvent& e)
{
    if (options_.fields)
        link_->PublishField(e.path, e.code, e.text);
    ScheduleState();
}

// A recall or a read-back changes hundreds of fields: the state goes out once after them.
void MqttRoom::ScheduleState()
{
    if (stateScheduled_)
        return;
    stateScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        stateScheduled_ = false;
        PublishState();
    });
}

void MqttRoom::PublishState()
{
    const QByteArray json = kelvo::mqtt::StateJson(CurrentState());
    if (json == lastState_)
        return;
    lastState_ = json;
    link_->PublishState(json);
}

void MqttRoom::OnSet(const QString& path, int code)
{
    ClientRequest r;
    FieldWrite w;
    std::string why;
    const QString suffix = QString::fromLatin1(kelvo::mqtt::kMuteSuffix);
    if (path.endsWith(suffix)) {
        // A switch sends 0/1: the volume keeps its level and gains or loses the mute bit.
        w.path = path.chopped(suffix.size());
        if (!IsHeaderVolume(w.path.toStdString()) || !FindField(w.path, w.ref, why)) {
            ServiceHub::Log(options_.who, QStringLiteral("set ") + path, 404, QStringLiteral("only a header volume has a mute"));
            return;
        }
        int now = 0;
        {
            DeviceState& st = hub_.State();
            std::lock_guard lock(st.ImageLock);
            ReadCode(*w.ref.def, RecordOf(st, w.ref.block), now);
        }
        w.code = code ? (now | kMuteBit) : (now & ~kMuteBit);
    } else {
        w.path = path;
        if (!FindField(w.path, w.ref, why)) {
            ServiceHub::Log(options_.who, QStringLiteral("set ") + path, 404, QString::fromStdString(why));
            return;
        }
        w.code = code;
    }
    r.fields.push_back(w);
    Submit(r);
}

void MqttRoom::OnRecall(int mode)
{
    ClientRequest r;
    r.kind = ClientRequest::Recall;
    r.mode = mode;
    Submit(r);
}

// MQTT has no answer to a command: the outcome is in the log, and the state shows what holds.
void MqttRoom::Submit(const ClientRequest& request)
{
    hub_.Submit(options_.who, request, [self = QPointer<MqttRoom>(this)](const Answer&) {
        if (self)
            self->ScheduleState();
    });
}

} // namespace kelvo::serve
