#pragma once
// One connection of a device command: the link options, the search and read-back through
// LinkController, the event loop that waits for the processor, the progress bar, the frame
// log, and one line on stderr when something fails.
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Cli.h"
#include "cli/DeviceFrameLog.h"
#include "cli/DeviceProgress.h"
#include "link/LinkController.h"

namespace kelvo {
struct DeviceState;
}

namespace kelvoctl {

struct LinkArgs {
    QString port;    // --port: a serial port name or path
    QString usb;     // --usb: a bridge device path
    QString logPath; // --log-frames
    int timeoutSeconds = 120;
    bool outcomeLine = false; // --outcome-line: fleet wants the outcome on stderr
};

// The last stderr line of a failed device command run with --outcome-line:
// "kelvoctl: outcome: WORD (connection|device)"; "connection" marks an outcome worth a retry.
QString OutcomeLineOf(kelvo::LinkOutcome outcome);
bool RetryableOutcome(kelvo::LinkOutcome outcome);

// The options every device command takes.
void AddLinkOptions(QCommandLineParser& parser);
// Reads them back after parsing; false (with the status after the message) when they
// contradict each other or a value is bad.
bool ReadLinkOptions(const QCommandLineParser& parser, const Command& command, LinkArgs& out, int& status);

class DeviceSession : public kelvo::LinkUi {
public:
    DeviceSession(const Command& command, LinkArgs args);
    ~DeviceSession() override;
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    // Opens the frame log, finds and opens the processor and reads everything back.
    // ExitOk, or the status after one line on stderr.
    int Connect();
    // Serves the link until done() holds. ExitOk, or ExitLink after one line that says
    // what failed (the link, or the time limit while waiting for `what`).
    int RunUntil(const std::function<bool()>& done, const QString& what);
    // Serves the link until everything queued or changed has been sent and answered.
    int Settle(const QString& what);
    // Labels the next progress run; a run still shown ends.
    void SetStep(const std::string& what)
    {
        progress_.Finish();
        step_ = what;
    }
    // One line naming what failed; ExitLink.
    int DeviceFailure(const QString& message);
    // Closes the link and the log (also done on destruction). Returns status, or ExitFile
    // when status was ExitOk and the frame log could not be written.
    int Close(int status = ExitOk);

    kelvo::DeviceState& State() { return *st_; }
    kelvo::LinkController& Link() { return *link_; }
    int ImageReads() const { return imageReads_; }
    int StoredModeReads() const { return storedModeReads_; }

    // LinkUi
    void ShowProgress(int n) override;
    void ShowWaiting() override;
    void CloseWaiting() override;
    void ShowUnableToOpen() override;
    void ShowSearchFailed(const std::vector<kelvo::CandidateReport>& reports) override;

private:
    void OnMessage(const kelvo::Message& m);
    void OnBox(const std::string& text);
    QString Where() const;
    QString LinkFailureText(int kind, bool firstFrame) const;
    QString OpenFailureText() const;
    void FailWith(const QString& message);

    const Command& command_;
    LinkArgs args_;
    std::unique_ptr<kelvo::DeviceState> st_;
    LineWatch watch_;
    ProgressBar progress_;
    std::string step_ = "reading back";
    QObject context_;
    std::unique_ptr<kelvo::QueuedSink> sink_;
    // What the search was given, for the failure message.
    std::unique_ptr<kelvo::LinkController> link_;

    bool connected_ = false;
    bool failed_ = false;
    bool reported_ = false;
    QString failure_;
    kelvo::LinkOutcome outcome_ = kelvo::LinkOutcome::Untried;
    QString lastLinkFailure_;
    int imageReads_ = 0;
    int storedModeReads_ = 0;
    bool closed_ = false;
};

} // namespace kelvoctl
