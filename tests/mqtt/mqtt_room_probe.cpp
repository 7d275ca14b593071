// A room's MQTT link in a process of its own, so a test can kill it without a goodbye:
// mqtt_room_probe PORT ROOM. Prints "connected" once the broker took it, then the
// commands it receives, one a line.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "serve/MqttLink.h"

using namespace kelvo::mqtt;

int main(int argc, char** argv)
{
    if (argc != 3)
        return 1;
    BrokerSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = std::atoi(argv[1]);
    s.room = QString::fromUtf8(argv[2]);
    MqttLink::Callbacks cb;
    cb.onConnection = [](bool up) {
        std::printf("%s\n", up ? "connected" : "disconnected");
        std::fflush(stdout);
    };
    cb.onSet = [](const QString& path, int code) {
        std::printf("set %s %d\n", path.toUtf8().constData(), code);
        std::fflush(stdout);
    };
    MqttLink link(s, cb);
    RoomState state;
    state.link = true;
    state.mode = 1;
    state.volumes = {{QStringLiteral("System.MusicVolume"), QStringLiteral("Music volume"), 84, 40, false}};
    link.SetAvailable(true);
    link.SetDiscovery(DiscoveryConfigs(s.room, state, 21));
    link.PublishState(StateJson(state));
    QString error;
    if (!link.Start(error)) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return 1;
    }
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}
