#pragma once
// What the device commands do to the console's images, apart from the link: field edits
// by registry name, the checks that tell when everything has reached the processor, and
// the preparation of a store.
#include <QString>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/FieldRegistry.h"

namespace kelvo {
struct DeviceState;
}

namespace kelvoctl {

// One FIELD=CODE of 'set'.
struct FieldEdit {
    std::string name;
    kelvo::FieldRef ref;
    int code = 0;
};

// Parses FIELD=CODE. ExitOk; ExitUsage for a malformed argument; ExitValue for a name no
// field has, a field that holds no code or a code its control does not offer. error says why.
int ParseFieldEdit(const QString& arg, FieldEdit& out, QString& error);

// The image and system fields a filter names (a field, or a record of fields such as
// MusicL.Eq[3]), in registry order: image fields first. Empty when it names nothing.
std::vector<kelvo::FieldRef> FieldsMatching(const std::string& filter);

// "name<TAB>code<TAB>shown text" of a field as the state holds it; code "-" for text.
std::string FieldLine(const kelvo::DeviceState& st, const kelvo::FieldRef& f, bool showSecrets);

// The edits the sync engine would never send as they stand (names, passwords, the current
// mode, spare bytes, output channels of a group that is not active): worked out by running
// the engine on a copy of the images with the edits made. Takes ImageLock.
std::vector<std::string> UnsentEdits(kelvo::DeviceState& st, const std::vector<FieldEdit>& edits);

// A header volume the edits would leave above its maximum volume (the volume or its
// maximum being among the edits); empty when there is none. Takes ImageLock.
QString VolumeAboveMaximum(const kelvo::DeviceState& st, const std::vector<FieldEdit>& edits);

// Writes the codes into Image and System under ImageLock.
void ApplyEdits(kelvo::DeviceState& st, const std::vector<FieldEdit>& edits);

// True when the sync engine has nothing to send: its next frame would be a poll.
// Takes ImageLock.
bool NothingToSend(kelvo::DeviceState& st);

// True when every queued request and every change has been written and answered: the
// queue is empty, no request holds TransferBusy, the engine has nothing to send, and the
// frame on the line is a poll or none. Takes ImageLock.
bool Settled(kelvo::DeviceState& st);

// A mode name for 'store': at most 20 printable ASCII characters. False with the reason.
bool CheckModeName(const QString& name, QString& error);

// What 'store' puts in place before its requests: the current system password as the new
// one (the processor receives it twice), and the name, padded with spaces, as the current
// mode's name and the stored mode's. Takes ImageLock.
void PrepareStore(kelvo::DeviceState& st, int mode, std::string_view name);

// The bank's system block and validity after the stored modes were read. Takes ImageLock.
void CompleteBankRead(kelvo::DeviceState& st);

// What a frame code is, in words, for failure messages.
QString FrameWhat(int code);

} // namespace kelvoctl
