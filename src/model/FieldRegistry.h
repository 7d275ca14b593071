#pragma once
// Every named field of ParamImage and SystemBlock: its path name, its caption in both
// languages as its page shows it, offset, width, the codes it may hold, how the pages
// show a code and the words of its undo step. It is the one description of a field: the
// pages bind by path and take range, format, items and caption from it; the sheet,
// compare, undo and the tools (kelvoctl show, diff, set) name fields through it. Nothing
// in the two records is without a name: reserved and spare bytes are fields too.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

enum class FieldKind : std::uint8_t {
    Number, // an unsigned code: a byte, some bits of a byte, or a 16-bit little-endian word
    Text,   // fixed-width characters
    Secret, // fixed-width characters never shown unless asked for (passwords)
    Raw,    // reserved or spare bytes
};

enum class ShowRule : std::uint8_t {
    Linear,    // code / divisor * scale - offset as an integer, then the unit
    OffAtMin,  // "OFF" (no unit) at the minimum code, otherwise Linear
    Real,      // code * realScale - realOffset with one decimal, then the unit
    Delay,     // output delay: tenths of a millisecond, and the distance sound travels
    Frequency, // the frequency of a frequency code
    Gain,      // the decibels of a gain code
    Q,         // the Q of a Q code
    Table,     // the code's text in a table, then the unit
    Volume,    // header volume: bits 0..6 volume code, bit 7 mute
    Mode,      // a stored mode number: 1..16, then F1..F5
    Text,
    Secret,
    Raw,
};

struct Display {
    ShowRule rule = ShowRule::Linear;
    int divisor = 1;
    int scale = 1;
    int offset = 0;
    double realScale = 0.0;
    double realOffset = 0.0;
    std::string_view unit;
    std::span<const std::string_view> table;
    int decimals = 0; // digits after the point of the shown number (Q, Real, Gain)
};

struct FieldDef {
    std::string name;         // "MusicL.Eq[3].Gain", "System.MusicKey"
    std::string captionEn;    // the caption as its page shows it, in English
    std::string captionZh;    // the same caption in Chinese
    std::uint32_t offset = 0; // from the start of its record
    std::uint32_t size = 1;   // bytes
    std::uint8_t mask = 0xFF; // the bits of a one-byte Number field
    FieldKind kind = FieldKind::Number;
    int minCode = 0; // Number fields: the codes a write accepts
    int maxCode = 0;
    int step = 1; // the codes the console's control offers are the multiples of step
    // A header volume: bits 0..6 may not exceed this system field (its maximum volume).
    std::string_view boundBy;
    Display display;
    // The words of an undo step that changes this field alone, in both languages: where
    // it sits and its caption ("Mic 1 noise gate Threshold").
    std::string stepEn;
    std::string stepZh;
};

enum class Block : std::uint8_t { Image, System };

class FieldRegistry {
public:
    // ParamImage fields, bare path names; SystemBlock fields, named "System.*".
    // Both in offset order; built once, immutable afterwards (safe to share between threads).
    static const FieldRegistry& ForImage();
    static const FieldRegistry& ForSystem();

    Block block() const { return block_; }
    std::size_t RecordSize() const { return recordSize_; }
    const std::vector<FieldDef>& Fields() const { return fields_; }
    const FieldDef* Find(std::string_view name) const;

    FieldRegistry(Block block, std::size_t recordSize, std::vector<FieldDef> fields);

private:
    Block block_;
    std::size_t recordSize_;
    std::vector<FieldDef> fields_;
    std::vector<std::size_t> byName_; // indices into fields_, sorted by name
};

// Finds a field in either registry: "System.*" names the system block, anything else the image.
struct FieldRef {
    Block block = Block::Image;
    const FieldDef* def = nullptr;
};
bool LookupField(std::string_view name, FieldRef& out);

// The code of a Number field; false when the field is not a number or the record is too short.
bool ReadCode(const FieldDef& f, std::span<const std::uint8_t> record, int& code);

enum class WriteResult { Ok, NotNumber, OutOfRange, RecordTooShort };
// Writes the code into the field's bits only; a code outside minCode..maxCode changes nothing.
WriteResult WriteCode(const FieldDef& f, std::span<std::uint8_t> record, long long code);

// Empty when one of the console's controls can give field f this code; otherwise the
// limit the code breaks, in words ("a code 0..1500 in steps of 10"). The current maximum
// volume is not known here: see boundBy.
std::string ControlLimit(const FieldDef& f, long long code);

inline constexpr std::string_view kSecretMask = "****";

// The shown text of a code of a Number field ("1000Hz", "-22dBV", "Atk X4", "OFF").
// A code that the field's table or codec does not know shows as "invalid".
std::string FormatCode(const FieldDef& f, int code);
// The shown text of a field as it stands in its record. Text is printable ASCII with
// anything else escaped (\xNN); a secret shows as kSecretMask unless showSecrets.
std::string FormatField(const FieldDef& f, std::span<const std::uint8_t> record, bool showSecrets);

// True when the field's bits differ between two records of its block.
bool FieldDiffers(const FieldDef& f, std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// Preset files as sequences of named fields. A mode file (.dia) is SystemBlock then
// ParamImage: "System.*" and bare image names. A bank file (.dat) is the ModeBank:
// "StoredSystem.*", "Mode[n].*" for n = 1..21 and "StoredModesValid".
enum class PresetKind { Mode, Bank };
constexpr std::size_t kModeFileSize = 2778;
constexpr std::size_t kBankFileSize = 57019;

struct FileField {
    std::string name;
    std::size_t recordOffset = 0; // where the field's record starts in the file
    const FieldDef* def = nullptr;
    std::size_t FileOffset() const { return recordOffset + def->offset; }
};
const std::vector<FileField>& PresetFileFields(PresetKind kind);
std::size_t PresetFileSize(PresetKind kind);

} // namespace kelvo
