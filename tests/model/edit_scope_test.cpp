// Which model operations announce themselves to the undo history.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/DeviceState.h"
#include "model/EditRecorder.h"
#include "model/ImageOps.h"
#include "model/Presets.h"

using namespace kelvo;

namespace {

// What a history would see: the image when each edit opens and closes.
struct Recorder : EditRecorder {
    DeviceState* st = nullptr;
    std::vector<std::string> names;
    std::vector<std::uint8_t> levelAtBegin, levelAtEnd;
    int depth = 0;
    void BeginEdit(const void*, const char*, const char* en) override
    {
        if (depth++ == 0) {
            names.push_back(en ? en : "");
            levelAtBegin.push_back(st->Image.Mic1.Level);
        }
    }
    void EndEdit() override
    {
        if (--depth == 0)
            levelAtEnd.push_back(st->Image.Mic1.Level);
    }
};

} // namespace

TEST(EditScope, ImportingAModeFileIsOneNamedEditAroundTheLoad)
{
    DeviceState st;
    ResetImage(st);
    Recorder r;
    r.st = &st;
    st.Recorder = &r;

    ParamImage other = st.Image;
    other.Mic1.Level = std::uint8_t(st.Image.Mic1.Level + 3);
    std::vector<std::uint8_t> file(kDiaSize);
    std::memcpy(file.data(), &st.System, sizeof(SystemBlock));
    std::memcpy(file.data() + sizeof(SystemBlock), &other, sizeof(ParamImage));
    const std::uint8_t before = st.Image.Mic1.Level;

    ASSERT_EQ(ImportModeFile(st, file), PresetResult::Ok);
    ASSERT_EQ(r.names, std::vector<std::string>{"Import preset"});
    EXPECT_EQ(r.levelAtBegin.front(), before);
    EXPECT_EQ(r.levelAtEnd.front(), other.Mic1.Level);
    EXPECT_EQ(r.depth, 0);

    // A short file changes nothing and opens no edit.
    file.resize(kDiaSize - 1);
    EXPECT_EQ(ImportModeFile(st, file), PresetResult::TooShort);
    EXPECT_EQ(r.names.size(), 1u);
}
