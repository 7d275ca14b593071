#pragma once
// Names of undo steps, in both languages, made from the fields a step changes:
// "Music L band 3 gain" / "音乐左 第3段 增益".
#include <QString>

#include <string_view>
#include <vector>

#include "model/ChangeTable.h"
#include "ui/pages/UiState.h"

namespace kelvo {

struct StepName {
    QString zh;
    QString en;
    QString Text(const UiState& ui) const { return ui.IsChinese ? zh : en; }
    bool IsEmpty() const { return en.isEmpty(); }
};

// A registry path ("MusicL.Eq[2].Gain", "System.MusicVolume") in words.
StepName FieldWords(std::string_view path);

// The fields a change touches: registry paths in offset order, each once.
struct ChangedField {
    Area area;
    std::size_t offset;
    std::size_t size;
};
std::vector<std::string_view> ChangedFieldPaths(const std::vector<ChangedField>& changes);

// A step's name. With a given name (a button's caption) the record all changes share,
// if any, goes in front ("Music L EQ Reset"), else the one flag among them ("Music
// SYNC"); without one the fields name it: one field fully, several by what they share
// ("Music L band 3"), else by their number.
StepName NameStep(const std::vector<ChangedField>& changes, const StepName& given);

} // namespace kelvo
