// kelvoctl sheet: the PDF of a random preset read back with pdftotext (poppler-utils),
// in both languages and both paper sizes, the HTML form, and the sheet of the simulator.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <random>
#include <set>
#include <string>

#include "model/Codecs.h"
#include "model/FieldRegistry.h"
#include "model/ImageOps.h"
#include "model/Presets.h"
#include "model/Records.h"
#include "sim/SimMemory.h"
#include "sim_process.h"

namespace kelvo {
namespace {

using namespace clitest;

constexpr const char* kChannelsEn[] = {"Music L", "Music R", "Mic 1", "Mic 2", "Echo A", "Echo B", "Reverb"};
constexpr const char* kOutputsEn[] = {"Main L", "Main R", "Center", "SUB", "Rear L", "Rear R", "Surround L", "Surround R"};
constexpr const char* kChannelsZh[] = {"音乐 左", "音乐 右", "话筒 1", "话筒 2", "回声 A", "回声 B", "混响"};
constexpr const char* kOutputsZh[] = {"主输出 左", "主输出 右", "中置", "超低音", "后置 左", "后置 右", "环绕 左", "环绕 右"};
constexpr const char* kScenes[] = {"Auto", "Sing", "Disco", "Decode"};

// Every number field a random code in its range; passwords of our own.
struct RandomPreset {
    SystemBlock sys{};
    ParamImage img{};
    explicit RandomPreset(unsigned seed)
    {
        std::mt19937 rng(seed);
        for (const FieldRegistry* reg : {&FieldRegistry::ForImage(), &FieldRegistry::ForSystem()}) {
            std::span<std::uint8_t> rec = reg->block() == Block::System ? std::span<std::uint8_t>(Bytes(sys), sizeof sys)
                                                                         : std::span<std::uint8_t>(Bytes(img), sizeof img);
            for (const FieldDef& f : reg->Fields())
                if (f.kind == FieldKind::Number)
                    WriteCode(f, rec, std::uniform_int_distribution<int>(f.minCode, f.maxCode)(rng));
        }
        img.OutputMode = static_cast<std::uint8_t>(1 + seed % 3);
        StringToFixedText("Room 12 <b>&amp;", kModeNameSize, img.ModeName);
        std::memcpy(sys.SystemPassword, "918273", 6);
        std::memcpy(sys.PanelPassword, "6450", 4);
    }
    // A field as the pages show it, in the image as a load leaves it (link copies applied).
    std::string Shown(const std::string& name) const
    {
        ParamImage linked = img;
        ApplyLinksToImage(linked);
        FieldRef ref;
        EXPECT_TRUE(LookupField(name, ref)) << name;
        if (ref.block == Block::System)
            return FormatField(*ref.def, std::span<const std::uint8_t>(Bytes(sys), sizeof sys), false);
        return FormatField(*ref.def, std::span<const std::uint8_t>(Bytes(linked), sizeof linked), false);
    }
};

QString Tool(const char* name)
{
    const QString path = QStandardPaths::findExecutable(QLatin1String(name));
    EXPECT_FALSE(path.isEmpty()) << name << " is missing: install poppler-utils (scripts/setup.sh does)";
    return path;
}

QString PdfText(const QString& pdf)
{
    const Result r = RunProcess(Tool("pdftotext"), {pdf, "-"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    return r.out;
}

class Sheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
#if defined(__SANITIZE_ADDRESS__)
        // LeakSanitizer's scan of dynamic thread-local storage faults on this glibc at the
        // exit of some sheet runs ("Tracer caught signal 11", a bogus DTLS range): kelvoctl
        // is checked here without that scan, and the thread-local allocations of glib it
        // then takes for lost are left aside. Every other check stays on.
        QFile supp(Path("lsan.supp"));
        ASSERT_TRUE(supp.open(QIODevice::WriteOnly) && supp.write("leak:libglib-2.0.so\n") > 0);
        supp.close();
        savedLsan = qgetenv("LSAN_OPTIONS");
        qputenv("LSAN_OPTIONS", "use_tls=0:suppressions=" + Path("lsan.supp").toLocal8Bit());
#endif
    }
#if defined(__SANITIZE_ADDRESS__)
    void TearDown() override { qputenv("LSAN_OPTIONS", savedLsan); }
    QByteArray savedLsan;
#endif
    QString Path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    QTemporaryDir dir;
};

// The text from one channel title to the next, found in order.
std::vector<QString> Sections(const QString& text, const QStringList& titles)
{
    std::vector<QString> out;
    // The channels follow the summary and the system settings, which name channels too.
    qsizetype at = std::max(text.indexOf(QLatin1String("Header volumes and system settings")),
                            text.indexOf(QString::fromUtf8("音量与系统设置")));
    at = std::max<qsizetype>(at, 0);
    std::vector<qsizetype> starts;
    for (const QString& t : titles) {
        at = text.indexOf(t, at);
        if (at < 0) {
            ADD_FAILURE() << "no channel title " << t.toStdString() << " (or out of order)";
            return out;
        }
        starts.push_back(at);
        at += t.size();
    }
    starts.push_back(text.size());
    for (std::size_t i = 0; i + 1 < starts.size(); ++i)
        out.push_back(text.mid(starts[i], starts[i + 1] - starts[i]));
    return out;
}

TEST_F(Sheet, RandomPresetShowsEveryChannelWithItsValuesAndNoPassword)
{
    for (unsigned seed : {7u, 8u, 9u}) { // one per output scene
        SCOPED_TRACE(seed);
        const RandomPreset p(seed);
        WriteBytes(Path("room.dia"), EncodeModeFile(p.sys, p.img));
        const Result r = Kelvoctl({"sheet", Path("room.dia"), "-o", Path("room.pdf"), "--lang", "en"});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QString text = PdfText(Path("room.pdf"));
        EXPECT_TRUE(text.contains(QString::fromUtf8("Settings sheet — mode "))) << text.left(200).toStdString();
        EXPECT_TRUE(text.simplified().contains(QLatin1String("Room 12 <b>&amp;"))) << "the name is shown as it stands";
        EXPECT_TRUE(text.contains(QString::fromStdString(p.Shown("System.MusicVolume"))));
        EXPECT_TRUE(text.contains(QString::fromStdString(p.Shown("System.InputSelect"))));
        EXPECT_FALSE(text.contains(QLatin1String("918273")));
        EXPECT_FALSE(text.contains(QLatin1String("6450")));

        const QString scene = QLatin1String(kScenes[p.img.OutputMode]);
        QStringList titles;
        for (const char* t : kChannelsEn)
            titles << QLatin1String(t);
        for (const char* t : kOutputsEn)
            titles << QStringLiteral("%1 (%2)").arg(QLatin1String(t), scene);
        const std::vector<QString> sections = Sections(text, titles);
        ASSERT_EQ(sections.size(), static_cast<std::size_t>(titles.size()));

        const std::string group = "Outputs[" + std::to_string(p.img.OutputMode - 1) + "]";
        const std::vector<std::string> prefixes = {"MusicL", "MusicR", "Mic1", "Mic2", "EchoA", "EchoB", "Reverb"};
        for (std::size_t i = 0; i < sections.size(); ++i) {
            const std::string ch = i < prefixes.size() ? prefixes[i] : group + "[" + std::to_string(i - prefixes.size()) + "]";
            std::vector<std::string> sample = {ch + ".Eq[4].Freq", ch + ".Eq[5].Gain", ch + ".Eq[6].Q", ch + ".Hpf.Type",
                                               ch + ".Lpf.Freq"};
            if (ch.starts_with("Mic"))
                sample.insert(sample.end(), {ch + ".Level", ch + ".Gate.Threshold", ch + ".Eq[19].Freq"});
            if (ch.starts_with("Echo"))
                sample.insert(sample.end(), {ch + ".Delay", ch + ".RightPreDelay", ch + ".Repeat"});
            if (ch == "Reverb")
                sample.insert(sample.end(), {ch + ".Time", ch + ".PreDelay", ch + ".DryLevel"});
            if (ch == "MusicL")
                sample.insert(sample.end(), {ch + ".Comp.Ratio", ch + ".DynEq[2].Threshold", ch + ".MainHpf.Freq"});
            if (ch.starts_with("Outputs"))
                sample.insert(sample.end(), {ch + ".Delay", ch + ".Mix[3].Level", ch + ".Mix[1].Phase"});
            for (const std::string& field : sample) {
                // A bypassed or flat band folds into one line without its values.
                const std::size_t band = field.find("Eq[");
                if (band != std::string::npos) {
                    const std::string record = field.substr(0, field.find(']', band) + 1);
                    if (p.Shown(record + ".Type") == "BY" ||
                        (field.find("DynEq") == std::string::npos && p.Shown(record + ".Gain") == "0.0dB"))
                        continue;
                }
                const QString shown = QString::fromStdString(p.Shown(field));
                EXPECT_TRUE(sections[i].contains(shown)) << field << " = " << shown.toStdString() << " not under "
                                                         << titles[static_cast<qsizetype>(i)].toStdString();
            }
        }
    }
}

// The two typical modes an installer hands over: the simulator's demo settings, and the
// same with room EQ on four output channels. Each fits six A4 pages in both languages,
// opens with its summary, folds what does nothing and names the curve axes' units.
// The simulator's demo settings, and the same with room EQ on four output channels.
std::pair<SystemBlock, std::vector<std::pair<const char*, ParamImage>>> TypicalModes()
{
    sim::SimMemory demo = sim::DefaultSimMemory();
    ParamImage room = demo.Image;
    const int group = room.OutputMode >= 1 && room.OutputMode <= 3 ? room.OutputMode : 1;
    for (int k = 0; k < 4; ++k)
        for (int b = 0; b < 10; ++b) {
            EqBand& band = room.Outputs[group - 1][k].Eq[b];
            band.Type = 1; // peaking
            band.Freq = static_cast<std::uint16_t>(40 + 30 * b);
            band.Gain = static_cast<std::uint8_t>(100 + 4 * b + k);
            band.Q = static_cast<std::uint8_t>(8 + b);
        }
    return {demo.System, {{"demo.dia", demo.Image}, {"room.dia", room}}};
}

TEST_F(Sheet, TypicalModesFitSixPagesWithSummaryAndUnits)
{
    const auto [sys, modes] = TypicalModes();
    for (const auto& [file, image] : modes)
        WriteBytes(Path(file), EncodeModeFile(sys, image));
    const std::vector<std::pair<const char*, const char*>> captions = {
        {"Limit Level", "压限启动电平"}, {"Echo Right PreDelay", "右通道预延时"}, {"Timbre", "音品"},
        {"Attack Time(Atk)", "压限启动时间(Atk)"}, {"Reverb Time", "混响时间"}, {"Gain(dB)", "增益(dB)"}};
    for (const char* file : {"demo.dia", "room.dia"})
        for (const bool zh : {false, true}) {
            SCOPED_TRACE(std::string(file) + (zh ? " zh" : " en"));
            const Result r = Kelvoctl({"sheet", Path(file), "-o", Path("out.pdf"), "--lang", zh ? "zh" : "en"});
            ASSERT_EQ(r.status, 0) << r.err.toStdString();
            const Result info = RunProcess(Tool("pdfinfo"), {Path("out.pdf")});
            static const QRegularExpression pagesLine(QStringLiteral("Pages:\\s+(\\d+)"));
            const int pages = pagesLine.match(info.out).captured(1).toInt();
            EXPECT_GE(pages, 1);
            EXPECT_LE(pages, 6);
            const QString text = PdfText(Path("out.pdf"));
            QStringList titles;
            for (const char* t : zh ? kChannelsZh : kChannelsEn)
                titles << QString::fromUtf8(t);
            for (const char* t : zh ? kOutputsZh : kOutputsEn)
                titles << QString::fromUtf8(t);
            EXPECT_EQ(Sections(text, titles).size(), static_cast<std::size_t>(titles.size()));
            EXPECT_TRUE(text.contains(QLatin1String("Hz")));
            EXPECT_TRUE(text.contains(QLatin1String("dB")));
            EXPECT_TRUE(text.contains(zh ? QString::fromUtf8("横轴为频率 Hz") : QStringLiteral("frequency in Hz")));
            EXPECT_LT(text.indexOf(zh ? QString::fromUtf8("摘要") : QStringLiteral("Summary")), text.indexOf(titles.first()));
            EXPECT_TRUE(text.contains(zh ? QString::fromUtf8("段：直通") : QStringLiteral(": bypass")));
            // A caption may wrap inside its cell: compared without white space.
            static const QRegularExpression space(QStringLiteral("\\s+"));
            const QString packed = QString(text).remove(space);
            for (const auto& [en, cn] : captions)
                EXPECT_TRUE(packed.contains(QString::fromUtf8(zh ? cn : en).remove(space))) << (zh ? cn : en);
        }
}

// ---- tables on pages ------------------------------------------------------------------

// One table of the sheet as its HTML form writes it: the heading above it and its body rows.
struct SheetTable {
    QString heading;
    std::vector<QStringList> rows; // the cells' texts
};

QString Unescape(QString s)
{
    s.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&#39;"), QLatin1String("'"));
    s.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    return s.replace(QLatin1String("&amp;"), QLatin1String("&"));
}

// Text as compared: ligatures and full-width forms unfolded, no white space (a cell may
// wrap, and pdftotext spaces columns as it likes).
QString Packed(const QString& s)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return s.normalized(QString::NormalizationForm_KC).remove(space);
}

std::vector<SheetTable> TablesOf(const QString& html)
{
    static const QRegularExpression item(QStringLiteral(
        "<h2[^>]*>(.*?)</h2>|<p[^>]*><b>(.*?)</b></p>|<table|<tr>(.*?)</tr>"));
    static const QRegularExpression cell(QStringLiteral("<td[^>]*>(.*?)</td>"));
    std::vector<SheetTable> tables;
    QString heading;
    for (auto it = item.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<table"))) {
            tables.push_back({heading, {}});
        } else if (m.capturedStart(3) >= 0) {
            QStringList cells;
            for (auto c = cell.globalMatch(m.captured(3)); c.hasNext();)
                cells << Unescape(c.next().captured(1));
            if (!cells.isEmpty() && !tables.empty())
                tables.back().rows.push_back(cells);
        } else {
            heading = Unescape(m.captured(1) + m.captured(2));
        }
    }
    return tables;
}

// What finds a row on a page: its first cell, with the next when the first is a band number.
QString RowKey(const QStringList& cells)
{
    static const QRegularExpression number(QStringLiteral("^\\d+$"));
    QString key;
    for (const QString& c : cells) {
        key += Packed(c);
        if (!key.isEmpty() && !number.match(key).hasMatch())
            break;
    }
    return key;
}

int PageCount(const QString& pdf)
{
    static const QRegularExpression pagesLine(QStringLiteral("Pages:\\s+(\\d+)"));
    return pagesLine.match(RunProcess(Tool("pdfinfo"), {pdf}).out).captured(1).toInt();
}

// Walks the pages in order: each table's heading, then all its rows in order after it on
// the same page. Every row's caption is in the printed sheet as often as the sheet writes
// it: a row lost at a page end or printed twice shows up here.
void ExpectTablesWholeAndRowsOnce(const QString& pdf, const QString& html)
{
    std::vector<QString> pages;
    const int count = PageCount(pdf);
    ASSERT_GE(count, 1);
    for (int n = 1; n <= count; ++n) {
        const Result r = RunProcess(Tool("pdftotext"), {"-layout", "-f", QString::number(n), "-l", QString::number(n), pdf, "-"});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        pages.push_back(Packed(r.out));
    }
    // Counted in reading order, where a wrapped cell's lines stay together.
    const QString all = Packed(PdfText(pdf));
    const std::vector<SheetTable> tables = TablesOf(html);
    ASSERT_GE(tables.size(), 15u) << "a summary, the system settings and a table per channel at least";

    std::size_t page = 0;
    qsizetype at = 0;
    for (const SheetTable& table : tables) {
        const QString heading = Packed(table.heading);
        qsizetype found = -1;
        for (; page < pages.size(); ++page, at = 0)
            if ((found = pages[page].indexOf(heading, at)) >= 0)
                break;
        ASSERT_GE(found, 0) << "heading " << table.heading.toStdString() << " not found in order";
        at = found + heading.size();
        for (const QStringList& row : table.rows) {
            const QString key = RowKey(row);
            const qsizetype where = pages[page].indexOf(key, at);
            EXPECT_GE(where, 0) << "row " << row.join(QLatin1Char('|')).toStdString() << " is not on page " << page + 1
                                << " under its heading " << table.heading.toStdString();
            if (where >= 0)
                at = where + key.size();
        }
    }

    QString body = html.mid(html.indexOf(QLatin1String("<body")));
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    const QString written = Packed(Unescape(body.remove(tag)));
    // The captions: the first cell of a row, and every other cell of the label/value
    // rows (six cells: three pairs).
    static const QRegularExpression letter(QStringLiteral("\\p{L}"));
    std::set<QString> captions;
    for (const SheetTable& table : tables)
        for (const QStringList& row : table.rows)
            for (qsizetype i = 0; i < row.size(); i += row.size() == 6 ? 2 : row.size())
                if (Packed(row[i]).size() >= 2 && letter.match(row[i]).hasMatch())
                    captions.insert(Packed(row[i]));
    ASSERT_GE(captions.size(), 40u);
    for (const QString& c : captions)
        EXPECT_EQ(all.count(c), written.count(c)) << c.toStdString();
}

// No table is cut by a page end, none moves without its heading, and no row is lost or
// doubled: the two typical modes and random presets (every scene), in both languages.
TEST_F(Sheet, TablesStayOnOnePageAndEveryRowIsPrintedOnce)
{
    const auto [sys, modes] = TypicalModes();
    struct Case {
        std::string name;
        SystemBlock sys;
        ParamImage image;
    };
    std::vector<Case> cases;
    for (const auto& [file, image] : modes)
        cases.push_back({file, sys, image});
    for (unsigned seed : {7u, 8u, 9u}) {
        const RandomPreset p(seed);
        cases.push_back({"random " + std::to_string(seed), p.sys, p.img});
    }
    for (const Case& c : cases)
        for (const char* lang : {"en", "zh"}) {
            SCOPED_TRACE(c.name + " " + lang);
            WriteBytes(Path("room.dia"), EncodeModeFile(c.sys, c.image));
            ASSERT_EQ(Kelvoctl({"sheet", Path("room.dia"), "-o", Path("room.pdf"), "--lang", lang}).status, 0);
            ASSERT_EQ(Kelvoctl({"sheet", Path("room.dia"), "-o", Path("room.html"), "--lang", lang}).status, 0);
            ExpectTablesWholeAndRowsOnce(Path("room.pdf"), ReadText(Path("room.html")));
            if (c.name.ends_with(".dia")) {
                EXPECT_LE(PageCount(Path("room.pdf")), 6);
            }
        }
}

TEST_F(Sheet, ChineseLetterAndHtmlForms)
{
    const RandomPreset p(11);
    WriteBytes(Path("room.dia"), EncodeModeFile(p.sys, p.img));

    ASSERT_EQ(Kelvoctl({"sheet", Path("room.dia"), "-o", Path("zh.pdf"), "--lang", "zh", "--paper", "letter"}).status, 0);
    const QString zh = PdfText(Path("zh.pdf"));
    QStringList titles;
    for (const char* t : kChannelsZh)
        titles << QString::fromUtf8(t);
    for (const char* t : kOutputsZh)
        titles << QString::fromUtf8(t);
    EXPECT_EQ(Sections(zh, titles).size(), static_cast<std::size_t>(titles.size()));
    EXPECT_TRUE(zh.contains(QStringLiteral("设置单"))) << zh.left(200).toStdString();
    EXPECT_FALSE(zh.contains(QLatin1String("Music L")));
    const Result info = RunProcess(Tool("pdfinfo"), {Path("zh.pdf")});
    EXPECT_TRUE(info.out.contains(QLatin1String("612 x 792"))) << info.out.toStdString();
    ASSERT_EQ(Kelvoctl({"sheet", Path("room.dia"), "-o", Path("a4.pdf")}).status, 0);
    EXPECT_TRUE(RunProcess(Tool("pdfinfo"), {Path("a4.pdf")}).out.contains(QLatin1String("595 x 842")));

    ASSERT_EQ(Kelvoctl({"sheet", Path("room.dia"), "-o", Path("room.html"), "--lang", "en"}).status, 0);
    const QString html = ReadText(Path("room.html"));
    EXPECT_EQ(html.count(QLatin1String("<img src=\"data:image/png;base64,")), 15);
    EXPECT_TRUE(html.contains(QLatin1String("Room 12 &lt;b&gt;&amp;amp;"))) << "the name is text, not markup";
    EXPECT_FALSE(html.contains(QLatin1String("918273")));
    EXPECT_FALSE(html.contains(QLatin1String("<td>?</td>"))) << "a row names no field";

    // A bank file: its current mode with the bank's system settings.
    auto bank = std::make_unique<ModeBank>();
    bank->StoredSystemBlock = p.sys;
    bank->StoredSystemBlock.CurrentMode = 18;
    bank->StoredModes[17] = p.img;
    StringToFixedText("Factory two", kModeNameSize, bank->StoredModes[17].ModeName);
    WriteBytes(Path("bank.dat"), EncodeBankFile(*bank));
    ASSERT_EQ(Kelvoctl({"sheet", Path("bank.dat"), "-o", Path("bank.html"), "--lang", "en"}).status, 0);
    EXPECT_TRUE(ReadText(Path("bank.html")).contains(QString::fromUtf8("Settings sheet — mode F2: Factory two")));
}

TEST_F(Sheet, SheetOfTheProcessorAndRefusedArguments)
{
    SimProcess sim;
    ASSERT_FALSE(sim.Pty().isEmpty());
    const Result r = Kelvoctl({"sheet", "--port", sim.Pty(), "-o", Path("sim.pdf"), "--lang", "en"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QString text = PdfText(Path("sim.pdf"));
    EXPECT_TRUE(text.contains(QLatin1String("mode 1: Sim Mode 01"))) << text.left(300).toStdString();
    EXPECT_TRUE(text.contains(sim.Pty()));

    struct Case {
        const char* what;
        QStringList args;
        int status;
    } cases[] = {
        {"no output", {"sheet", Path("sim.pdf")}, 1},
        {"unknown format", {"sheet", Path("x.dia"), "-o", Path("x.txt")}, 1},
        {"file and port", {"sheet", Path("x.dia"), "--port", sim.Pty(), "-o", Path("x.pdf")}, 1},
        {"bad paper", {"sheet", Path("x.dia"), "-o", Path("x.pdf"), "--paper", "a3"}, 1},
        {"no such file", {"sheet", Path("x.dia"), "-o", Path("x.pdf")}, 3},
        {"unwritable output", {"sheet", "--port", sim.Pty(), "-o", Path("no/such/dir/x.pdf")}, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Kelvoctl(c.args).status, c.status) << c.what;
}

} // namespace
} // namespace kelvo
