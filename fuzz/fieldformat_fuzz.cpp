// What kelvoctl show, diff and response do with an arbitrary preset file.
//
// Input: the first byte picks a mode file (even) or a bank file (odd) and, for a bank, the
// stored mode whose fields are shown; the rest is the file, cut or zero-padded to its size.
// Each field's text must be printable ASCII, a password shows masked unless asked for, and
// the curve of a view of the image is computed; the input's length picks which eighth of
// the fields and which view, so that over many inputs all are taken.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <vector>

#include "FuzzCheck.h"
#include "dsp/ChannelCurve.h"
#include "model/FieldRegistry.h"
#include "model/ImageOps.h"
#include "model/Presets.h"
#include "model/Records.h"

using namespace kelvo;
using kelvo::fuzz::Check;

namespace {

void CheckText(const std::string& text)
{
    for (unsigned char c : text)
        Check(c >= 0x20 && c < 0x7F, "a shown value is printable ASCII");
}

void ShowFields(const std::vector<std::uint8_t>& file, const FileField& f)
{
    const std::span<const std::uint8_t> record = std::span<const std::uint8_t>(file).subspan(f.recordOffset);
    const std::string plain = FormatField(*f.def, record, false);
    CheckText(plain);
    CheckText(FormatField(*f.def, record, true));
    if (f.def->kind == FieldKind::Secret)
        Check(plain == kSecretMask, "a password is masked");
    Check(!FieldDiffers(*f.def, record, record), "a field equals itself");
}

// The bank's fields, grouped once: [0] those outside the stored modes, [n] those of mode n.
// Picking them out of the 46,000-odd names on every input (a prefix test on each) was most
// of the target's time; formatting itself is cheap.
const std::array<std::vector<const FileField*>, kStoredModeCount + 1>& BankFieldsByMode()
{
    static const auto groups = [] {
        std::array<std::vector<const FileField*>, kStoredModeCount + 1> g;
        for (const FileField& f : PresetFileFields(PresetKind::Bank)) {
            int mode = 0;
            if (f.name.starts_with("Mode["))
                mode = std::atoi(f.name.c_str() + 5);
            g[mode >= 1 && mode <= kStoredModeCount ? mode : 0].push_back(&f);
        }
        return g;
    }();
    return groups;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const bool bank = (data[0] & 1) != 0;
    const int shownMode = (data[0] >> 1) % kStoredModeCount + 1;
    std::vector<std::uint8_t> file(bank ? kDatSize : kDiaSize, 0);
    std::copy_n(data + 1, std::min(size - 1, file.size()), file.begin());

    // Every eighth field, the input's length picking which: over two thousand texts for
    // every input, each through the float formatting, were the rest of the target's time,
    // and the fields of one record read the same bytes the same way whatever their number.
    constexpr std::size_t kSlices = 8;
    const std::size_t slice = size % kSlices;
    std::size_t n = 0;
    auto show = [&](const FileField& f) {
        if (n++ % kSlices == slice)
            ShowFields(file, f);
    };
    if (bank) {
        for (int group : {0, shownMode})
            for (const FileField* f : BankFieldsByMode()[group])
                show(*f);
    } else {
        for (const FileField& f : PresetFileFields(PresetKind::Mode))
            show(f);
    }

    // The image a load would put in the console, link copies applied, as 'response' uses it.
    auto img = std::make_unique<ParamImage>();
    if (bank) {
        auto b = std::make_unique<ModeBank>();
        DecodeBankFile(file, *b);
        const int current = b->StoredSystemBlock.CurrentMode == 0 ? 1 : b->StoredSystemBlock.CurrentMode;
        *img = b->StoredModes[(current <= kStoredModeCount ? current : shownMode) - 1];
    } else {
        SystemBlock sys;
        DecodeModeFile(file, sys, *img);
    }
    ApplyLinksToImage(*img);
    // One view per input (its length picks it): all eighteen summed 420 points for every
    // band, and under coverage tracing each loop compare costs a call, which made the curves
    // most of the target's time. Over many inputs every view is taken.
    DbArray db{};
    ViewResponse(*img, static_cast<int>(size % kViewCount), db);
    return 0;
}
