#pragma once
// The service's core: one processor's images, its link and the two seams every front end
// uses. Publish() is where every change the image takes (from any source) and every
// change of the link goes out to the listeners; Submit() is where a client's request is
// checked against its role, carried out through the sync engine like a page edit, and
// answered once the processor has acknowledged it (or has not).
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "link/LinkController.h"
#include "model/DeviceState.h"
#include "serve/FieldValues.h"
#include "serve/Policy.h"

namespace kelvo::serve {

// Who asks: the user, the role, and the front end ("api" or "control") as events name it.
struct Principal {
    QString user;
    Role role = Role::None;
    QString via;
};

struct FieldEvent {
    QString path;
    int code = 0;
    QString text;
    QString by; // "api", "control", "console" or "readback"
};

struct LinkEvent {
    QString state;   // "online", "offline", "reconnecting"
    QString outcome; // what became of the link ("answered", "silent", "absent", ...)
    QString port;
};

struct ClientRequest {
    enum Kind { SetFields, Recall, Store } kind = SetFields;
    std::vector<FieldWrite> fields; // SetFields: one group, all or nothing
    int mode = 0;                   // Recall, Store
};

struct Answer {
    int status = 200;
    QString message;                 // the words, for errors and the log
    std::vector<FieldEvent> fields;  // SetFields: the fields as they now stand
};

struct HubOptions {
    kelvo::LinkOptions link;
    AccessPolicy policy;
    // How long an acknowledgement may take before the answer is 504.
    int ackTimeoutMs = 8000;
    int bulkTimeoutMs = 20000;
};

class ServiceHub : public QObject, public kelvo::LinkUi {
    Q_OBJECT
public:
    explicit ServiceHub(HubOptions options, QObject* parent = nullptr);
    ~ServiceHub() override;

    // Starts the search; the link comes and goes by itself from then on.
    void Start();
    // Frames and bytes of the link (before Start).
    void SetFrameTap(kelvo::FrameTap tap) { link_->SetFrameTap(std::move(tap)); }

    // The one path of a client request: checks, carries out, answers through done (on
    // this object's thread, exactly once).
    void Submit(const Principal& who, const ClientRequest& request, std::function<void(const Answer&)> done);

    // A check every field write passes after the role's, under the image lock (it must not
    // take it): the schedule's caps. Empty: none.
    using WriteGuard = std::function<Verdict(const FieldRef& f, long long code)>;
    void SetWriteGuard(WriteGuard guard) { guard_ = std::move(guard); }

    // The one place events leave the service.
    void Publish(const FieldEvent& event);
    void Publish(const LinkEvent& event);

    // What GET /state shows; the link as it stands.
    bool Online() const { return online_; }
    LinkEvent LinkState() const;
    kelvo::DeviceState& State() { return *st_; }
    const AccessPolicy& Policy() const { return options_.policy; }
    // The meter bytes (24), under the lock.
    std::array<std::uint8_t, 24> Meters() const;

    // One line on stderr per client action; never a PIN.
    static void Log(const Principal& who, const QString& what, int status, const QString& words);

signals:
    void fieldChanged(const kelvo::serve::FieldEvent& event);
    void linkChanged(const kelvo::serve::LinkEvent& event);

private:
    struct Pending {
        std::vector<FieldRef> fields; // SetFields: waits until none of them differs from its shadow
        bool bulk = false;            // Recall/Store: waits until the queue has gone out
        bool targetSet = false;
        std::uint64_t target = 0;     // AcceptedReplies that answer the frame
        std::chrono::steady_clock::time_point deadline;
        Principal who;
        QString what;
        std::function<void(const Answer&)> done;
    };

    // LinkUi
    void ShowUnableToOpen() override;
    void ShowLinkLost(const kelvo::LinkId& link, kelvo::LinkFault why, bool watching) override;
    void LinkAnswered(const kelvo::LinkId& link) override;
    void LinkClosed() override;

    void OnMessage(const Message& m);
    void SetFields(const Principal& who, const ClientRequest& request, std::function<void(const Answer&)> done);
    void Bulk(const Principal& who, const ClientRequest& request, std::function<void(const Answer&)> done);
    // Looks for image changes no client made and for answered requests.
    void Tick();
    void ScanImage(const QString& by);
    void FailPending(int status, const QString& words);
    void Finish(Pending& p, const Answer& a);
    void GoOffline(const QString& outcome);

    HubOptions options_;
    std::unique_ptr<kelvo::DeviceState> st_;
    QObject sinkContext_;
    std::unique_ptr<kelvo::QueuedSink> sink_;
    std::unique_ptr<kelvo::LinkController> link_;
    QTimer tick_;
    bool online_ = false;
    bool answered_ = false;
    QString outcome_ = QStringLiteral("searching");
    QString port_;
    // The images as last published: a difference is a change no event has told yet.
    kelvo::ParamImage seenImage_{};
    kelvo::SystemBlock seenSystem_{};
    std::vector<Pending> pending_;
    WriteGuard guard_;
};

} // namespace kelvo::serve
