// The codes a field's control offers, as the tools check them, and where a preset file
// may be written.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "model/FieldRegistry.h"
#include "model/FileDestination.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

TEST(ControlLimits, CodesAreThoseTheControlOffers)
{
    struct Row {
        const char* field;
        long long code;
        const char* limit; // empty: offered
    };
    const Row rows[] = {
        {"EchoA.PreDelay", 1500, ""},
        {"EchoA.PreDelay", 15, "a code 0..1500 in steps of 10"},
        {"EchoB.Delay", 5000, ""},
        {"EchoB.Delay", 4990, "a code 0..5000 in steps of 20"},
        {"Reverb.Time", 49500, ""},
        {"Reverb.Time", 50001, "a code 0..50000"},
        {"MusicL.DynEq[1].Gain", 59, "a code 60..180"},
        {"Outputs[1][3].Delay", 1357, ""},                     // 0.1 ms steps: every code
        {"System.MusicVolume", 84, ""},
        {"System.MusicVolume", 128 + 84, ""},                  // muted at the top
        {"System.MusicVolume", 85, "a volume 0..84, plus 128 when muted"},
        {"System.MusicVolume", 128 + 85, "a volume 0..84, plus 128 when muted"},
        {"System.EffectVolume", 71, "a volume 0..70, plus 128 when muted"},
        {"System.EffectVolume", 256, "a volume 0..70, plus 128 when muted"},
        {"System.EffectMaxVolume", 71, "a code 0..70"},
        {"System.MusicKey", 14, ""},
        {"ModeName", 0, "no code: the field holds text"},
    };
    for (const Row& r : rows) {
        FieldRef ref;
        ASSERT_TRUE(LookupField(r.field, ref)) << r.field;
        EXPECT_EQ(ControlLimit(*ref.def, r.code), r.limit) << r.field << "=" << r.code;
    }
}

#ifndef _WIN32 // FIFOs and /dev/null
TEST(FileDestination, OnlyPlainFilesMayBeReplacedAndNewOnesAreOwnerOnly)
{
    char tmpl[] = "/tmp/kelvo-dest-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path dir(tmpl);
    const fs::path file = dir / "a.dia", fifo = dir / "p.dia", link = dir / "l.dia", dangling = dir / "d.dia";
    std::ofstream(file) << "x";
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/null", link);
    fs::create_symlink(dir / "nowhere" / "x.dia", dangling);

    EXPECT_EQ(InspectDestination(dir / "new.dia").kind, DestinationKind::Absent);
    const Destination plain = InspectDestination(file);
    EXPECT_EQ(plain.kind, DestinationKind::Regular);
    EXPECT_EQ(PresetFileMode(plain), fs::perms::owner_read); // 0444 keeps only what 0600 allows
    EXPECT_EQ(PresetFileMode(InspectDestination(dir / "new.dia")), fs::perms::owner_read | fs::perms::owner_write);
    for (const fs::path& p : {fifo, link, dir})
        EXPECT_EQ(InspectDestination(p).kind, DestinationKind::NotRegular) << p;
    EXPECT_EQ(InspectDestination(dangling).kind, DestinationKind::Unknown);
    fs::remove_all(dir);
}
#endif

// On every platform: a save replaces an old file whole, and refuses a folder leaving it and
// nothing beside it.
TEST(FileDestination, SaveWholeReplacesAFileAndRefusesAFolder)
{
    const fs::path dir = fs::temp_directory_path() / ("kelvo-save-" + std::to_string(std::rand()));
    fs::create_directories(dir / "folder.dia");
    const fs::path file = dir / "a.dia";
    std::ofstream(file) << "old contents, longer than the new";
    const std::uint8_t bytes[] = {'n', 'e', 'w'};
    std::string error;
    ASSERT_TRUE(SaveWhole(file, bytes, sizeof bytes, FileUse::Private, error)) << error;
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
    in.close();
    EXPECT_FALSE(SaveWhole(dir / "folder.dia", bytes, sizeof bytes, FileUse::Shared, error));
    EXPECT_NE(error.find("nothing was written"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(dir / "folder.dia"));
    EXPECT_TRUE(fs::is_empty(dir / "folder.dia"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 2) << "a file left beside them";
    fs::remove_all(dir);
}

} // namespace
} // namespace kelvo
