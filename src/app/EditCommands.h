#pragma once
// The window's edit commands: undo and redo, the A/B slots, their keys, their entries in
// the context menu and a short notice line at the right of the tab row.
#include <QObject>
#include <QRect>
#include <QStringList>

#include <functional>
#include <memory>

#include "app/AbSlots.h"
#include "app/UndoHistory.h"
#include "ui/pages/UiState.h"

class QLabel;
class QMenu;
class QTimer;
class QWidget;

namespace kelvo {

struct DeviceState;

class EditCommands : public QObject {
    Q_OBJECT
public:
    // Keys work anywhere in window; the notice line is a child of noticeParent at
    // noticeRect (pixels).
    EditCommands(QWidget& window, DeviceState& st, const UiState& ui, std::function<void()> reload,
                 QWidget* noticeParent, QRect noticeRect);
    ~EditCommands() override;

    UndoHistory& History() { return *history_; }
    AbSlots& Slots() { return *slots_; }
    QLabel& Notice() { return *notice_; }

    void Undo();
    void Redo();
    void CopyTo(int slot);
    void SwitchTo(int slot);

    // Undo, Redo and the A/B entries, then a separator.
    void AddMenuEntries(QMenu& menu);
    // The keys, for the About box.
    static QStringList KeyLines(const UiState& ui);

    void ShowNotice(const QString& text);

signals:
    // A step was undone or redone, or an A/B slot was filled or switched to.
    void changed();

protected:
    // The undo keys belong to the window unless a box is being typed in.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    const UiState& ui_;
    std::unique_ptr<UndoHistory> history_;
    std::unique_ptr<AbSlots> slots_;
    QLabel* notice_ = nullptr;
    QTimer* noticeTimer_ = nullptr;
};

} // namespace kelvo
