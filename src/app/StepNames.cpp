#include "app/StepNames.h"

#include <algorithm>
#include <string>

#include "model/FieldCaptions.h"
#include "model/FieldRegistry.h"

namespace kelvo {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The words of the first `count` parts of a path: the field's own step words when they
// reach the field, else the record's words.
StepName PrefixWords(const std::vector<std::string_view>& parts, std::size_t count)
{
    std::string prefix;
    for (std::size_t i = 0; i < count && i < parts.size(); ++i)
        prefix += (i ? "." : "") + std::string(parts[i]);
    if (count >= parts.size())
        return FieldWords(prefix);
    const kelvo::Words w = RecordWords(prefix);
    return {Q(w.zh), Q(w.en)};
}

} // namespace

StepName FieldWords(std::string_view path)
{
    FieldRef ref;
    if (LookupField(path, ref))
        return {Q(ref.def->stepZh), Q(ref.def->stepEn)};
    const kelvo::Words w = RecordWords(path);
    return {Q(w.zh), Q(w.en)};
}

std::vector<std::string_view> ChangedFieldPaths(const std::vector<ChangedField>& changes)
{
    std::vector<std::string_view> paths;
    for (const ChangedField& c : changes) {
        const FieldRegistry& reg = c.area == Area::Image ? FieldRegistry::ForImage() : FieldRegistry::ForSystem();
        const std::vector<FieldDef>& fields = reg.Fields();
        for (std::size_t at = c.offset; at < c.offset + c.size; ++at) {
            // The last field that starts at or before the byte (fields are in offset order).
            auto it = std::upper_bound(fields.begin(), fields.end(), at,
                                       [](std::size_t o, const FieldDef& f) { return o < f.offset; });
            if (it == fields.begin())
                continue;
            const FieldDef& f = *std::prev(it);
            if (at >= std::size_t{f.offset} + f.size)
                continue;
            const std::string_view name = f.name;
            if (std::find(paths.begin(), paths.end(), name) == paths.end())
                paths.push_back(name);
        }
    }
    return paths;
}

StepName NameStep(const std::vector<ChangedField>& changes, const StepName& given)
{
    const std::vector<std::string_view> paths = ChangedFieldPaths(changes);
    // The parts every path shares.
    std::vector<std::string_view> common = paths.empty() ? std::vector<std::string_view>{} : PathParts(paths.front());
    for (std::string_view p : paths) {
        const std::vector<std::string_view> parts = PathParts(p);
        std::size_t n = 0;
        while (n < common.size() && n < parts.size() && common[n] == parts[n])
            ++n;
        common.resize(n);
    }
    if (!given.IsEmpty()) {
        // The record all changes share goes in front: "Music L EQ Reset".
        const bool record = !common.empty() && (paths.size() > 1 || PathParts(paths.front()).size() > 1);
        if (record) {
            const StepName r = PrefixWords(common, 1);
            return {r.zh + QStringLiteral(" ") + given.zh, r.en + QStringLiteral(" ") + given.en};
        }
        // Else the one flag or setting of the image among them: "Music SYNC", "Scene Sing".
        std::vector<std::string_view> flags;
        for (std::string_view p : paths)
            if (PathParts(p).size() == 1 && p != "ImageSum" && p != "ModeName") // no settings of their own
                flags.push_back(p);
        if (flags.size() != 1)
            return given;
        const StepName w = FieldWords(flags.front());
        const auto join = [](const QString& words, const QString& caption) {
            return words.endsWith(caption, Qt::CaseInsensitive) ? words : words + QStringLiteral(" ") + caption;
        };
        return {join(w.zh, given.zh), join(w.en, given.en)};
    }
    if (paths.size() == 1)
        return FieldWords(paths.front());
    if (!common.empty())
        return PrefixWords(common, common.size());
    return {QStringLiteral("%1 项设置").arg(paths.size()), QStringLiteral("%1 settings").arg(paths.size())};
}

} // namespace kelvo
