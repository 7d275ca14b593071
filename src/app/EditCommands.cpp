#include "app/EditCommands.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

namespace kelvo {

namespace {

constexpr int kNoticeMs = 4000;

const QKeySequence kUndoKey(Qt::CTRL | Qt::Key_Z);
const QKeySequence kRedoKeys[] = {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)};
const QKeySequence kSwitchKeys[] = {QKeySequence(Qt::Key_F5), QKeySequence(Qt::Key_F6)};
const QKeySequence kCopyKeys[] = {QKeySequence(Qt::SHIFT | Qt::Key_F5), QKeySequence(Qt::SHIFT | Qt::Key_F6)};

void AddKey(QWidget& window, QObject* context, const QKeySequence& key, std::function<void()> action)
{
    auto* s = new QShortcut(key, &window);
    QObject::connect(s, &QShortcut::activated, context, std::move(action));
}

} // namespace

EditCommands::EditCommands(QWidget& window, DeviceState& st, const UiState& ui, std::function<void()> reload,
                           QWidget* noticeParent, QRect noticeRect)
    : window_(window), ui_(ui), history_(std::make_unique<UndoHistory>(st, ui, std::move(reload))),
      slots_(std::make_unique<AbSlots>(st, *history_))
{
    notice_ = new QLabel(noticeParent);
    notice_->setObjectName(QStringLiteral("notice"));
    notice_->setGeometry(noticeRect);
    notice_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    notice_->setContentsMargins(0, 0, 4, 0);
    notice_->setAttribute(Qt::WA_TransparentForMouseEvents);
    notice_->raise();
    noticeTimer_ = new QTimer(this);
    noticeTimer_->setSingleShot(true);
    connect(noticeTimer_, &QTimer::timeout, notice_, &QLabel::clear);
    connect(history_.get(), &UndoHistory::notice, this, &EditCommands::ShowNotice);

    AddKey(window, this, kUndoKey, [this] { Undo(); });
    for (const QKeySequence& k : kRedoKeys)
        AddKey(window, this, k, [this] { Redo(); });
    for (int slot : {AbSlots::A, AbSlots::B}) {
        AddKey(window, this, kSwitchKeys[slot], [this, slot] { SwitchTo(slot); });
        AddKey(window, this, kCopyKeys[slot], [this, slot] { CopyTo(slot); });
    }
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

bool EditCommands::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    // A number box keeps the focus after a fader drag; its own text undo would take
    // Ctrl+Z from the window. It keeps it only while the user is typing in it.
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit || edit->isModified() || !window_.isAncestorOf(edit))
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(key->keyCombination());
    const bool ours = pressed == kUndoKey || pressed == kRedoKeys[0] || pressed == kRedoKeys[1];
    // Filtered out unaccepted: the shortcut map runs the window's shortcut.
    return ours || QObject::eventFilter(watched, event);
}

EditCommands::~EditCommands() = default;

void EditCommands::ShowNotice(const QString& text)
{
    notice_->setText(text);
    notice_->raise();
    noticeTimer_->start(kNoticeMs);
    emit changed();
}

void EditCommands::Undo()
{
    const QString text = history_->UndoText();
    if (text.isEmpty())
        return;
    history_->Undo();
    ShowNotice(text);
}

void EditCommands::Redo()
{
    const QString text = history_->RedoText();
    if (text.isEmpty())
        return;
    history_->Redo();
    ShowNotice(text);
}

void EditCommands::CopyTo(int slot)
{
    slots_->CopyTo(slot);
    ShowNotice(ui_.Text("当前设置已复制到 %1", "Settings copied to %1").arg(AbSlots::SlotName(slot)));
}

void EditCommands::SwitchTo(int slot)
{
    if (!slots_->SwitchTo(slot)) {
        ShowNotice(ui_.Text("%1 为空:请先复制到 %1", "%1 is empty: copy to %1 first").arg(AbSlots::SlotName(slot)));
        return;
    }
    ShowNotice(ui_.Text("已切换到 %1(%2 项设置不同)", "Switched to %1 (%2 settings differed)")
                   .arg(AbSlots::SlotName(slot))
                   .arg(slots_->LastSwitchFields()));
}

void EditCommands::AddMenuEntries(QMenu& menu)
{
    const QString undo = history_->UndoText();
    QAction* u = menu.addAction(undo.isEmpty() ? ui_.Text("撤销", "Undo") : undo, this, &EditCommands::Undo);
    u->setShortcut(kUndoKey);
    u->setEnabled(!undo.isEmpty());
    const QString redo = history_->RedoText();
    QAction* r = menu.addAction(redo.isEmpty() ? ui_.Text("重做", "Redo") : redo, this, &EditCommands::Redo);
    r->setShortcut(kRedoKeys[0]);
    r->setEnabled(!redo.isEmpty());
    menu.addSeparator();
    for (int slot : {AbSlots::A, AbSlots::B}) {
        const QString name = AbSlots::SlotName(slot);
        QAction* copy =
            menu.addAction(ui_.Text("复制到 %1", "Copy to %1").arg(name), this, [this, slot] { CopyTo(slot); });
        copy->setShortcut(kCopyKeys[slot]);
    }
    // The slot not shown now; both while neither is.
    for (int slot : {AbSlots::A, AbSlots::B}) {
        if (slots_->Active() == slot)
            continue;
        QAction* to = menu.addAction(ui_.Text("切换到 %1", "Switch to %1").arg(AbSlots::SlotName(slot)), this,
                                     [this, slot] { SwitchTo(slot); });
        to->setShortcut(kSwitchKeys[slot]);
        to->setEnabled(slots_->Filled(slot));
    }
    menu.addSeparator();
}

QStringList EditCommands::KeyLines(const UiState& ui)
{
    return {ui.Text("Ctrl+Z 撤销,Ctrl+Shift+Z 或 Ctrl+Y 重做", "Ctrl+Z undo, Ctrl+Shift+Z or Ctrl+Y redo"),
            ui.Text("Shift+F5 / Shift+F6 复制到 A / B,F5 / F6 切换到 A / B",
                    "Shift+F5 / Shift+F6 copy to A / B, F5 / F6 switch to A / B")};
}

} // namespace kelvo
