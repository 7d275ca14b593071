#include "serve/Policy.h"

#include "model/Records.h"

namespace kelvo::serve {

namespace {
constexpr int kVolumeBits = 0x7F;
} // namespace

const char* RoleName(Role role)
{
    switch (role) {
    case Role::Staff:
        return "staff";
    case Role::Technician:
        return "technician";
    case Role::Installer:
        return "installer";
    case Role::None:
        break;
    }
    return "none";
}

bool ParseRole(std::string_view text, Role& out)
{
    for (Role r : {Role::Staff, Role::Technician, Role::Installer})
        if (text == RoleName(r)) {
            out = r;
            return true;
        }
    return false;
}

bool IsHeaderVolume(std::string_view path)
{
    return path == "System.MusicVolume" || path == "System.MicVolume" || path == "System.EffectVolume";
}

bool IsInstallerOnly(const FieldRef& f)
{
    if (f.def->kind == FieldKind::Secret)
        return true;
    const std::string_view n = f.def->name;
    return n == "System.MusicMaxVolume" || n == "System.MicMaxVolume" || n == "System.EffectMaxVolume";
}

Verdict CheckFieldWrite(Role role, const AccessPolicy& policy, const FieldRef& f, long long code, int boundMax)
{
    const std::string& name = f.def->name;
    if (role == Role::None)
        return {401, "sign in first"};
    if (role == Role::Staff && !IsHeaderVolume(name))
        return {403, "the staff role may not change " + name};
    if (role == Role::Technician && IsInstallerOnly(f))
        return {403, "the technician role may not change " + name};
    if (f.def->kind != FieldKind::Number)
        return {422, name + " holds no code"};
    if (name == "System.CurrentMode")
        return {422, "the current mode changes by a recall"};
    if (std::string limit = ControlLimit(*f.def, code); !limit.empty())
        return {422, name + " takes " + limit};
    if (!f.def->boundBy.empty()) {
        const int volume = static_cast<int>(code) & kVolumeBits;
        if (boundMax >= 0 && volume > boundMax)
            return {422, name + " may not exceed its maximum volume " + std::to_string(boundMax)};
        if (role == Role::Staff) {
            const auto cap = policy.caps.find(name);
            if (cap != policy.caps.end() && volume > cap->second)
                return {422, name + " is capped at " + std::to_string(cap->second) + " for the staff role"};
        }
    }
    return {};
}

Verdict CheckRecall(Role role, const AccessPolicy& policy, long long mode)
{
    if (role == Role::None)
        return {401, "sign in first"};
    if (mode < 1 || mode > kStoredModeCount)
        return {422, "a stored mode is 1.." + std::to_string(kStoredModeCount)};
    if (role == Role::Staff && !policy.staffModes.contains(static_cast<int>(mode)))
        return {403, "the staff role may not recall mode " + std::to_string(mode)};
    return {};
}

Verdict CheckStore(Role role, long long mode)
{
    if (role == Role::None)
        return {401, "sign in first"};
    if (role != Role::Installer)
        return {403, "storing a mode needs the installer role"};
    if (mode < 1 || mode > kStoredModeCount)
        return {422, "a stored mode is 1.." + std::to_string(kStoredModeCount)};
    return {};
}

} // namespace kelvo::serve
