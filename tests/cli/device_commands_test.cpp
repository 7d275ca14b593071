// Runs the built kelvoctl against kelvo-sim on a pseudo-terminal: the real serial link,
// the real simulator binary, real files.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/Codecs.h"
#include "model/ImageOps.h"
#include "model/Presets.h"
#include "model/Records.h"
#include "sim/SimMemory.h"

namespace kelvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Result {
    int status = -1;
    QString out;
    QString err;
};

Result Run(const QString& exe, const QStringList& args, int timeoutMs)
{
    QProcess p;
    p.start(exe, args);
    Result r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(timeoutMs)) {
        ADD_FAILURE() << exe.toStdString() << " did not finish: " << p.errorString().toStdString();
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2; // -2: crashed
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

Result Kelvo(const QStringList& args, int timeoutMs = 150000)
{
    return Run(QStringLiteral(KELVO_BINARY_DIR "/src/cli/kelvoctl"), args, timeoutMs);
}

// kelvo-sim serving on a pty for the life of the object.
class Sim {
public:
    explicit Sim(const QStringList& args = {})
    {
        proc_.start(QStringLiteral(KELVO_BINARY_DIR "/src/sim/kelvo-sim"), args);
        if (!proc_.waitForStarted(10000)) {
            ADD_FAILURE() << "kelvo-sim did not start";
            return;
        }
        QByteArray line;
        while (!line.contains('\n') && proc_.waitForReadyRead(10000))
            line += proc_.readAllStandardOutput();
        const QString text = QString::fromUtf8(line).trimmed();
        if (!text.startsWith(QLatin1String("PTY "))) {
            ADD_FAILURE() << "kelvo-sim said: " << text.toStdString() << proc_.readAllStandardError().toStdString();
            return;
        }
        pty_ = text.mid(4);
    }
    ~Sim()
    {
        proc_.terminate();
        if (!proc_.waitForFinished(5000)) {
            proc_.kill();
            proc_.waitForFinished(5000);
        }
    }
    const QString& Pty() const { return pty_; }

private:
    QProcess proc_;
    QString pty_;
};

Bytes ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    return Bytes(b.begin(), b.end());
}

void WriteAll(const QString& path, const Bytes& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
}

QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

QStringList Lines(const QString& text) { return text.split('\n', Qt::SkipEmptyParts); }

// The value column of 'get' lines: field name -> code.
QMap<QString, QString> Codes(const QString& out)
{
    QMap<QString, QString> m;
    for (const QString& line : Lines(out)) {
        const QStringList cols = line.split('\t');
        if (cols.size() == 3)
            m[cols[0]] = cols[1];
    }
    return m;
}

// Hex as the frame log writes it: "31 32 33".
std::string Hex(const std::uint8_t* p, std::size_t n)
{
    std::string s;
    char buf[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", p[i]);
        s += buf;
    }
    return s;
}

class DeviceCommands : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// ---- backup and show -------------------------------------------------------------------

TEST_F(DeviceCommands, BackupHoldsTheSimulatorsSettingsAndShowReadsThem)
{
    Sim sim;
    ASSERT_FALSE(sim.Pty().isEmpty());
    const QString file = Path("x.dia");
    WriteAll(file, Bytes(10, 0xEE)); // an old file is replaced whole

    const Result r = Kelvo({"backup", file, "--port", sim.Pty()});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString(); // no progress bar off a terminal

    const Bytes bytes = ReadAll(file);
    ASSERT_EQ(bytes.size(), kDiaSize);
    SystemBlock sys{};
    auto img = std::make_unique<ParamImage>();
    ASSERT_TRUE(DecodeModeFile(bytes, sys, *img));
    const sim::SimMemory mem = sim::DefaultSimMemory();
    EXPECT_EQ(std::memcmp(&sys, &mem.System, sizeof sys), 0) << "system block differs from the simulator's";
    ParamImage expected = mem.Image;
    ApplyLinksToImage(expected); // a saved mode carries its link copies
    EXPECT_EQ(std::memcmp(img.get(), &expected, sizeof expected), 0) << "image differs from the simulator's";

    const Result show = Kelvo({"show", file, "ModeName", "MusicL.Eq[0].Gain", "System.InputSelect"});
    ASSERT_EQ(show.status, 0) << show.err.toStdString();
    const auto codes = Codes(show.out);
    EXPECT_EQ(codes["MusicL.Eq[0].Gain"], QString::number(mem.Image.MusicL.Eq[0].Gain));
    EXPECT_EQ(codes["System.InputSelect"], QString::number(mem.System.InputSelect));
    EXPECT_TRUE(show.out.contains(QLatin1String("Sim Mode 01"))) << show.out.toStdString();
}

// ---- set and get -----------------------------------------------------------------------

TEST_F(DeviceCommands, SetReachesTheSimulatorsMemoryAndGetReadsItBack)
{
    Sim sim;
    const QString log = Path("set.log");
    const Result set = Kelvo({"set", "MusicL.Eq[0].Gain=150", "System.MusicVolume=25", "System.MusicKey=3",
                              "--port", sim.Pty(), "--log-frames", log});
    ASSERT_EQ(set.status, 0) << set.err.toStdString();
    EXPECT_TRUE(set.out.isEmpty());

    // A new connection reads the processor's memory afresh; the link option may also stand
    // before the command.
    const Result get = Kelvo({"--port", sim.Pty(), "get", "MusicL.Eq[0].Gain", "System.MusicVolume", "System.MusicKey",
                              "MusicL.Eq[1]"});
    ASSERT_EQ(get.status, 0) << get.err.toStdString();
    const QStringList lines = Lines(get.out);
    ASSERT_GE(lines.size(), 4);
    // In the order asked; a record prints all its fields.
    EXPECT_TRUE(lines[0].startsWith(QLatin1String("MusicL.Eq[0].Gain\t150\t"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QLatin1String("System.MusicVolume\t25\t"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QLatin1String("System.MusicKey\t3\t"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith(QLatin1String("MusicL.Eq[1]."))) << lines[3].toStdString();

    // The changes went out as the engine orders them: the header volume (code 1) before the
    // band (code 3), the key (code 9) after both; each one frame.
    const QString text = ReadText(log);
    const qsizetype volume = text.indexOf(QLatin1String("TX FF 55 04 00 01 00 19"));
    const qsizetype band = text.indexOf(QRegularExpression(QStringLiteral("TX FF 55 08 00 03 00 ")));
    const qsizetype key = text.indexOf(QLatin1String("TX FF 55 05 00 09 03"));
    EXPECT_GE(volume, 0) << text.toStdString();
    EXPECT_GT(band, volume);
    EXPECT_GT(key, band);
}

TEST_F(DeviceCommands, SetRefusesFieldsNoChangeFrameCarries)
{
    Sim sim;
    for (const char* edit : {"System.CurrentMode=3", "ImageSum=7"}) {
        const Result r = Kelvo({"set", edit, "--port", sim.Pty()});
        EXPECT_EQ(r.status, 4) << edit;
        EXPECT_EQ(Lines(r.err).size(), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(edit).section('=', 0, 0))) << r.err.toStdString();
    }
    // Nothing was half done: the accepted fields of a refused command are not sent either.
    const Result r = Kelvo({"set", "MusicL.Eq[0].Gain=10", "ImageSum=7", "--port", sim.Pty()});
    EXPECT_EQ(r.status, 4);
    const Result get = Kelvo({"get", "MusicL.Eq[0].Gain", "--port", sim.Pty()});
    EXPECT_EQ(Codes(get.out)["MusicL.Eq[0].Gain"], QString::number(sim::DefaultSimMemory().Image.MusicL.Eq[0].Gain));
}

// ---- argument errors -------------------------------------------------------------------

TEST_F(DeviceCommands, BadArgumentsFailBeforeAnyConnection)
{
    // The port does not exist: a command that tried to connect would end with status 2.
    const QString nowhere = Path("no-such-port");
    struct Case {
        QStringList args;
        int status;
    };
    const std::vector<Case> cases = {
        {{"get", "MusicL.Nope"}, 4},
        {{"get"}, 1},
        {{"set", "Nope.Gain=3"}, 4},
        {{"set", "MusicL.Eq[0].Gain"}, 1},
        {{"set", "MusicL.Eq[0].Gain=181"}, 4},
        {{"set", "MusicL.Eq[0].Gain=-1"}, 4},
        {{"set", "ModeName=3"}, 4},
        {{"recall", "0"}, 4},
        {{"recall", "22"}, 4},
        {{"store", "17", "Factory"}, 4},
        {{"store", "3", "A name of more than twenty"}, 4},
        {{"store", "3"}, 1},
        {{"backup", Path("b.dat")}, 1},
        {{"backup", Path("b.dia"), "--bank"}, 1},
        {{"backup", Path("b.dia"), "--usb", "/dev/hidraw9"}, 1},
        {{"restore", Path("missing.dia")}, 3},
        {{"backup", Path("no-such-folder/b.dia")}, 3},
        {{"get", "MusicL.Eq[0].Gain", "--timeout", "0"}, 1},
    };
    for (const Case& c : cases) {
        QStringList args = c.args;
        args << "--port" << nowhere;
        const Result r = Kelvo(args);
        EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_EQ(Lines(r.err).size(), 1) << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
    }
}

// ---- link and device failures ----------------------------------------------------------

TEST_F(DeviceCommands, FailuresEndWithStatus2AndOneLineAndNoFileReplaced)
{
    const Bytes good(kDiaSize, 0x42);
    const QString file = Path("keep.dia");
    WriteAll(file, good);

    struct Case {
        const char* name;
        QStringList simArgs;
        QStringList command;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"silent processor", {"--silent"}, {"backup", file}, "no answer"},
        {"refused change", {"--refuse", "3"}, {"set", "MusicL.Eq[0].Gain=150"}, "code 3"},
        {"no store permission", {"--store-permission", "0"}, {"restore", file}, "store permission"},
    };
    for (const Case& c : cases) {
        Sim sim(c.simArgs);
        QStringList args = c.command;
        args << "--port" << sim.Pty();
        const Result r = Kelvo(args);
        EXPECT_EQ(r.status, 2) << c.name << ": " << r.err.toStdString();
        const QStringList lines = Lines(r.err);
        ASSERT_EQ(lines.size(), 1) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(lines[0].startsWith(QLatin1String("kelvoctl: "))) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(QLatin1String(c.says))) << c.name << ": " << lines[0].toStdString();
        EXPECT_EQ(ReadAll(file), good) << c.name;
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.dia"}) << "a temporary file was left";

    const Result r = Kelvo({"get", "System.MusicVolume", "--port", Path("no-such-port")});
    EXPECT_EQ(r.status, 2);
    ASSERT_EQ(Lines(r.err).size(), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("cannot open serial port"))) << r.err.toStdString();
}

// ---- restore ---------------------------------------------------------------------------

// A bank unlike the simulator's own: other names, markers and system settings, and link
// copies already applied, so that nothing changes it on the way.
std::unique_ptr<ModeBank> OtherBank()
{
    auto bank = std::make_unique<ModeBank>();
    const sim::SimMemory mem = sim::DefaultSimMemory();
    bank->StoredSystemBlock = mem.System;
    bank->StoredSystemBlock.CurrentMode = 4;
    bank->StoredSystemBlock.EffectVolume = 12;
    std::memcpy(bank->StoredSystemBlock.PanelPassword, "7391", 4);
    std::memcpy(bank->StoredSystemBlock.SystemPassword, "582046", 6);
    for (int k = 1; k <= kStoredModeCount; ++k) {
        ParamImage img = mem.Stored[static_cast<std::size_t>(k - 1)];
        char name[kModeNameSize + 1];
        std::snprintf(name, sizeof name, "Restored %02d", k);
        StringToFixedText(name, kModeNameSize, img.ModeName);
        img.MusicL.Eq[2].Gain = static_cast<std::uint8_t>(60 + k);
        img.Reverb.Time = static_cast<std::uint16_t>(500 + k);
        ApplyLinksToImage(img);
        bank->StoredModes[k - 1] = img;
    }
    bank->StoredModesValid = 1;
    return bank;
}

TEST_F(DeviceCommands, BankRestoreAndBankBackupRoundTripByteForByte)
{
    Sim sim;
    const Bytes original = EncodeBankFile(*OtherBank());
    const QString in = Path("in.dat");
    const QString out = Path("out.dat");
    const QString log = Path("restore.log");
    WriteAll(in, original);

    const Result restore = Kelvo({"restore", in, "--port", sim.Pty(), "--log-frames", log});
    ASSERT_EQ(restore.status, 0) << restore.err.toStdString();
    const Result backup = Kelvo({"backup", "--bank", out, "--port", sim.Pty()});
    ASSERT_EQ(backup.status, 0) << backup.err.toStdString();
    EXPECT_TRUE(backup.err.isEmpty()) << backup.err.toStdString();
    EXPECT_TRUE(ReadAll(out) == original) << "the bank read back differs from the one restored";

    // 21 image writes, then the system block, whose passwords stay out of the log.
    const QString text = ReadText(log);
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("TX FF 55 9B 0A 84 "))), 21) << "image writes";
    const qsizetype system = text.indexOf(QLatin1String("TX FF 55 45 00 83 01"));
    EXPECT_GT(system, text.lastIndexOf(QLatin1String("TX FF 55 9B 0A 84 ")));
    EXPECT_FALSE(text.contains(QString::fromStdString(Hex(reinterpret_cast<const std::uint8_t*>("582046"), 6))));
    EXPECT_FALSE(text.contains(QString::fromStdString(Hex(reinterpret_cast<const std::uint8_t*>("7391"), 4))));
}

TEST_F(DeviceCommands, ModeRestoreReplacesTheCurrentSettingsButNotTheSystemBlock)
{
    Sim sim;
    const sim::SimMemory mem = sim::DefaultSimMemory();
    SystemBlock sys = mem.System;
    sys.EffectVolume = 3; // must not reach the processor
    auto img = std::make_unique<ParamImage>(mem.Stored[6]);
    StringToFixedText("From a file", kModeNameSize, img->ModeName);
    img->MusicL.Eq[0].Gain = 77;
    const QString in = Path("in.dia");
    WriteAll(in, EncodeModeFile(sys, *img));

    const Result restore = Kelvo({"restore", in, "--port", sim.Pty()});
    ASSERT_EQ(restore.status, 0) << restore.err.toStdString();
    const Result get = Kelvo({"get", "ModeName", "MusicL.Eq[0].Gain", "Mic1.Level", "System.EffectVolume", "--port", sim.Pty()});
    ASSERT_EQ(get.status, 0) << get.err.toStdString();
    const auto codes = Codes(get.out);
    EXPECT_TRUE(get.out.contains(QLatin1String("From a file"))) << get.out.toStdString();
    EXPECT_EQ(codes["MusicL.Eq[0].Gain"], "77");
    EXPECT_EQ(codes["Mic1.Level"], QString::number(img->Mic1.Level));
    EXPECT_EQ(codes["System.EffectVolume"], QString::number(mem.System.EffectVolume));
}

// ---- recall and store ------------------------------------------------------------------

TEST_F(DeviceCommands, RecallThenStoreUnderANewName)
{
    // Passwords of our own, so the log can be searched for them.
    sim::SimMemory mem = sim::DefaultSimMemory();
    std::memcpy(mem.System.PanelPassword, "7391", 4);
    std::memcpy(mem.System.SystemPassword, "582046", 6);
    const QString preset = Path("sim.dia");
    WriteAll(preset, EncodeModeFile(mem.System, mem.Image));
    Sim sim({"--preset", preset});

    const Result recall = Kelvo({"recall", "3", "--port", sim.Pty()});
    ASSERT_EQ(recall.status, 0) << recall.err.toStdString();
    auto codes = Codes(Kelvo({"get", "Mic1.Level", "System.CurrentMode", "--port", sim.Pty()}).out);
    EXPECT_EQ(codes["Mic1.Level"], QString::number(10 + 3)) << "not stored mode 3";
    EXPECT_EQ(codes["System.CurrentMode"], "3");

    const QString log = Path("store.log");
    const Result store = Kelvo({"store", "5", "Evening", "--port", sim.Pty(), "--log-frames", log});
    ASSERT_EQ(store.status, 0) << store.err.toStdString();
    ASSERT_EQ(Kelvo({"recall", "1", "--port", sim.Pty()}).status, 0);
    ASSERT_EQ(Kelvo({"recall", "5", "--port", sim.Pty()}).status, 0);
    const Result get = Kelvo({"get", "ModeName", "Mic1.Level", "--port", sim.Pty()});
    codes = Codes(get.out);
    EXPECT_EQ(codes["Mic1.Level"], QString::number(10 + 3)) << "mode 5 does not hold what mode 3 gave";
    EXPECT_TRUE(get.out.contains(QLatin1String("Evening"))) << get.out.toStdString();

    // The log has both directions, the password frame masked, and the system block reply
    // (which carries both passwords) masked too.
    const QString text = ReadText(log);
    EXPECT_TRUE(text.contains(QLatin1String("TX FF 55 03 00 7F 00 82"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("RX FF 55 ")));
    EXPECT_TRUE(text.contains(QLatin1String("TX FF 55 0E 00 8C ** ** ** ** ** ** ** ** ** ** ** ** **"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("RX FF 55 44 00 81( [0-9A-F]{2}){15}( \\*\\*){10}"))))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QString::fromStdString(Hex(reinterpret_cast<const std::uint8_t*>("582046"), 6))));
    EXPECT_FALSE(text.contains(QString::fromStdString(Hex(reinterpret_cast<const std::uint8_t*>("7391"), 4))));
}

// ---- progress --------------------------------------------------------------------------

TEST_F(DeviceCommands, ProgressIsDrawnOnATerminalAndClearedAtTheEnd)
{
    Sim sim;
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    std::string seen;
    std::mutex seenMutex;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        char buf[4096];
        // Once kelvoctl has ended, what it wrote may still be on its way through the pty:
        // read on until its last clearing of the line is in (or it plainly never comes).
        std::chrono::steady_clock::time_point giveUp{};
        for (;;) {
            if (stop && giveUp == std::chrono::steady_clock::time_point{})
                giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            if (stop) {
                std::lock_guard lock(seenMutex);
                if (seen.ends_with("\r\033[K") || std::chrono::steady_clock::now() > giveUp)
                    break;
            }
            pollfd pfd{master, POLLIN, 0};
            if (poll(&pfd, 1, 50) <= 0)
                continue;
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) {
                std::lock_guard lock(seenMutex);
                seen.append(buf, static_cast<std::size_t>(n));
            }
        }
    });

    // A recall waits three seconds for the processor: long enough to be shown.
    QProcess p;
    p.setStandardErrorFile(QString::fromLatin1(name));
    p.start(QStringLiteral(KELVO_BINARY_DIR "/src/cli/kelvoctl"), {"recall", "3", "--port", sim.Pty()});
    ASSERT_TRUE(p.waitForFinished(60000));
    stop = true;
    reader.join();
    close(slave);
    close(master);

    EXPECT_EQ(p.exitCode(), 0);
    std::lock_guard lock(seenMutex);
    EXPECT_NE(seen.find("recalling the mode ... "), std::string::npos) << seen;
    EXPECT_TRUE(seen.ends_with("\r\033[K")) << "the line is not cleared: " << seen;
}

} // namespace
} // namespace kelvo
