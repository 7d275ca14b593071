// The system page's two password locks and the store permission: each step of a change
// opens only while every step before it holds.
#include "ui/pages/SysDlg.h"

#include <QLabel>

#include <QComboBox>
#include <QPushButton>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "model/Codecs.h"
#include "model/DeviceState.h"
#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/CEditStatic.h"
#include "ui/controls/CEnglishEdit.h"
#include "ui/controls/DialogUnits.h"
#include "ui/pages/SysDlgParts.h"

namespace kelvo {

using sysdlg::Latin1;

namespace {

std::string PasswordString(const std::uint8_t* bytes, std::size_t n)
{
    const std::size_t len = static_cast<std::size_t>(std::find(bytes, bytes + n, 0) - bytes);
    return std::string(reinterpret_cast<const char*>(bytes), len);
}

} // namespace

void CSysDlg::BuildPasswords()
{
    // Store permission.
    AddLabel(sys::VerifyCaption, 480, 20);
    AddEdit(sys::VerifyEdit, du::Rect(577, 17, 24, 14), sys::kSystemPasswordLength, true, false);
    AddButton(sys::VerifyButton, du::Rect(608, 18, 26, 13));
    AddLabel(sys::PermissionText, 639, 19);

    // Password changes: system on the left, panel on the right.
    AddLabel(sys::SystemCaption, 480, 57);
    AddLabel(sys::SystemOldCaption, 480, 77);
    AddEdit(sys::SystemOld, du::Rect(524, 74, 60, 13), sys::kSystemPasswordLength, true, true);
    AddLabel(sys::SystemNewCaption, 480, 94);
    AddEdit(sys::SystemNew, du::Rect(524, 91, 60, 13), sys::kSystemPasswordLength, true, true);
    AddLabel(sys::SystemConfirmCaption, 480, 113);
    AddEdit(sys::SystemConfirm, du::Rect(524, 110, 60, 13), sys::kSystemPasswordLength, true, false);
    AddButton(sys::SystemModify, du::Rect(524, 129, 50, 14));
    AddLabel(sys::PanelCaption, 608, 57);
    AddLabel(sys::PanelOldCaption, 607, 77);
    AddEdit(sys::PanelOld, du::Rect(651, 74, 55, 13), sys::kPanelPasswordLength, true, false);
    AddLabel(sys::PanelNewCaption, 607, 94);
    AddEdit(sys::PanelNew, du::Rect(651, 91, 55, 13), sys::kPanelPasswordLength, true, true);
    AddLabel(sys::PanelConfirmCaption, 607, 113);
    AddEdit(sys::PanelConfirm, du::Rect(651, 110, 55, 13), sys::kPanelPasswordLength, true, false);
    AddButton(sys::PanelModify, du::Rect(652, 129, 50, 14));
    connect(ControlAs<QPushButton>(sys::VerifyButton), &QPushButton::clicked, this, [this] { OnVerify(); });
    connect(ControlAs<QPushButton>(sys::SystemModify), &QPushButton::clicked, this, [this] { OnModify(Lock::System); });
    connect(ControlAs<QPushButton>(sys::PanelModify), &QPushButton::clicked, this, [this] { OnModify(Lock::Panel); });
}

void CSysDlg::SetPermissionText(bool link)
{
    // Offline nothing may be stored, whatever the processor allowed last time.
    const bool allowed = link && state().StorePermission == 1;
    auto* label = ControlAs<QLabel>(sys::PermissionText);
    label->setText(allowed ? ui().Text("有保存权限", "Store Allow") : ui().Text("无保存权限", "No Store Allow"));
    FitCaption(sys::PermissionText);
}

void CSysDlg::RefreshPermission()
{
    const bool link = host().IsLinkOpen();
    const bool allowed = state().StorePermission == 1;
    int current = 0;
    {
        std::lock_guard lock(state().ImageLock);
        current = state().System.CurrentMode;
    }
    SetPermissionText(link);
    if (!link) {
        SetEnabled(sys::VerifyEdit, false);
        SetEnabled(sys::VerifyButton, false);
    } else if (allowed) {
        const bool userMode = current >= 1 && current <= sys::kUserModes;
        SetEnabled(sys::Store, userMode);
        SetEnabled(sys::NameEdit, userMode);
        SetEnabled(sys::Import, true);
        SetEnabled(sys::ImportAll, true);
        SetEnabled(sys::VerifyEdit, false);
        SetEnabled(sys::VerifyButton, false);
    } else {
        SetEnabled(sys::VerifyButton, false);
        for (int id : {sys::NameEdit, sys::Store, sys::Import, sys::ImportAll})
            SetEnabled(id, false);
        SetEnabled(sys::VerifyEdit, true);
    }
}

// ---- password locks ---------------------------------------------------------------

void CSysDlg::RebuildStoredPasswords()
{
    std::lock_guard lock(state().ImageLock);
    const SystemBlock& s = state().System;
    storedPanelPassword_ = PasswordString(s.PanelPassword, sizeof s.PanelPassword);
    storedSystemPassword_ = PasswordString(s.SystemPassword, sizeof s.SystemPassword);
}

void CSysDlg::ResetPasswordEdits(Lock lock)
{
    const bool system = lock == Lock::System;
    loading_ = true;
    for (int id : system ? std::array{sys::SystemOld, sys::SystemNew, sys::SystemConfirm}
                         : std::array{sys::PanelOld, sys::PanelNew, sys::PanelConfirm})
        ControlAs<CEnglishEdit>(id)->clear();
    loading_ = false;
    SetEnabled(system ? sys::SystemOld : sys::PanelOld, host().IsLinkOpen());
    for (int id : system ? std::array{sys::SystemNew, sys::SystemConfirm, sys::SystemModify}
                         : std::array{sys::PanelNew, sys::PanelConfirm, sys::PanelModify})
        SetEnabled(id, false);
}

void CSysDlg::OnPasswordText(int id)
{
    switch (id) {
    case sys::VerifyEdit:
        SetEnabled(sys::VerifyButton,
                   Latin1(ControlAs<CEnglishEdit>(sys::VerifyEdit)->text()) == storedSystemPassword_);
        break;
    case sys::SystemOld:
    case sys::SystemNew:
    case sys::SystemConfirm:
        UpdatePasswordSteps(Lock::System);
        break;
    case sys::PanelOld:
    case sys::PanelNew:
    case sys::PanelConfirm:
        UpdatePasswordSteps(Lock::Panel);
        break;
    default:
        break;
    }
}

void CSysDlg::UpdatePasswordSteps(Lock lock)
{
    const bool system = lock == Lock::System;
    const std::string& stored = system ? storedSystemPassword_ : storedPanelPassword_;
    const std::size_t length = system ? sys::kSystemPasswordLength : sys::kPanelPasswordLength;
    const std::string oldText = Latin1(ControlAs<CEnglishEdit>(system ? sys::SystemOld : sys::PanelOld)->text());
    const std::string newText = Latin1(ControlAs<CEnglishEdit>(system ? sys::SystemNew : sys::PanelNew)->text());
    const std::string confirm =
        Latin1(ControlAs<CEnglishEdit>(system ? sys::SystemConfirm : sys::PanelConfirm)->text());
    // A later step never stays open after an earlier one stopped holding: Modify sends
    // exactly the new password that was confirmed, after the old one was given.
    const bool oldOk = oldText == stored;
    const bool newOk = oldOk && newText.size() == length;
    const bool confirmOk = newOk && confirm == newText;
    SetEnabled(system ? sys::SystemNew : sys::PanelNew, oldOk);
    SetEnabled(system ? sys::SystemConfirm : sys::PanelConfirm, newOk);
    SetEnabled(system ? sys::SystemModify : sys::PanelModify, confirmOk);
}

void CSysDlg::WritePasswordEntry(Lock lock, const QString& text)
{
    const bool system = lock == Lock::System;
    const std::size_t at = system ? pwentry::NewSystem : pwentry::NewPanel;
    const std::size_t width = system ? sys::kSystemPasswordLength : sys::kPanelPasswordLength;
    const std::string bytes = Latin1(text);
    std::lock_guard guard(state().ImageLock);
    auto field = state().PasswordEntry.begin() + static_cast<std::ptrdiff_t>(at);
    std::fill_n(field, width, std::uint8_t{0});
    std::copy_n(bytes.begin(), std::min(width, bytes.size()), field);
}

void CSysDlg::OnVerify()
{
    WritePasswordEntry(Lock::System, ControlAs<CEnglishEdit>(sys::VerifyEdit)->text());
    host().RequestBulk(code::SystemPassword, 0);
    if (host().IsLinkOpen()) {
        state().StorePermission = 1;
        RefreshPermission();
    }
}

void CSysDlg::OnModify(Lock lock)
{
    const bool system = lock == Lock::System;
    RebuildStoredPasswords();
    WritePasswordEntry(lock, ControlAs<CEnglishEdit>(system ? sys::SystemNew : sys::PanelNew)->text());
    // The frame carries the stored password and the new one, and the new one becomes the
    // stored password.
    host().RequestBulk(system ? code::SystemPassword : code::PanelPassword, 0);
    RebuildStoredPasswords();
    ResetPasswordEdits(lock);
}

} // namespace kelvo
