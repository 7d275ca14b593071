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
#include "model/FieldRegistry.h"
#include "model/FileDestination.h"
#include "sheet/SheetCurve.h"

namespace kelvo::sheet {

namespace {

// Shown size of a curve picture in the document's pixels (half the drawn size).
constexpr int kShownCurveWidth = kCurveWidth / 2;
constexpr int kShownCurveHeight = kCurveHeight / 2;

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

    void H2(const QString& text, bool newPage)
    {
        html_ += newPage ? QStringLiteral("<h2 style=\"page-break-before: always\">") : QStringLiteral("<h2>");
        html_ += Esc(text) + QStringLiteral("</h2>\n");
    }
    void H3(const QString& text) { html_ += QStringLiteral("<h3>") + Esc(text) + QStringLiteral("</h3>\n"); }
    void TableStart()
    {
        html_ += QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\" "
                                "style=\"border-collapse: collapse; border-color: #999999\">\n");
    }
    void Row(const QStringList& cells, bool head = false)
    {
        html_ += QStringLiteral("<tr>");
        for (const QString& c : cells)
            html_ += (head ? QStringLiteral("<th>") : QStringLiteral("<td>")) + Esc(c) + (head ? QStringLiteral("</th>") : QStringLiteral("</td>"));
        html_ += QStringLiteral("</tr>\n");
    }
    void TableEnd() { html_ += QStringLiteral("</table>\n"); }

    // label/value pairs, two pairs a row
    void Pairs(const std::vector<std::pair<QString, QString>>& pairs)
    {
        TableStart();
        for (std::size_t i = 0; i < pairs.size(); i += 2) {
            QStringList cells{pairs[i].first, pairs[i].second};
            if (i + 1 < pairs.size())
                cells << pairs[i + 1].first << pairs[i + 1].second;
            else
                cells << QString() << QString();
            Row(cells);
        }
        TableEnd();
    }

    void Header();
    void Channel(const SheetChannel& ch, bool newPage);
    void Curve(int view);
    void Bands(const std::string& prefix, int count, const char* markZh, const char* markEn, const std::string& bypass);
    void Crossovers(const std::string& p, bool mainHpf);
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
                           "<body style=\"font-size: 9pt\">\n")
                .arg(Esc(t_("设置单", "Settings sheet")));
    html_ += QStringLiteral("<h1>%1</h1>\n").arg(Esc(t_("设置单 — 模式 %1：%2", "Settings sheet — mode %1: %2").arg(mode, name)));
    html_ += QStringLiteral("<p>%1 %2 &nbsp;&nbsp; %3 %4</p>\n")
                 .arg(Esc(t_("日期：", "Date:")), Esc(src_.when.toString(QStringLiteral("yyyy-MM-dd HH:mm"))),
                      Esc(t_("来源：", "Source:")), Esc(src_.origin));
    Header();
    bool first = true; // the first channel shares the title's page
    for (const SheetChannel& ch : SheetChannels(src_.image, src_.isChinese)) {
        Channel(ch, !first);
        first = false;
    }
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
    std::vector<std::pair<QString, QString>> pairs = {
        {t_("音乐音量", "Music volume"), Value("System.MusicVolume")},
        {t_("话筒音量", "Mic volume"), Value("System.MicVolume")},
        {t_("效果音量", "Effect volume"), Value("System.EffectVolume")},
        {t_("音乐最大音量", "Music max volume"), Value("System.MusicMaxVolume")},
        {t_("话筒最大音量", "Mic max volume"), Value("System.MicMaxVolume")},
        {t_("效果最大音量", "Effect max volume"), Value("System.EffectMaxVolume")},
        {t_("当前模式", "Current mode"), Value("System.CurrentMode")},
        {t_("输入选择", "Input"), Value("System.InputSelect")},
        {t_("模拟灵敏度", "Analog sensitivity"), Value("System.AnalogSensitivity")},
        {t_("音乐变调", "Music key"), Value("System.MusicKey")},
        {t_("幻象电源", "Phantom power"), Value("System.PhantomPower")},
        {t_("红外遥控", "IR remote"), Value("System.IrRemote")},
    };
    static constexpr const char* kInputs[4] = {"VOD", "BGM", "COAX", "OPTI"};
    for (int i = 0; i < 4; ++i)
        pairs.emplace_back(t_("%1 输入增益", "%1 input gain").arg(QLatin1String(kInputs[i])), Value(Idx("System.InputGain", i)) + "dB");
    pairs.emplace_back(t_("场景", "Scene"), Value("OutputMode"));
    pairs.emplace_back(t_("话筒联动", "Mic link"), Value("MicSync"));
    pairs.emplace_back(t_("音乐联动", "Music link"), Value("MusicSync"));
    static constexpr const char* kSyncZh[4] = {"主输出", "备用", "后置", "环绕"};
    static constexpr const char* kSyncEn[4] = {"Main", "Spare", "Rear", "Surround"};
    for (int i = 0; i < 4; ++i)
        if (i != 1) // the spare flag: no page shows it
            pairs.emplace_back(t_("%1 联动", "%1 link").arg(t_(kSyncZh[i], kSyncEn[i])), Value(Idx("OutputSync", i)));
    Pairs(pairs);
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

void Writer::Bands(const std::string& p, int count, const char* markZh, const char* markEn, const std::string& bypass)
{
    H3(t_("%1（直通：%2）", "%1 (bypass: %2)").arg(t_(markZh, markEn), Value(bypass)));
    TableStart();
    const QStringList head{t_("段", "Band"), t_("类型", "Type"), t_("频率", "Freq"), t_("增益", "Gain"), QStringLiteral("Q")};
    Row(count > 1 ? head + head : head, true);
    for (int i = 0; i < count; i += 2) {
        QStringList cells;
        for (int k = i; k < i + 2 && k < count; ++k) {
            const std::string b = Idx(p, k);
            cells << QString::number(k + 1) << Value(b + ".Type") << Value(b + ".Freq") << Value(b + ".Gain") << Value(b + ".Q");
        }
        while (count > 1 && cells.size() < 10)
            cells << QString();
        Row(cells);
    }
    TableEnd();
}

void Writer::Crossovers(const std::string& p, bool mainHpf)
{
    H3(t_("分频器", "Crossovers"));
    TableStart();
    Row({QString(), t_("类型", "Type"), t_("频率", "Freq")}, true);
    Row({t_("高通", "High-pass"), Value(p + ".Hpf.Type"), Value(p + ".Hpf.Freq")});
    Row({t_("低通", "Low-pass"), Value(p + ".Lpf.Type"), Value(p + ".Lpf.Freq")});
    if (mainHpf)
        Row({t_("主高通", "Main high-pass"), Value(p + ".MainHpf.Type"), Value(p + ".MainHpf.Freq")});
    TableEnd();
}

void Writer::Dynamics(const std::string& p, const std::vector<std::pair<const char*, QString>>& blocks)
{
    if (blocks.empty())
        return;
    H3(t_("动态", "Dynamics"));
    TableStart();
    Row({QString(), t_("阈值", "Threshold"), t_("启动时间", "Attack"), t_("恢复时间", "Release"), t_("压缩比", "Ratio")}, true);
    for (const auto& [block, title] : blocks) {
        const std::string b = p + "." + block;
        FieldRef ratio;
        Row({title, Value(b + ".Threshold"), Value(b + ".Attack"), Value(b + ".Release"),
             LookupField(b + ".Ratio", ratio) ? Value(b + ".Ratio") : QStringLiteral("—")});
    }
    TableEnd();
}

void Writer::DynEq(const std::string& p)
{
    H3(t_("动态均衡", "Dynamic EQ"));
    TableStart();
    Row({t_("段", "Band"), t_("类型", "Type"), t_("频率", "Freq"), t_("增益", "Gain"), QStringLiteral("Q"),
         t_("阈值", "Threshold"), t_("启动时间", "Attack"), t_("恢复时间", "Release"), t_("压缩比", "Ratio")},
        true);
    for (int i = 0; i < 3; ++i) {
        const std::string b = Idx(p + ".DynEq", i);
        Row({QString::number(i + 1), Value(b + ".Type"), Value(b + ".Freq"), Value(b + ".Gain"), Value(b + ".Q"),
             Value(b + ".Threshold"), Value(b + ".Attack"), Value(b + ".Release"), Value(b + ".Ratio")});
    }
    TableEnd();
}

void Writer::Channel(const SheetChannel& ch, bool newPage)
{
    const std::string& p = ch.prefix;
    H2(ch.title, newPage);
    Curve(ch.view);
    std::vector<std::pair<QString, QString>> other;
    auto add = [&](const char* zh, const char* en, const std::string& field) { other.emplace_back(t_(zh, en), Value(p + "." + field)); };
    auto exciters = [&] {
        add("低音激励 频率", "Low exciter freq", "LowExciter.Freq");
        add("低音激励 谐波量", "Low exciter harmonic", "LowExciter.Harmonic");
        add("低音激励 音色", "Low exciter timbre", "LowExciter.Timbre");
        add("高音激励 频率", "High exciter freq", "HighExciter.Freq");
        add("高音激励 谐波量", "High exciter harmonic", "HighExciter.Harmonic");
        add("高音激励 音色", "High exciter timbre", "HighExciter.Timbre");
    };
    auto wetDry = [&] {
        add("湿声电平", "Wet level", "WetLevel");
        add("湿声相位", "Wet phase", "WetPhase");
        add("干声电平", "Dry level", "DryLevel");
        add("干声相位", "Dry phase", "DryPhase");
    };
    const int view = ch.view;
    if (view <= 1) { // music
        Bands(p + ".Eq", sizeof(MusicChannel::Eq) / sizeof(EqBand), "均衡", "EQ bands", p + ".EqBypass");
        Bands(p + ".EqExtra", sizeof(MusicChannel::EqExtra) / sizeof(EqBand), "附加均衡", "Extra EQ bands", p + ".EqExtraBypass");
        Crossovers(p, true);
        // Only the left channel's compressor and gate are edited and sent.
        if (view == 0)
            Dynamics(p, {{"Comp", t_("压限器", "Compressor")}, {"Gate", t_("噪声门", "Noise gate")}});
        DynEq(p);
        exciters();
    } else if (view <= 3) { // microphones
        Bands(p + ".Eq", sizeof(MicChannel::Eq) / sizeof(EqBand), "均衡", "EQ bands", p + ".EqBypass");
        Bands(p + ".EqExtra", sizeof(MicChannel::EqExtra) / sizeof(EqBand), "附加均衡", "Extra EQ bands", p + ".EqExtraBypass");
        Crossovers(p, false);
        Dynamics(p, {{"Comp", t_("压限器", "Compressor")}, {"Gate", t_("噪声门", "Noise gate")}});
        add("电平", "Level", "Level");
        add("反馈抑制", "Feedback", "Feedback");
        exciters();
    } else if (view <= 5) { // echoes
        Bands(p + ".Eq", sizeof(EchoBlock::Eq) / sizeof(EqBand), "均衡", "EQ bands", p + ".EqBypass");
        Crossovers(p, false);
        wetDry();
        add("预延时", "Pre-delay", "PreDelay");
        add("右声道预延时", "Right pre-delay", "RightPreDelay");
        add("延时", "Delay", "Delay");
        add("右声道延时", "Right delay", "RightDelay");
        add("重复", "Repeat", "Repeat");
    } else if (view == 6) { // reverb
        Bands(p + ".Eq", sizeof(ReverbBlock::Eq) / sizeof(EqBand), "均衡", "EQ bands", p + ".EqBypass");
        Crossovers(p, false);
        wetDry();
        add("预延时", "Pre-delay", "PreDelay");
        add("混响时间", "Reverb time", "Time");
    } else { // outputs
        const int k = view - kFirstOutputView;
        Bands(p + ".Eq", sizeof(OutputChannel::Eq) / sizeof(EqBand), "均衡", "EQ bands", p + ".EqBypass");
        Crossovers(p, false);
        // The limiter works in these channels only.
        if (k == 0 || k == 2 || k == 3 || k == 4 || k == 6)
            Dynamics(p, {{"Limiter", t_("限幅器", "Limiter")}});
        add("静音", "Mute", "Mute");
        add("延时（距离）", "Delay (distance)", "Delay");
        static constexpr const char* kMixZh[5] = {"音乐", "话筒", "回声 A", "回声 B", "混响"};
        static constexpr const char* kMixEn[5] = {"Music", "Mic", "Echo A", "Echo B", "Reverb"};
        for (int s = 0; s < 5; ++s) {
            const std::string m = Idx("Mix", s);
            other.emplace_back(t_("%1 电平", "%1 level").arg(t_(kMixZh[s], kMixEn[s])), Value(p + "." + m + ".Level"));
            other.emplace_back(t_("%1 相位", "%1 phase").arg(t_(kMixZh[s], kMixEn[s])), Value(p + "." + m + ".Phase"));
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
    font.setPointSizeF(9.0);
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
    SheetDocument(source)->print(&device);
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
