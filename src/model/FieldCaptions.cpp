#include "model/FieldCaptions.h"

#include <charconv>

namespace kelvo {

namespace {

// One line per control caption. `pattern` matches registry names, `*` standing for any
// run of characters; the first line that matches gives the caption. stepZh/stepEn name
// the field in an undo step where the caption alone reads badly there (null: the caption).
struct CaptionLine {
    const char* pattern;
    const char* zh;
    const char* en;
    const char* stepZh = nullptr;
    const char* stepEn = nullptr;
};

// Pages first, as their captions stand; then the fields no page shows.
constexpr CaptionLine kCaptions[] = {
    // band strips of every page
    {"*Eq*[*].Type", "类型", "Type", "类型", "type"},
    {"*Eq*[*].Gain", "增益(dB)", "Gain(dB)", "增益", "gain"},
    {"*Eq*[*].Freq", "频率(Hz)", "Freq(Hz)", "频率", "frequency"},
    {"*Eq*[*].Q", "Q值", "Q", "Q值", "Q"},
    // the dynamic bands' own rows
    {"*.DynEq[*].Threshold", "压限启动电平", "Limit Level", nullptr, "threshold"},
    {"*.DynEq[*].Attack", "压限启动时间(Atk)", "Attack Time(Atk)", nullptr, "attack"},
    {"*.DynEq[*].Release", "压限释放时间", "Release Time", nullptr, "release"},
    {"*.DynEq[*].Ratio", "压缩比例", "Ratio", nullptr, "ratio"},
    {"*.DynEq[*].Enable", "启用", "Enable", nullptr, "enable"},
    // bypass buttons: English on every page, as the pages keep them
    {"Music*.EqBypass", "EQ Bypass", "EQ Bypass", "EQ直通", "EQ bypass"},
    {"Mic*.EqBypass", "EQ Bypass", "EQ Bypass", "EQ直通", "EQ bypass"},
    {"Echo*.EqBypass", "EQ pass", "EQ pass", "EQ直通", "EQ bypass"},
    {"Reverb*.EqBypass", "EQ pass", "EQ pass", "EQ直通", "EQ bypass"},
    {"Outputs*.EqBypass", "EQ Pass", "EQ Pass", "EQ直通", "EQ bypass"},
    {"*.EqExtraBypass", "附加EQ直通", "Extra EQ bypass", nullptr, "extra EQ bypass"},
    // crossovers: the heading above the list, the edit and the slider
    {"*.Kind", "种类", "Kind", nullptr, "kind"},
    {"Echo*.Hpf.Type", "回声高通", "Echo HPF", "类型", "type"},
    {"Echo*.Hpf.Freq", "回声高通", "Echo HPF", "频率", "frequency"},
    {"Echo*.Lpf.Type", "回声低通", "Echo LPF", "类型", "type"},
    {"Echo*.Lpf.Freq", "回声低通", "Echo LPF", "频率", "frequency"},
    {"*.MainHpf.Type", "主通道音乐高通", "MainMusic HPF", "类型", "type"},
    {"*.MainHpf.Freq", "主通道音乐高通", "MainMusic HPF", "频率", "frequency"},
    {"*.Hpf.Type", "高通", "HPF", "类型", "type"},
    {"*.Hpf.Freq", "高通", "HPF", "频率", "frequency"},
    {"*.Lpf.Type", "低通", "LPF", "类型", "type"},
    {"*.Lpf.Freq", "低通", "LPF", "频率", "frequency"},
    // music and microphone pages
    {"Mic*.Level", "话筒电平", "Mic Level", nullptr, "level"},
    {"Mic*.Feedback", "啸叫抑制", "Feedback", nullptr, "feedback"},
    {"*.Gate.Threshold", "启动电平", "Threshold", nullptr, "threshold"},
    {"*.Gate.Attack", "启动时间", "Attack Time", nullptr, "attack"},
    {"*.Gate.Release", "释放时间", "Release Time", nullptr, "release"},
    {"*.Comp.Threshold", "压限启动电平", "Limit Level", nullptr, "threshold"},
    {"*.Comp.Attack", "压限启动时间(Atk)", "Attack Time(Atk)", nullptr, "attack"},
    {"*.Comp.Release", "压限释放时间", "Release Time", nullptr, "release"},
    {"*.Comp.Ratio", "压缩比例", "Ratio", nullptr, "ratio"},
    {"*Exciter.Freq", "频率", "Freq", nullptr, "frequency"},
    {"*Exciter.Harmonic", "谐波量", "Harmonic", nullptr, "harmonic"},
    {"*Exciter.Timbre", "音品", "Timbre", nullptr, "timbre"},
    {"MicSync", "同步", "SYNC", "话筒同步", "Mic SYNC"},
    {"MusicSync", "同步", "SYNC", "音乐同步", "Music SYNC"},
    // effect pages
    {"Echo*.WetLevel", "回声音量", "Echo Wet Volume", nullptr, "wet level"},
    {"Echo*.DryLevel", "回声直达声", "Echo Dry Volume", nullptr, "dry level"},
    {"Reverb*.WetLevel", "混响音量", "Reverb Wet Volume", nullptr, "wet level"},
    {"Reverb*.DryLevel", "混响直达声", "Reverb Dry Volume", nullptr, "dry level"},
    {"*.WetPhase", "湿声相位", "Wet phase", nullptr, "wet phase"},
    {"*.DryPhase", "干声相位", "Dry phase", nullptr, "dry phase"},
    {"Echo*.PreDelay", "回声预延时", "Echo PreDelay", nullptr, "pre-delay"},
    {"Echo*.Delay", "回声延时", "Echo Delay", nullptr, "delay"},
    {"Echo*.Repeat", "回声重复比例", "Echo Repeat", nullptr, "repeat"},
    {"Echo*.RightPreDelay", "右通道预延时", "Echo Right PreDelay", nullptr, "right pre-delay"},
    {"Echo*.RightDelay", "右通道延时", "Echo Right Delay", nullptr, "right delay"},
    {"Reverb*.PreDelay", "混响预延时", "Reverb PreDelay", nullptr, "pre-delay"},
    {"Reverb*.Time", "混响时间", "Reverb Time", nullptr, "time"},
    // output pages: the channel's mixes, mute, limiter and delay
    {"Outputs*.Mix[0].Level", "音乐电平", "Music Level", nullptr, "Music level"},
    {"Outputs*.Mix[1].Level", "话筒电平", "Mic Level", nullptr, "Mic level"},
    {"Outputs*.Mix[2].Level", "回声A电平", "EchoA Level", nullptr, "Echo A level"},
    {"Outputs*.Mix[3].Level", "回声B电平", "EchoB Level", nullptr, "Echo B level"},
    {"Outputs*.Mix[4].Level", "混响电平", "Reverb Level", nullptr, "Reverb level"},
    {"Outputs*.Mix[*].Phase", "相位", "Phase", nullptr, "phase"},
    {"Outputs[*][0].Mute", "左静音", "L Mute", nullptr, "mute"},
    {"Outputs[*][1].Mute", "右静音", "R Mute", nullptr, "mute"},
    {"Outputs[*][4].Mute", "左静音", "L Mute", nullptr, "mute"},
    {"Outputs[*][5].Mute", "右静音", "R Mute", nullptr, "mute"},
    {"Outputs[*][6].Mute", "左静音", "L Mute", nullptr, "mute"},
    {"Outputs[*][7].Mute", "右静音", "R Mute", nullptr, "mute"},
    {"Outputs*.Mute", "静音", "Mute", nullptr, "mute"},
    {"Outputs*.Limiter.Threshold", "压限启动电平", "Limit Level", nullptr, "threshold"},
    {"Outputs*.Limiter.Attack", "压限启动时间", "Attack Time", nullptr, "attack"},
    {"Outputs*.Limiter.Release", "压限释放时间", "Release Time", nullptr, "release"},
    {"Outputs*.Limiter.Ratio", "压缩比例", "Ratio", nullptr, "ratio"},
    {"Outputs[*][2].Delay", "中置延时", "Center Delay", nullptr, "delay"},
    {"Outputs[*][3].Delay", "超低延时", "SUB Delay", nullptr, "delay"},
    {"Outputs[*][1].Delay", "右声道延时", "Right Delay", nullptr, "delay"},
    {"Outputs[*][5].Delay", "右声道延时", "Right Delay", nullptr, "delay"},
    {"Outputs[*][7].Delay", "右声道延时", "Right Delay", nullptr, "delay"},
    {"Outputs*.Delay", "左声道延时", "Left Delay", nullptr, "delay"},
    {"OutputSync[0]", "同步", "SYNC", "主输出同步", "Main SYNC"},
    {"OutputSync[1]", "输出同步2", "Output SYNC 2", nullptr, "Output SYNC 2"},
    {"OutputSync[2]", "同步", "SYNC", "后置同步", "Rear SYNC"},
    {"OutputSync[3]", "同步", "SYNC", "环绕同步", "Surround SYNC"},
    {"OutputMode", "场景", "Scene", nullptr, "Scene"},
    // system page and header
    {"ModeName", "名称", "Name", "程序名称", "mode name"},
    {"System.CurrentMode", "模式", "Mode", "当前程序", "current mode"},
    {"System.MusicVolume", "音乐音量", "Music Vol", nullptr, "Music volume"},
    {"System.MicVolume", "话筒音量", "Mic Vol", nullptr, "Mic volume"},
    {"System.EffectVolume", "效果音量", "Effect Vol", nullptr, "Effect volume"},
    {"System.MusicMaxVolume", "音乐最大音量", "Music max volume"},
    {"System.MicMaxVolume", "话筒最大音量", "Mic max volume"},
    {"System.EffectMaxVolume", "效果最大音量", "Effect max volume"},
    {"System.PhantomPower", "后话筒幻像电源", "RearMic Phantom", nullptr, "phantom power"},
    {"System.IrRemote", "红外遥控", "IR Control", nullptr, "IR remote"},
    {"System.InputSelect", "输入选择", "Music Input", nullptr, "input select"},
    {"System.AnalogSensitivity", "模拟输入灵敏度", "VOD/BGM Sen", nullptr, "analog sensitivity"},
    {"System.MusicKey", "音乐变调", "Key Control", nullptr, "key"},
    {"System.InputGain[0]", "VOD 输入增益", "VOD input gain"},
    {"System.InputGain[1]", "BGM 输入增益", "BGM input gain"},
    {"System.InputGain[2]", "COAX 输入增益", "COAX input gain"},
    {"System.InputGain[3]", "OPTI/HDMI1~3/ARC 输入增益", "OPTI/HDMI1~3/ARC input gain"},
    {"System.PanelPassword", "面板密码", "Panel password"},
    {"System.SystemPassword", "系统密码", "System password"},
    // no page shows these
    {"ImageSum", "校验和", "Checksum", nullptr, "checksum"},
    {"*Reserved", "保留", "Reserved", nullptr, "reserved"},
};

// Records and sub-records as the pages and their buttons call them.
struct RecordWord {
    const char* key;
    const char* zh;
    const char* en;
};
constexpr RecordWord kRecords[] = {
    {"EchoA", "回声A", "Echo A"},        {"EchoB", "回声B", "Echo B"},
    {"Reverb", "混响", "Reverb"},        {"ReverbB", "备用混响", "Spare reverb"},
    {"Mic1", "话筒1", "Mic 1"},          {"Mic2", "话筒2", "Mic 2"},
    {"MusicL", "音乐左", "Music L"},     {"MusicR", "音乐右", "Music R"},
    {"Eq", "第%1段", "band %1"},         {"EqExtra", "附加第%1段", "extra band %1"},
    {"DynEq", "动态均衡第%1段", "DEQ band %1"}, {"Mix", "混音%1", "mix %1"},
    {"Hpf", "高通", "HPF"},              {"Lpf", "低通", "LPF"},
    {"MainHpf", "主高通", "main HPF"},   {"Comp", "压限器", "limiter"},
    {"Limiter", "压限器", "limiter"},    {"Gate", "噪声门", "noise gate"},
    {"LowExciter", "低音激励", "low exciter"}, {"HighExciter", "高音激励", "high exciter"},
};

// Output groups are the scenes that use them; channels in record order.
constexpr RecordWord kGroups[] = {{"", "唱歌", "Sing"}, {"", "热舞", "Disco"}, {"", "解码", "Decode"}};
constexpr RecordWord kChannels[] = {{"", "主左", "Main L"},       {"", "主右", "Main R"},      {"", "中置", "Center"},
                                    {"", "超低音", "SUB"},        {"", "后左", "Rear L"},      {"", "后右", "Rear R"},
                                    {"", "环绕左", "Surround L"}, {"", "环绕右", "Surround R"}};

bool Glob(std::string_view pattern, std::string_view text)
{
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// "Outputs[1][3]" → "Outputs" and {1, 3}.
std::string_view Split(std::string_view part, std::vector<int>& indices)
{
    const std::string_view base = part.substr(0, part.find('['));
    for (std::size_t a = part.find('['); a != std::string_view::npos; a = part.find('[', a + 1)) {
        const std::size_t b = part.find(']', a);
        if (b == std::string_view::npos)
            break;
        int n = 0;
        std::from_chars(part.data() + a + 1, part.data() + b, n);
        indices.push_back(n);
    }
    return base;
}

std::string Numbered(std::string text, int shown)
{
    const std::size_t at = text.find("%1");
    if (at != std::string::npos)
        return text.replace(at, 2, std::to_string(shown));
    return text + " " + std::to_string(shown);
}

// The words of one record part, or empty when it has none (System).
Words PartWords(std::string_view part)
{
    std::vector<int> idx;
    const std::string_view base = Split(part, idx);
    if (base == "Outputs" && idx.size() == 2 && idx[0] >= 0 && idx[0] < 3 && idx[1] >= 0 && idx[1] < 8)
        return {std::string(kGroups[idx[0]].en) + " " + kChannels[idx[1]].en,
                std::string(kGroups[idx[0]].zh) + kChannels[idx[1]].zh};
    for (const RecordWord& w : kRecords) {
        if (base != w.key)
            continue;
        if (idx.empty())
            return {w.en, w.zh};
        // Shown numbers count from 1.
        return {Numbered(w.en, idx.front() + 1), Numbered(w.zh, idx.front() + 1)};
    }
    return {};
}

// The words of everything in front of the field's own name.
Words Context(std::string_view path)
{
    const std::vector<std::string_view> parts = PathParts(path);
    Words out;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const Words w = PartWords(parts[i]);
        if (w.en.empty())
            continue;
        out.en += (out.en.empty() ? "" : " ") + w.en;
        out.zh += (out.zh.empty() ? "" : " ") + w.zh;
    }
    return out;
}

std::string Join(const std::string& a, const std::string& b, const char* gap)
{
    return a.empty() ? b : a + gap + b;
}

} // namespace

std::vector<std::string_view> PathParts(std::string_view path)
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

std::vector<FieldDef> DescribeFields(std::vector<FieldDef> fields)
{
    for (FieldDef& f : fields) {
        const CaptionLine* line = nullptr;
        for (const CaptionLine& c : kCaptions) {
            if (Glob(c.pattern, f.name)) {
                line = &c;
                break;
            }
        }
        if (!line) {
            // A field added without a caption line keeps its name, so it is never blank.
            f.captionEn = f.captionZh = f.name;
            f.stepEn = f.stepZh = f.name;
            continue;
        }
        f.captionEn = line->en;
        f.captionZh = line->zh;
        const Words at = Context(f.name);
        f.stepEn = Join(at.en, line->stepEn ? line->stepEn : line->en, " ");
        f.stepZh = Join(at.zh, line->stepZh ? line->stepZh : line->zh, " ");
    }
    return fields;
}

FieldPlace PlaceOf(std::string_view path)
{
    static constexpr const char* kTabZh[] = {"音乐", "动态均衡", "话筒", "效果", "主输出", "中置", "超低音", "后置", "环绕", "系统"};
    static constexpr const char* kTabEn[] = {"Music", "DEQ", "Mic", "Effect", "Main", "Center", "SUB", "Rear", "Surround", "System"};
    const auto place = [](int tab, int channel, Words ch) {
        return FieldPlace{tab * 100 + channel, {kTabEn[tab], kTabZh[tab]}, std::move(ch)};
    };
    const std::vector<std::string_view> parts = PathParts(path);
    if (parts.empty())
        return {};
    std::vector<int> idx;
    const std::string_view head = Split(parts[0], idx);
    const Words words = PartWords(parts[0]);
    if (head == "MusicL" || head == "MusicR") {
        const int ch = head == "MusicL" ? 0 : 1;
        if (parts.size() > 1 && parts[1].starts_with("DynEq"))
            return place(1, ch, words);
        return place(0, ch, words);
    }
    if (head == "MusicSync")
        return place(0, 2, {"Music L/R", "音乐左/右"});
    if (head == "Mic1" || head == "Mic2")
        return place(2, head == "Mic1" ? 0 : 1, words);
    if (head == "MicSync")
        return place(2, 2, {"Mic 1/2", "话筒1/2"});
    if (head == "EchoA" || head == "EchoB" || head == "Reverb")
        return place(3, head == "EchoA" ? 0 : head == "EchoB" ? 1 : 2, words);
    if (head == "Outputs" && idx.size() == 2) {
        static constexpr int kTabOf[8] = {4, 4, 5, 6, 7, 7, 8, 8};
        const int k = idx[1] >= 0 && idx[1] < 8 ? idx[1] : 0;
        return place(kTabOf[k], idx[0] * 10 + k, words);
    }
    if (head == "OutputSync" && idx.size() == 1) {
        static constexpr int kTabOf[4] = {4, 4, 7, 8};
        const int i = idx[0] >= 0 && idx[0] < 4 ? idx[0] : 1;
        if (i != 1)
            return place(kTabOf[i], 99, {"SYNC", "同步"});
    }
    if (head == "OutputMode")
        return place(4, 98, {"Scene", "场景"});
    if (head == "ModeName" || (head == "System" && parts.size() > 1 && !parts[1].starts_with("Reserved"))) {
        const bool header = parts.size() > 1 && (parts[1] == "MusicVolume" || parts[1] == "MicVolume" ||
                                                 parts[1] == "EffectVolume");
        return header ? FieldPlace{-1, {"Header", "页头"}, {"Volumes", "音量"}} : place(9, 0, {"Settings", "设置"});
    }
    return FieldPlace{10000, {"Other", "其他"}, {"Not on a page", "不在页面上"}};
}

Words RecordWords(std::string_view prefix)
{
    Words out;
    for (std::string_view part : PathParts(prefix)) {
        Words w = PartWords(part);
        if (w.en.empty()) {
            if (part == "System")
                continue;
            w.en = w.zh = std::string(part);
        }
        out.en += (out.en.empty() ? "" : " ") + w.en;
        out.zh += (out.zh.empty() ? "" : " ") + w.zh;
    }
    return out;
}

Words LongCaption(const FieldDef& f)
{
    const Words at = Context(f.name);
    return {Join(at.en, f.captionEn, " · "), Join(at.zh, f.captionZh, " · ")};
}

} // namespace kelvo
