#include "app/StepNames.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "model/FieldRegistry.h"

namespace kelvo {

namespace {

struct Word {
    const char* key;
    const char* zh;
    const char* en;
};

// Records, sub-records and fields as the pages call them.
constexpr Word kWords[] = {
    {"EchoA", "回声A", "Echo A"},
    {"EchoB", "回声B", "Echo B"},
    {"Reverb", "混响", "Reverb"},
    {"ReverbB", "备用混响", "Spare reverb"},
    {"Mic1", "话筒1", "Mic 1"},
    {"Mic2", "话筒2", "Mic 2"},
    {"MusicL", "音乐左", "Music L"},
    {"MusicR", "音乐右", "Music R"},
    {"MicSync", "话筒同步", "Mic SYNC"},
    {"MusicSync", "音乐同步", "Music SYNC"},
    {"OutputSync", "输出同步", "Output SYNC"},
    {"OutputMode", "场景", "Scene"},
    {"ModeName", "程序名称", "mode name"},
    {"ImageSum", "校验和", "checksum"},
    {"Eq", "第%1段", "band %1"},
    {"EqExtra", "附加第%1段", "extra band %1"},
    {"DynEq", "动态均衡第%1段", "DEQ band %1"},
    {"Mix", "混音%1", "mix %1"},
    {"Hpf", "高通", "HPF"},
    {"Lpf", "低通", "LPF"},
    {"MainHpf", "主高通", "main HPF"},
    {"Comp", "压限器", "limiter"},
    {"Limiter", "压限器", "limiter"},
    {"Gate", "噪声门", "noise gate"},
    {"LowExciter", "低音激励", "low exciter"},
    {"HighExciter", "高音激励", "high exciter"},
    {"Freq", "频率", "frequency"},
    {"Gain", "增益", "gain"},
    {"Q", "Q值", "Q"},
    {"Type", "类型", "type"},
    {"Kind", "种类", "kind"},
    {"Threshold", "启动电平", "threshold"},
    {"Attack", "启动时间", "attack"},
    {"Release", "释放时间", "release"},
    {"Ratio", "压缩比例", "ratio"},
    {"Level", "电平", "level"},
    {"Phase", "相位", "phase"},
    {"Mute", "静音", "mute"},
    {"Delay", "延时", "delay"},
    {"PreDelay", "预延时", "pre-delay"},
    {"RightPreDelay", "右预延时", "right pre-delay"},
    {"RightDelay", "右延时", "right delay"},
    {"Repeat", "重复", "repeat"},
    {"Time", "混响时间", "time"},
    {"WetLevel", "湿声电平", "wet level"},
    {"WetPhase", "湿声相位", "wet phase"},
    {"DryLevel", "干声电平", "dry level"},
    {"DryPhase", "干声相位", "dry phase"},
    {"EqBypass", "EQ直通", "EQ bypass"},
    {"EqExtraBypass", "附加EQ直通", "extra EQ bypass"},
    {"Feedback", "反馈抑制", "feedback"},
    {"Harmonic", "谐波量", "harmonic"},
    {"Timbre", "音品", "timbre"},
    {"Enable", "启用", "enable"},
    {"Reserved", "保留", "reserved"},
    {"System", "系统", "System"},
    {"CurrentMode", "当前程序", "current mode"},
    {"MusicVolume", "音乐音量", "Music volume"},
    {"MicVolume", "话筒音量", "Mic volume"},
    {"EffectVolume", "效果音量", "Effect volume"},
    {"MusicMaxVolume", "音乐最大音量", "Music max volume"},
    {"MicMaxVolume", "话筒最大音量", "Mic max volume"},
    {"EffectMaxVolume", "效果最大音量", "Effect max volume"},
    {"PhantomPower", "幻象电源", "phantom power"},
    {"InputSelect", "输入选择", "input select"},
    {"AnalogSensitivity", "模拟灵敏度", "analog sensitivity"},
    {"MusicKey", "音乐变调", "key"},
    {"InputGain", "输入增益%1", "input gain %1"},
    {"IrRemote", "红外遥控", "IR remote"},
};

// Output groups are the scenes that use them; channels in record order.
constexpr Word kGroups[] = {{"", "唱歌", "Sing"}, {"", "热舞", "Disco"}, {"", "解码", "Decode"}};
constexpr Word kChannels[] = {{"", "主左", "Main L"},       {"", "主右", "Main R"},      {"", "中置", "Center"},
                              {"", "超低音", "SUB"},        {"", "后左", "Rear L"},      {"", "后右", "Rear R"},
                              {"", "环绕左", "Surround L"}, {"", "环绕右", "Surround R"}};

const Word* Find(std::string_view key)
{
    for (const Word& w : kWords)
        if (key == w.key)
            return &w;
    return nullptr;
}

// "Eq[2]" → "Eq" and {2}.
std::string_view Split(std::string_view part, std::vector<int>& indices)
{
    const std::size_t open = part.find('[');
    std::string_view base = part.substr(0, open);
    while (open != std::string_view::npos && !part.empty()) {
        const std::size_t a = part.find('[');
        const std::size_t b = part.find(']');
        if (a == std::string_view::npos || b == std::string_view::npos || b < a)
            break;
        int n = 0;
        std::from_chars(part.data() + a + 1, part.data() + b, n);
        indices.push_back(n);
        part.remove_prefix(b + 1);
    }
    return base;
}

StepName PartWords(std::string_view part)
{
    std::vector<int> indices;
    const std::string_view base = Split(part, indices);
    if (base == "OutputSync" && indices.size() == 1 && indices[0] >= 0 && indices[0] < 4) {
        // Flags 0, 2 and 3 link the main, rear and surround pairs.
        static constexpr Word kPairs[] = {{"", "主输出同步", "Main SYNC"},
                                          {"", "输出同步2", "Output SYNC 2"},
                                          {"", "后置同步", "Rear SYNC"},
                                          {"", "环绕同步", "Surround SYNC"}};
        const Word& p = kPairs[indices[0]];
        return {QString::fromUtf8(p.zh), QString::fromUtf8(p.en)};
    }
    if (base == "Outputs" && indices.size() == 2 && indices[0] >= 0 && indices[0] < 3 && indices[1] >= 0 &&
        indices[1] < 8) {
        const Word& g = kGroups[indices[0]];
        const Word& c = kChannels[indices[1]];
        return {QString::fromUtf8(g.zh) + QString::fromUtf8(c.zh),
                QStringLiteral("%1 %2").arg(QLatin1String(g.en), QLatin1String(c.en))};
    }
    const Word* w = Find(base);
    if (!w) {
        const QString raw = QString::fromLatin1(part.data(), qsizetype(part.size()));
        return {raw, raw};
    }
    QString zh = QString::fromUtf8(w->zh);
    QString en = QString::fromUtf8(w->en);
    if (!indices.empty()) {
        // Shown numbers count from 1.
        if (zh.contains(QLatin1String("%1"))) {
            zh = zh.arg(indices.front() + 1);
            en = en.arg(indices.front() + 1);
        } else {
            zh += QString::number(indices.front() + 1);
            en += QStringLiteral(" %1").arg(indices.front() + 1);
        }
    }
    return {zh, en};
}

std::vector<std::string_view> Parts(std::string_view path)
{
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const std::size_t dot = path.find('.');
        parts.push_back(path.substr(0, dot));
        if (dot == std::string_view::npos)
            break;
        path.remove_prefix(dot + 1);
    }
    return parts;
}

StepName Words(const std::vector<std::string_view>& parts, std::size_t count)
{
    StepName out;
    for (std::size_t i = 0; i < count && i < parts.size(); ++i) {
        if (parts[i] == "System" && count > 1)
            continue; // the system fields read well without it
        const StepName w = PartWords(parts[i]);
        out.zh += (out.zh.isEmpty() ? QString() : QStringLiteral(" ")) + w.zh;
        out.en += (out.en.isEmpty() ? QString() : QStringLiteral(" ")) + w.en;
    }
    return out;
}

} // namespace

StepName FieldWords(std::string_view path)
{
    const std::vector<std::string_view> parts = Parts(path);
    return Words(parts, parts.size());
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
    std::vector<std::string_view> common = paths.empty() ? std::vector<std::string_view>{} : Parts(paths.front());
    for (std::string_view p : paths) {
        const std::vector<std::string_view> parts = Parts(p);
        std::size_t n = 0;
        while (n < common.size() && n < parts.size() && common[n] == parts[n])
            ++n;
        common.resize(n);
    }
    if (!given.IsEmpty()) {
        // The record all changes share goes in front: "Music L EQ Reset".
        const bool record = !common.empty() && (paths.size() > 1 || Parts(paths.front()).size() > 1);
        if (record) {
            const StepName r = Words(common, 1);
            return {r.zh + QStringLiteral(" ") + given.zh, r.en + QStringLiteral(" ") + given.en};
        }
        // Else the one flag or setting of the image among them: "Music SYNC", "Scene Sing".
        std::vector<std::string_view> flags;
        for (std::string_view p : paths)
            if (Parts(p).size() == 1 && p != "ImageSum" && p != "ModeName") // no settings of their own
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
        return Words(common, common.size());
    return {QStringLiteral("%1 项设置").arg(paths.size()), QStringLiteral("%1 settings").arg(paths.size())};
}

} // namespace kelvo
