#include "sheet/SettingsSheet.h"

#include <QBuffer>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QFile>
#include <QTextDocument>
#include <QUrl>

#include <cstring>
#include <filesystem>
#include <string>
#include <span>

#include "dsp/ChannelCurve.h"
#include "model/FieldCaptions.h"
#include "model/FieldRegistry.h"
#include "model/FileDestination.h"
#include "sheet/SheetCurve.h"
#include "sheet/SheetPages.h"

namespace kelvo::sheet {

namespace {

// Shown size of a curve picture in the document's pixels (half the drawn size).
constexpr int kShownCurveWidth = kCurveWidth * 2 / 7;
constexpr int kShownCurveHeight = kCurveHeight * 2 / 7;
constexpr int kUnityGainCode = 120; // 0 dB

struct Lang {
    int zh = 0;
    QString operator()(const char* chinese, const char* english) const { return QString::fromUtf8(zh ? chinese : english); }
};

QString Esc(const QString& s) { return s.toHtmlEscaped(); }

class Writer {
public:
    Writer(const SheetSource& src, bool embed) : src_(src), t_{src.isChinese}, embed_(embed) {}

    QString Build();

private:
    // The shown text of a registry field; passwords and reserved bytes are never asked for.
    QString Value(const std::string& name) const
    {
        FieldRef ref;
        if (!LookupField(name, ref) || ref.def->kind == FieldKind::Secret || ref.def->kind == FieldKind::Raw)
            return QStringLiteral("?");
        const auto record = ref.block == Block::System
                                ? std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&src_.system), sizeof(SystemBlock))
                                : std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&src_.image), sizeof(ParamImage));
        return QString::fromStdString(FormatField(*ref.def, record, false));
    }

    // The field's caption as its page shows it, after the block it sits in when the page
    // shows several ("low exciter · Freq").
    QString Caption(const std::string& name) const
    {
        FieldRef ref;
        if (!LookupField(name, ref))
            return QString::fromStdString(name);
        const std::vector<std::string_view> parts = PathParts(name);
        const std::string caption = t_.zh ? ref.def->captionZh : ref.def->captionEn;
        if (parts.size() < 3)
            return QString::fromStdString(caption);
        const Words block = RecordWords(parts[1]);
        return QString::fromStdString(block.In(t_.zh != 0) + " · " + caption);
    }
    QString Caption(const char* name) const { return Caption(std::string(name)); }
    QString PlainCaption(const std::string& name) const
    {
        FieldRef ref;
        return LookupField(name, ref) ? QString::fromStdString(t_.zh ? ref.def->captionZh : ref.def->captionEn)
                                      : QString::fromStdString(name);
    }

    void H2(const QString& text, bool newPage)
    {
        html_ += newPage ? QStringLiteral("<h2 style=\"page-break-before: always\">")
                         : QStringLiteral("<h2 style=\"margin-top: 8px; margin-bottom: 2px\">");
        html_ += Esc(text) + QStringLiteral("</h2>\n");
    }
    void H3(const QString& text)
    {
        html_ += QStringLiteral("<p style=\"margin-top: 4px; margin-bottom: 1px\"><b>") + Esc(text) + QStringLiteral("</b></p>\n");
    }
    void TableStart()
    {
        html_ += QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\" "
                                "style=\"border-collapse: collapse; border-color: #999999\">\n");
    }
    // A head row is repeated above the rest of a table that a page end cuts.
    void Row(const QStringList& cells, bool head = false)
    {
        html_ += head ? QStringLiteral("<thead><tr>") : QStringLiteral("<tr>");
        for (const QString& c : cells)
            html_ += (head ? QStringLiteral("<th>") : QStringLiteral("<td>")) + Esc(c) + (head ? QStringLiteral("</th>") : QStringLiteral("</td>"));
        html_ += head ? QStringLiteral("</tr></thead>\n") : QStringLiteral("</tr>\n");
    }
    void TableEnd() { html_ += QStringLiteral("</table>\n"); }

    // label/value pairs, three pairs a row
    void Pairs(const std::vector<std::pair<QString, QString>>& pairs)
    {
        TableStart();
        for (std::size_t i = 0; i < pairs.size(); i += 3) {
            QStringList cells;
            for (std::size_t k = i; k < i + 3; ++k)
                cells << (k < pairs.size() ? pairs[k].first : QString()) << (k < pairs.size() ? pairs[k].second : QString());
            Row(cells);
        }
        TableEnd();
    }

    void Header();
    void Summary();
    void Channel(const SheetChannel& ch, bool newPage);
    void Curve(int view);
    void Bands(const std::string& prefix, int count, const char* markZh, const char* markEn, const std::string& bypass);
    void Crossovers(const std::string& p, bool mainHpf, std::vector<std::pair<QString, QString>>& pairs);
    void Dynamics(const std::string& p, const std::vector<std::pair<const char*, QString>>& blocks);
    void DynEq(const std::string& p);

    const SheetSource& src_;
    Lang t_;
    bool embed_;
    QString html_;
};

std::string Idx(const std::string& base, int i) { return base + "[" + std::to_string(i) + "]"; }

QString Writer::Build()
{
    const QString mode = Value("System.CurrentMode");
    const QString name = Value("ModeName");
    html_ = QStringLiteral("<html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                           "<body style=\"font-size: 8pt\">\n")
                .arg(Esc(t_("设置单", "Settings sheet")));
    html_ += QStringLiteral("<h1>%1</h1>\n").arg(Esc(t_("设置单 — 模式 %1：%2", "Settings sheet — mode %1: %2").arg(mode, name)));
    html_ += QStringLiteral("<p>%1 %2 &nbsp;&nbsp; %3 %4</p>\n")
                 .arg(Esc(t_("日期：", "Date:")), Esc(src_.when.toString(QStringLiteral("yyyy-MM-dd HH:mm"))),
                      Esc(t_("来源：", "Source:")), Esc(src_.origin));
    Summary();
    Header();
    // Channels follow one another; the printed form keeps each table whole on a page.
    for (const SheetChannel& ch : SheetChannels(src_.image, src_.isChinese))
        Channel(ch, false);
    if (OutputGroupForViews(src_.image) == 0) {
        H2(t_("输出", "Outputs"), true);
        html_ += QStringLiteral("<p>%1</p>\n").arg(Esc(t_("输出模式 %1 不对应任何场景。", "OutputMode %1 names no scene.")
                                                          .arg(src_.image.OutputMode)));
    }
    html_ += QStringLiteral("</body></html>\n");
    return html_;
}

void Writer::Header()
{
    H2(t_("音量与系统设置", "Header volumes and system settings"), false);
    std::vector<std::pair<QString, QString>> pairs;
    for (const char* f : {"System.MusicVolume", "System.MicVolume", "System.EffectVolume", "System.MusicMaxVolume",
                          "System.MicMaxVolume", "System.EffectMaxVolume", "System.CurrentMode", "System.InputSelect",
                          "System.AnalogSensitivity", "System.MusicKey", "System.PhantomPower", "System.IrRemote"})
        pairs.emplace_back(Caption(f), Value(f));
    for (int i = 0; i < 4; ++i)
        pairs.emplace_back(Caption(Idx("System.InputGain", i)), Value(Idx("System.InputGain", i)) + "dB");
    pairs.emplace_back(Caption("OutputMode"), Value("OutputMode"));
    pairs.emplace_back(t_("话筒同步", "Mic SYNC"), Value("MicSync"));
    pairs.emplace_back(t_("音乐同步", "Music SYNC"), Value("MusicSync"));
    static constexpr const char* kSyncZh[4] = {"主输出", "备用", "后置", "环绕"};
    static constexpr const char* kSyncEn[4] = {"Main", "Spare", "Rear", "Surround"};
    for (int i = 0; i < 4; ++i)
        if (i != 1) // the spare flag: no page shows it
            pairs.emplace_back(t_("%1 同步", "%1 SYNC").arg(t_(kSyncZh[i], kSyncEn[i])), Value(Idx("OutputSync", i)));
    Pairs(pairs);
}

// What an installer reads first: where, which mode and scene, how loud, what is silent,
// and which channels are shaped by EQ.
void Writer::Summary()
{
    H2(t_("摘要", "Summary"), false);
    std::vector<std::pair<QString, QString>> pairs = {
        {t_("房间", "Room"), src_.origin},
        {t_("模式", "Mode"), Value("System.CurrentMode") + QStringLiteral(" — ") + Value("ModeName")},
        {Caption("OutputMode"), Value("OutputMode")},
    };
    for (const char* f : {"System.MusicVolume", "System.MicVolume", "System.EffectVolume"})
        pairs.emplace_back(Caption(f), Value(f));
    QStringList muted, shaped;
    for (const char* f : {"System.MusicVolume", "System.MicVolume", "System.EffectVolume"})
        if (Value(f).endsWith(QLatin1String(" muted")))
            muted << Caption(f);
    for (const SheetChannel& ch : SheetChannels(src_.image, src_.isChinese)) {
        FieldRef mute;
        if (LookupField(ch.prefix + ".Mute", mute) && Value(ch.prefix + ".Mute") == QLatin1String("ON"))
            muted << ch.title;
        int active = 0;
        for (int i = 0; i < 20; ++i) {
            FieldRef type;
            const std::string b = Idx(ch.prefix + ".Eq", i);
            if (!LookupField(b + ".Type", type))
                break;
            if (Value(b + ".Type") != QLatin1String("BY") && !Value(b + ".Gain").startsWith(QLatin1String("0.0dB")))
                ++active;
        }
        if (active > 0 && Value(ch.prefix + ".EqBypass") != QLatin1String("ON"))
            shaped << t_("%1（%2 段）", "%1 (bands: %2)").arg(ch.title).arg(active);
    }
    pairs.emplace_back(t_("静音", "Muted"), muted.isEmpty() ? t_("无", "nothing") : muted.join(QStringLiteral(", ")));
    pairs.emplace_back(t_("带均衡的通道", "Channels with EQ"),
                       shaped.isEmpty() ? t_("无", "none") : shaped.join(QStringLiteral(", ")));
    Pairs(pairs);
    // Said once for every curve below; the pictures carry the units on their axes too.
    html_ += QStringLiteral("<p style=\"font-size: 7pt\">%1</p>\n")
                 .arg(Esc(t_("曲线：纵轴为电平 dB（-24 至 +24 dB），横轴为频率 Hz（20 Hz 至 20 kHz）。",
                             "Curves: vertical axis level in dB (-24 to +24 dB), horizontal axis frequency in Hz "
                             "(20 Hz to 20 kHz).")));
}

void Writer::Curve(int view)
{
    const QString alt = t_("曲线", "curve");
    QString src = QStringLiteral("curve-%1.png").arg(view);
    if (embed_) {
        DbArray db{};
        ViewResponse(src_.image, view, db);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        CurvePicture(db).save(&buffer, "PNG");
        src = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    }
    html_ += QStringLiteral("<p><img src=\"%1\" width=\"%2\" height=\"%3\" alt=\"%4\"></p>\n")
                 .arg(src)
                 .arg(kShownCurveWidth)
                 .arg(kShownCurveHeight)
                 .arg(Esc(alt));
}

// Bypassed bands and bands at 0 dB change nothing: runs of them fold into one line.
void Writer::Bands(const std::string& p, int count, const char* markZh, const char* markEn, const std::string& bypass)
{
    const QString title = t_("%1（直通：%2）", "%1 (bypass: %2)").arg(t_(markZh, markEn), Value(bypass));
    enum class Kind { Active, Bypass, Flat };
    std::vector<Kind> kinds;
    for (int i = 0; i < count; ++i) {
        const std::string b = Idx(p, i);
        FieldRef type, gain;
        int typeCode = 0, gainCode = 0;
        const auto record = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&src_.image), sizeof(ParamImage));
        if (LookupField(b + ".Type", type))
            ReadCode(*type.def, record, typeCode);
        if (LookupField(b + ".Gain", gain))
            ReadCode(*gain.def, record, gainCode);
        kinds.push_back(typeCode == 0 ? Kind::Bypass : gainCode == kUnityGainCode ? Kind::Flat : Kind::Active);
    }
    if (std::all_of(kinds.begin(), kinds.end(), [&](Kind k) { return k == kinds.front() && k != Kind::Active; })) {
        H3(title + QStringLiteral(" — ") + t_("第 1–%1 段：%2", "bands 1–%1: %2")
                                  .arg(count)
                                  .arg(kinds.front() == Kind::Bypass ? t_("直通", "bypass") : t_("0 dB，无作用", "flat (0 dB)")));
        return;
    }
    H3(title);
    TableStart();
    // Two bands a row; a folded run takes a row of its own.
    const QStringList head{t_("段", "Band"), PlainCaption(p + "[0].Type"), PlainCaption(p + "[0].Freq"),
                           PlainCaption(p + "[0].Gain"), PlainCaption(p + "[0].Q")};
    Row(head + head, true);
    QStringList pending;
    const auto flush = [&] {
        if (pending.isEmpty())
            return;
        while (pending.size() < 10)
            pending << QString();
        Row(pending);
        pending.clear();
    };
    for (int i = 0; i < count;) {
        const Kind kind = kinds[static_cast<std::size_t>(i)];
        int end = i;
        while (end + 1 < count && kind != Kind::Active && kinds[static_cast<std::size_t>(end + 1)] == kind)
            ++end;
        if (kind == Kind::Active) {
            const std::string b = Idx(p, i);
            pending << QString::number(i + 1) << Value(b + ".Type") << Value(b + ".Freq") << Value(b + ".Gain") << Value(b + ".Q");
            if (pending.size() == 10)
                flush();
        } else {
            flush();
            const QString which = end > i ? t_("第 %1–%2 段", "bands %1–%2").arg(i + 1).arg(end + 1)
                                          : t_("第 %1 段", "band %1").arg(i + 1);
            const QString what = kind == Kind::Bypass ? t_("直通", "bypass") : t_("0 dB，无作用", "flat (0 dB)");
            html_ += QStringLiteral("<tr><td colspan=\"10\">%1: %2</td></tr>\n").arg(Esc(which), Esc(what));
        }
        i = end + 1;
    }
    flush();
    TableEnd();
}

void Writer::Crossovers(const std::string& p, bool mainHpf, std::vector<std::pair<QString, QString>>& pairs)
{
    for (const char* f : {".Hpf", ".Lpf", ".MainHpf"}) {
        if (f[1] == 'M' && !mainHpf)
            continue;
        const std::string c = p + f;
        pairs.emplace_back(PlainCaption(c + ".Type"), Value(c + ".Type") + QStringLiteral(" ") + Value(c + ".Freq"));
    }
}

void Writer::Dynamics(const std::string& p, const std::vector<std::pair<const char*, QString>>& blocks)
{
    if (blocks.empty())
        return;
    H3(t_("动态", "Dynamics"));
    TableStart();
    // The first block's captions head the columns, as its page words them.
    const std::string head = p + "." + blocks.front().first;
    FieldRef ratio;
    Row({QString(), PlainCaption(head + ".Threshold"), PlainCaption(head + ".Attack"), PlainCaption(head + ".Release"),
         LookupField(head + ".Ratio", ratio) ? PlainCaption(head + ".Ratio") : QString()},
        true);
    for (const auto& [block, title] : blocks) {
        const std::string b = p + "." + block;
        FieldRef blockRatio;
        Row({title, Value(b + ".Threshold"), Value(b + ".Attack"), Value(b + ".Release"),
             LookupField(b + ".Ratio", blockRatio) ? Value(b + ".Ratio") : QStringLiteral("—")});
    }
    TableEnd();
}

void Writer::DynEq(const std::string& p)
{
    std::vector<int> active;
    for (int i = 0; i < 3; ++i)
        if (Value(Idx(p + ".DynEq", i) + ".Type") != QLatin1String("BY"))
            active.push_back(i);
    if (active.empty()) {
        H3(t_("动态均衡 — 第 1–3 段：直通", "Dynamic EQ — bands 1–3: bypass"));
        return;
    }
    H3(t_("动态均衡", "Dynamic EQ"));
    TableStart();
    const std::string first = Idx(p + ".DynEq", 0);
    QStringList head{t_("段", "Band")};
    for (const char* f : {".Type", ".Freq", ".Gain", ".Q", ".Threshold", ".Attack", ".Release", ".Ratio"})
        head << PlainCaption(first + f);
    Row(head, true);
    for (int i : active) {
        const std::string b = Idx(p + ".DynEq", i);
        QStringList cells{QString::number(i + 1)};
        for (const char* f : {".Type", ".Freq", ".Gain", ".Q", ".Threshold", ".Attack", ".Release", ".Ratio"})
            cells << Value(b + f);
        Row(cells);
    }
    TableEnd();
}

void Writer::Channel(const SheetChannel& ch, bool newPage)
{
    const std::string& p = ch.prefix;
    H2(ch.title, newPage);
    Curve(ch.view);
    std::vector<std::pair<QString, QString>> other;
    // Labelled as the pages label them, with the block they sit in.
    auto add = [&](const std::string& field) { other.emplace_back(Caption(p + "." + field), Value(p + "." + field)); };
    auto exciters = [&] {
        for (const char* e : {"LowExciter", "HighExciter"})
            for (const char* f : {".Freq", ".Harmonic", ".Timbre"})
                add(std::string(e) + f);
    };
    auto wetDry = [&] {
        for (const char* f : {"WetLevel", "WetPhase", "DryLevel", "DryPhase"})
            add(f);
    };
    const int view = ch.view;
    if (view <= 1) { // music
        Bands(p + ".Eq", sizeof(MusicChannel::Eq) / sizeof(EqBand), "均衡", "EQ bands", p + ".EqBypass");
        Bands(p + ".EqExtra", sizeof(MusicChannel::EqExtra) / sizeof(EqBand), "附加均衡", "Extra EQ bands", p + ".EqExtraBypass");
        Crossovers(p, true, other);
        // Only the left channel's compressor and gate are edited and sent.
        if (view == 0)
            Dynamics(p, {{"Comp", t_("压限器", "Compressor")}, {"Gate", t_("噪声门", "Noise gate")}});
        DynEq(p);
        exciters();
    } else if (view <= 3) { // microphones
        Bands(p + ".Eq", sizeof(MicChannel::Eq) / sizeof(EqBand), "均衡", "EQ bands", p + ".EqBypass");
        Bands(p + ".EqExtra", sizeof(MicChannel::EqExtra) / sizeof(EqBand), "附加均衡", "Extra EQ bands", p + ".EqExtraBypass");
        Crossovers(p, false, other);
        Dynamics(p, {{"Comp", t_("压限器", "Compressor")}, {"Gate", t_("噪声门", "Noise gate")}});
        add("Level");
        add("Feedback");
        exciters();
    } else if (view <= 5) { // echoes
        Bands(p + ".Eq", sizeof(EchoBlock::Eq) / sizeof(EqBand), "均衡", "EQ bands", p + ".EqBypass");
        Crossovers(p, false, other);
        wetDry();
        add("PreDelay");
        add("RightPreDelay");
        add("Delay");
        add("RightDelay");
        add("Repeat");
    } else if (view == 6) { // reverb
        Bands(p + ".Eq", sizeof(ReverbBlock::Eq) / sizeof(EqBand), "均衡", "EQ bands", p + ".EqBypass");
        Crossovers(p, false, other);
        wetDry();
        add("PreDelay");
        add("Time");
    } else { // outputs
        const int k = view - kFirstOutputView;
        Bands(p + ".Eq", sizeof(OutputChannel::Eq) / sizeof(EqBand), "均衡", "EQ bands", p + ".EqBypass");
        Crossovers(p, false, other);
        // The limiter works in these channels only.
        if (k == 0 || k == 2 || k == 3 || k == 4 || k == 6)
            Dynamics(p, {{"Limiter", t_("限幅器", "Limiter")}});
        add("Mute");
        add("Delay");
        // Each source's level with its phase, as the page puts the phase button beside it.
        for (int s = 0; s < 5; ++s) {
            const std::string m = p + "." + Idx("Mix", s);
            other.emplace_back(PlainCaption(m + ".Level"), Value(m + ".Level") + QStringLiteral(" · ") + Value(m + ".Phase"));
        }
    }
    if (!other.empty()) {
        H3(t_("电平、延时、静音与相位", "Levels, delays, mutes and phases"));
        Pairs(other);
    }
}

} // namespace

std::vector<SheetChannel> SheetChannels(const ParamImage& image, int isChinese)
{
    const Lang t{isChinese};
    std::vector<SheetChannel> out = {
        {t("音乐 左", "Music L"), "MusicL", 0}, {t("音乐 右", "Music R"), "MusicR", 1},
        {t("话筒 1", "Mic 1"), "Mic1", 2},     {t("话筒 2", "Mic 2"), "Mic2", 3},
        {t("回声 A", "Echo A"), "EchoA", 4},   {t("回声 B", "Echo B"), "EchoB", 5},
        {t("混响", "Reverb"), "Reverb", 6},
    };
    const int group = OutputGroupForViews(image);
    if (group == 0)
        return out;
    static constexpr const char* kOutZh[kOutputChannels] = {"主输出 左", "主输出 右", "中置",   "超低音",
                                                            "后置 左",   "后置 右",   "环绕 左", "环绕 右"};
    static constexpr const char* kOutEn[kOutputChannels] = {"Main L", "Main R", "Center",     "SUB",
                                                            "Rear L", "Rear R", "Surround L", "Surround R"};
    FieldRef scene;
    LookupField("OutputMode", scene);
    const QString sceneName = QString::fromStdString(FormatCode(*scene.def, image.OutputMode));
    for (int k = 0; k < kOutputChannels; ++k)
        out.push_back({t(kOutZh[k], kOutEn[k]) + QStringLiteral(" (") + sceneName + QStringLiteral(")"),
                       "Outputs[" + std::to_string(group - 1) + "][" + std::to_string(k) + "]", kFirstOutputView + k});
    return out;
}

QString SheetHtml(const SheetSource& source, bool embedImages) { return Writer(source, embedImages).Build(); }

std::unique_ptr<QTextDocument> SheetDocument(const SheetSource& source)
{
    auto doc = std::make_unique<QTextDocument>();
    QFont font = doc->defaultFont();
    font.setPointSizeF(8.0);
    doc->setDefaultFont(font);
    for (const SheetChannel& ch : SheetChannels(source.image, source.isChinese)) {
        DbArray db{};
        ViewResponse(source.image, ch.view, db);
        doc->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("curve-%1.png").arg(ch.view)), CurvePicture(db));
    }
    doc->setHtml(SheetHtml(source, false));
    return doc;
}

void PrintSheet(const SheetSource& source, QPagedPaintDevice& device)
{
    const std::unique_ptr<QTextDocument> doc = SheetDocument(source);
    PaginateTables(*doc, device, source.isChinese ? QStringLiteral("（续）") : QStringLiteral(" (continued)"));
    PrintPages(*doc, device);
}

QByteArray SheetPdf(const SheetSource& source, Paper paper)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setTitle(source.isChinese ? QStringLiteral("设置单") : QStringLiteral("Settings sheet"));
        pdf.setCreator(QStringLiteral("Kelvo"));
        pdf.setPageLayout(QPageLayout(QPageSize(paper == Paper::A4 ? QPageSize::A4 : QPageSize::Letter), QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter)); // the document keeps 2 cm
        PrintSheet(source, pdf);
    } // the writer finishes the document when it goes
    return bytes;
}

QByteArray SheetHtmlFile(const SheetSource& source) { return SheetHtml(source, true).toUtf8(); }

namespace {

// Through the one save every writer uses: no FIFO, device or folder replaced, whole or not at all.
bool Save(const QString& path, const QByteArray& bytes, QString& error)
{
#ifdef Q_OS_WIN
    const std::filesystem::path native(path.toStdWString());
#else
    const std::filesystem::path native(QFile::encodeName(path).toStdString());
#endif
    std::string why;
    if (SaveWhole(native, reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()),
                  FileUse::Shared, why))
        return true;
    error = QString::fromLocal8Bit(why);
    return false;
}

} // namespace

bool WriteSheetPdf(const SheetSource& source, const QString& path, Paper paper, QString& error)
{
    if (std::string why; !CanSave(
#ifdef Q_OS_WIN
            std::filesystem::path(path.toStdWString()),
#else
            std::filesystem::path(QFile::encodeName(path).toStdString()),
#endif
            why)) {
        error = QString::fromLocal8Bit(why);
        return false;
    }
    return Save(path, SheetPdf(source, paper), error);
}

bool WriteSheetHtml(const SheetSource& source, const QString& path, QString& error)
{
    return Save(path, SheetHtmlFile(source), error);
}

} // namespace kelvo::sheet
