#pragma once
// Undo and redo of the user's edits, one step per gesture (a drag, a typed value, a list
// choice, a click). A step keeps the byte runs it changed in ParamImage and SystemBlock
// with their old and new bytes; undo writes the old bytes back and the sync engine sends
// them like any edit; a step frames cannot carry goes back as the whole image. A recall
// is a step too; read-back and bank import clear the history.
#include <QObject>
#include <QString>
#include <QUndoStack>

#include <cstdint>
#include <functional>
#include <vector>

#include "app/StepNames.h"
#include "model/ChangeTable.h"
#include "model/EditRecorder.h"
#include "model/Records.h"
#include "ui/pages/UiState.h"

namespace kelvo {

struct DeviceState;

// Both edit copies, as a step compares them.
struct Settings {
    ParamImage image{};
    SystemBlock system{};
};

// A run of changed bytes of one area.
struct ByteRange {
    Area area = Area::Image;
    std::uint16_t offset = 0;
    std::vector<std::uint8_t> before;
    std::vector<std::uint8_t> after;
};

Settings TakeSettings(const DeviceState& st);
// The runs where b differs from a. The password fields never count: they stay out of
// every step.
std::vector<ByteRange> DiffSettings(const Settings& a, const Settings& b);
// first then second as one change: the oldest bytes before, the newest after; bytes that
// end where they began drop out.
std::vector<ByteRange> MergeRanges(const std::vector<ByteRange>& first, const std::vector<ByteRange>& second);
std::vector<ChangedField> Fields(const std::vector<ByteRange>& ranges);

// True when change frames cannot put the ranges on the processor in about a second: a
// byte no change frame carries while output group `group` is active (the other groups,
// the mode name), or more frames than go in a second. Such a change travels as the whole
// image instead.
bool NeedsWholeImage(const std::vector<ByteRange>& ranges, int group);

class UndoHistory : public QObject, public EditRecorder {
    Q_OBJECT
public:
    // reload: brings the shown page and the header in step with the images.
    UndoHistory(DeviceState& st, const UiState& ui, std::function<void()> reload, QObject* parent = nullptr);
    ~UndoHistory() override;

    QUndoStack& Stack() { return stack_; }
    const UiState& Ui() const { return ui_; }

    void BeginEdit(const void* source, const char* zh, const char* en) override;
    void EndEdit() override;

    // One step, named by the caller, for whatever `operation` changes in the images
    // (for features that change many fields at once). The pages are reloaded after it.
    void Record(const char* zh, const char* en, const std::function<void()>& operation);

    void Undo();
    void Redo();
    // "Undo Music L band 3 gain"; empty when there is nothing to undo.
    QString UndoText() const;
    QString RedoText() const;
    StepName StepNameAt(int index) const;

    // How a step that needs the whole image reaches the processor (see NeedsWholeImage):
    // called after its bytes are written, with the mode the processor must be in first
    // when the step moved the current mode (a recall), else 0. Without one the sync
    // engine sends what it can.
    using WholeImageSender = std::function<void(int recallFirst)>;
    void SetWholeImageSender(WholeImageSender send) { sendWhole_ = std::move(send); }
    // One step for a whole-image load that already happened (a recall): everything that
    // differs from `before`. Its undo and redo always travel as the whole image.
    void PushLoad(const Settings& before, const char* zh, const char* en);

    // The images were replaced wholesale: the steps no longer apply. Says so when there
    // were any (what: "read back", in both languages).
    void Clear(const char* zh, const char* en);

    // Writes the old (or new) bytes of the runs into the images, then reloads the pages.
    // Only bytes that still hold the other side's value are written.
    void WriteBytes(const std::vector<ByteRange>& ranges, bool after, bool whole = false);
    void ReloadPages() { reload_(); }

signals:
    // A short text for the status line.
    void notice(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DeviceState& st_;
    const UiState& ui_;
    std::function<void()> reload_;
    WholeImageSender sendWhole_;
    QUndoStack stack_;

    int depth_ = 0;
    bool replaying_ = false;
    Settings before_{};
    const void* source_ = nullptr;
    StepName given_;
    // Counts the presses and key strokes that start a gesture; moves of one control
    // within the same gesture merge into one step.
    quint64 gesture_ = 0;
    qint64 lastWheelMs_ = -1;
};

} // namespace kelvo
