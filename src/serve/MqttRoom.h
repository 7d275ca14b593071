#pragma once
// The room on the MQTT broker, on the service's side: what the link publishes comes from
// the hub's events, and what arrives on the room's command topics is handed to the hub's
// one request path as a client of its own ("mqtt"), with the role the service gave it.
#include <QObject>
#include <QString>

#include <memory>

#include "serve/MqttLink.h"
#include "serve/ServiceHub.h"

namespace kelvo::serve {

struct MqttRoomOptions {
    kelvo::mqtt::BrokerSettings broker;
    Principal who;          // the MQTT client's user and role; via "mqtt"
    bool fields = false;    // publish field/<path> for every change
};

class MqttRoom : public QObject {
    Q_OBJECT
public:
    MqttRoom(ServiceHub& hub, MqttRoomOptions options, QObject* parent = nullptr);
    ~MqttRoom() override;

    // Starts the link; false only for settings the client library refuses.
    bool Start(QString& error);

    // The state topic's content as the hub's images hold it now.
    kelvo::mqtt::RoomState CurrentState();
    const Principal& Who() const { return options_.who; }

private:
    void OnSet(const QString& path, int code);
    void OnRecall(int mode);
    void OnField(const FieldEvent& e);
    void ScheduleState();
    void PublishState();
    void Submit(const ClientRequest& request);

    ServiceHub& hub_;
    MqttRoomOptions options_;
    std::unique_ptr<kelvo::mqtt::MqttLink> link_;
    QByteArray lastState_;
    bool stateScheduled_ = false;
};

} // namespace kelvo::serve
