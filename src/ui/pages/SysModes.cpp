// The system page's stored modes and preset file buttons: the mode list, the name being
// stored, recall and store, export and import.
#include "ui/pages/SysDlg.h"

#include <QComboBox>
#include <QPushButton>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "model/Codecs.h"
#include "model/DeviceState.h"
#include "model/FieldRegistry.h"
#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/CEditStatic.h"
#include "ui/controls/CEnglishEdit.h"
#include "ui/controls/DialogUnits.h"
#include "ui/pages/SysDlgParts.h"

namespace kelvo {

using sysdlg::Latin1;

namespace {

// "1-" .. "16-", "F1-" .. "F5-": the mode's number as the field shows it.
QString ModeEntry(const FieldDef& currentMode, int i)
{
    return QString::fromStdString(FormatCode(currentMode, i + 1)) + QLatin1Char('-');
}

QString NameText(const std::uint8_t* name)
{
    return QString::fromStdString(FixedTextToString(name, kModeNameSize));
}

} // namespace

void CSysDlg::BuildModeList()
{
    // Stored modes and preset files.
    AddLabel(sys::ModeCaption, 275, 203);
    modeList_ = AddList(sys::ModeList, du::Rect(319, 201, 140, 12), {});
    modeList_->setMaxVisibleItems(21);
    AddLabel(sys::NameCaption, 275, 221);
    nameEdit_ = AddEdit(sys::NameEdit, du::Rect(319, 219, 140, 13), int(kModeNameSize), false, false);
    // The list's entries are numbers with the stored modes' names, not the field's codes:
    // only its caption is the field's.
    BindCaption(sys::ModeCaption, "System.CurrentMode");
    binder_->Describe("System.CurrentMode", sys::ModeCaption, {});
    BindCaption(sys::NameCaption, "ModeName");
    binder_->Register(sys::NameEdit, nameEdit_);
    binder_->Describe("ModeName", sys::NameCaption, {sys::NameEdit});
    int y = 237;
    for (int id : {sys::Recall, sys::Store, sys::Export, sys::Import, sys::ExportAll, sys::ImportAll}) {
        AddButton(id, du::Rect(279, y, 180, 14));
        y += 17;
    }
    connect(modeList_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!loading_)
            OnModeSelected(index);
    });
    connect(ControlAs<QPushButton>(sys::Recall), &QPushButton::clicked, this, [this] { OnRecallMode(); });
    connect(ControlAs<QPushButton>(sys::Store), &QPushButton::clicked, this, [this] { OnStoreMode(); });
    connect(ControlAs<QPushButton>(sys::Export), &QPushButton::clicked, this, [this] { this->host().ExportMode(); });
    connect(ControlAs<QPushButton>(sys::Import), &QPushButton::clicked, this, [this] { this->host().ImportMode(); });
    connect(ControlAs<QPushButton>(sys::ExportAll), &QPushButton::clicked, this,
            [this] { this->host().RequestBulk(code::Image, 1); });
    connect(ControlAs<QPushButton>(sys::ImportAll), &QPushButton::clicked, this, [this] { this->host().ImportAll(); });
}

void CSysDlg::RefreshModeList()
{
    DeviceState& st = state();
    const bool link = host().IsLinkOpen();
    for (int id : {sys::ModeList, sys::NameEdit, sys::Recall, sys::Store, sys::Import, sys::ExportAll, sys::ImportAll})
        SetEnabled(id, true);

    int current = 0;
    bool valid = false;
    QStringList entries;
    QString name;
    const FieldDef& modeField = binder_->Field("System.CurrentMode");
    {
        std::lock_guard lock(st.ImageLock);
        valid = st.Bank.StoredModesValid != 0;
        const bool names = link || valid;
        for (int i = 0; i < kStoredModeCount; ++i)
            entries << ModeEntry(modeField, i) + (names ? NameText(st.Bank.StoredModes[i].ModeName) : QString());
        if (names && st.System.CurrentMode == 0)
            st.System.CurrentMode = 1;
        current = st.System.CurrentMode;
        // A mode number the processor cannot have selects nothing.
        const bool inRange = current >= 1 && current <= kStoredModeCount;
        // The current mode's name is the one its settings carry: after an import, an undo
        // or a switch that is what the header shows and what storing would keep.
        name = NameText(st.Image.ModeName);
        if (!inRange)
            current = 0;
    }
    loading_ = true;
    modeList_->clear();
    modeList_->addItems(entries);
    modeList_->setCurrentIndex(current - 1);
    nameEdit_->setText(name);
    loading_ = false;
    selectedMode_ = current;

    const bool userMode = current >= 1 && current <= sys::kUserModes;
    if (link) {
        const bool allowed = state().StorePermission == 1;
        SetEnabled(sys::Store, userMode && allowed);
        SetEnabled(sys::NameEdit, userMode && allowed);
        SetEnabled(sys::Import, allowed);
        SetEnabled(sys::ImportAll, allowed);
    } else {
        SetEnabled(sys::ExportAll, valid);
        SetEnabled(sys::Recall, valid);
        SetEnabled(sys::NameEdit, false);
        SetEnabled(sys::Store, false);
        SetEnabled(sys::Import, true);
        SetEnabled(sys::ImportAll, true);
    }
}

// ---- stored modes -----------------------------------------------------------------

void CSysDlg::OnModeSelected(int index)
{
    selectedMode_ = index + 1;
    const bool storable = selectedMode_ >= 1 && selectedMode_ <= sys::kUserModes && host().IsLinkOpen() &&
                          state().StorePermission == 1;
    SetEnabled(sys::Store, storable);
    SetEnabled(sys::NameEdit, storable);
    if (selectedMode_ < 1)
        return;
    std::lock_guard lock(state().ImageLock);
    const DeviceState& st = state();
    loading_ = true;
    nameEdit_->setText(NameText(selectedMode_ == st.System.CurrentMode ? st.Image.ModeName
                                                                        : st.Bank.StoredModes[selectedMode_ - 1].ModeName));
    loading_ = false;
}

void CSysDlg::OnRecallMode()
{
    // The mode shown in the list, never a stale or empty choice: recalling 0 would make
    // the current mode 0.
    selectedMode_ = modeList_->currentIndex() + 1;
    if (selectedMode_ < 1)
        return;
    host().RequestBulk(code::Recall, static_cast<std::uint8_t>(selectedMode_));
}

void CSysDlg::OnStoreMode()
{
    selectedMode_ = modeList_->currentIndex() + 1;
    modeName_ = Latin1(nameEdit_->text());
    if (!host().IsLinkOpen() || selectedMode_ < 1 || selectedMode_ > sys::kUserModes)
        return;
    DeviceState& st = state();
    {
        std::lock_guard lock(st.ImageLock);
        // The processor unlocks storing on its own password, sent as old and new one.
        std::memcpy(st.PasswordEntry.data() + pwentry::NewSystem, st.System.SystemPassword,
                    sys::kSystemPasswordLength);
        host().RequestBulk(code::SystemPassword, 0);
        StringToFixedText(modeName_, kModeNameSize, st.Image.ModeName);
        StringToFixedText(modeName_, kModeNameSize, st.Bank.StoredModes[selectedMode_ - 1].ModeName);
        host().RequestBulk(code::Store, static_cast<std::uint8_t>(selectedMode_));
        st.System.CurrentMode = static_cast<std::uint8_t>(selectedMode_);
    }
    RefreshModeList();
}

} // namespace kelvo
