#include "model/PresetDiff.h"

namespace kelvo {

bool FieldVerified(const FieldDef& f)
{
    if (f.kind == FieldKind::Raw)
        return false;
    if (f.name == "ImageSum")
        return false;
    return !f.name.starts_with("ReverbB.");
}

std::vector<const FileField*> DifferingFields(PresetKind kind, std::span<const std::uint8_t> a,
                                              std::span<const std::uint8_t> b, bool all)
{
    std::vector<const FileField*> out;
    const std::size_t size = PresetFileSize(kind);
    if (a.size() < size || b.size() < size)
        return out;
    for (const FileField& f : PresetFileFields(kind)) {
        if (!all && !FieldVerified(*f.def))
            continue;
        if (FieldDiffers(*f.def, a.subspan(f.recordOffset), b.subspan(f.recordOffset)))
            out.push_back(&f);
    }
    return out;
}

} // namespace kelvo
