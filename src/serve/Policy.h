#pragma once
// Who may change what: the three roles, the staff's caps and modes, and the check every
// client write passes before it touches the images. Qt-free, so the parsers' fuzz targets
// and the tests link it alone.
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "model/FieldRegistry.h"

namespace kelvo::serve {

enum class Role { None, Staff, Technician, Installer };

const char* RoleName(Role role);
// "staff", "technician", "installer"; false for anything else.
bool ParseRole(std::string_view text, Role& out);

struct AccessPolicy {
    // Staff: the highest volume code (bits 0..6) per header volume field, by path.
    std::map<std::string, int> caps;
    // Staff: the stored modes they may recall.
    std::set<int> staffModes;
};

// What a check says: 0 when allowed, otherwise an HTTP-like status and the words why.
struct Verdict {
    int status = 0;
    std::string why;
    bool Ok() const { return status == 0; }
};

// Header volumes and their mute bit: all a staff member may write.
bool IsHeaderVolume(std::string_view path);
// Fields only the installer may write: the passwords and the maximum volumes, which the
// venue's installation fixes.
bool IsInstallerOnly(const FieldRef& f);

// Whether role may give field f this code: 403 outside the role, 422 for a code the
// field's control does not offer (range, step), above the field's maximum volume
// (`boundMax`, the current code of its boundBy field, -1 when none) or above a staff cap.
Verdict CheckFieldWrite(Role role, const AccessPolicy& policy, const FieldRef& f, long long code, int boundMax);

// Whether role may recall stored mode `mode` (403), and whether the mode exists (422).
Verdict CheckRecall(Role role, const AccessPolicy& policy, long long mode);
// Store: installer only (403), a stored mode (422); the processor's permission is the
// caller's to check.
Verdict CheckStore(Role role, long long mode);

} // namespace kelvo::serve
