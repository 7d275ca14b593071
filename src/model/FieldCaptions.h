#pragma once
// The words of the fields: each field's caption as its page shows it, the words of an
// undo step, and where the field is shown (page and channel). The registry asks this
// once when it is built; everything that names a field to a person asks the registry.
#include <string>
#include <string_view>
#include <vector>

#include "model/FieldRegistry.h"

namespace kelvo {

// Gives every field its captions and step words.
std::vector<FieldDef> DescribeFields(std::vector<FieldDef> fields);

// A text in both languages.
struct Words {
    std::string en;
    std::string zh;
    const std::string& In(bool chinese) const { return chinese ? zh : en; }
};

// Where a field is shown: the page (as its tab is named) and the channel or block on
// that page. Fields no page shows (reserved bytes, the checksum) are on the page "Other".
struct FieldPlace {
    int order = 0; // pages in tab order, then channels; for sorting
    Words page;
    Words channel;
};
FieldPlace PlaceOf(std::string_view path);

// "MusicL.Eq[2].Gain" → "MusicL", "Eq[2]", "Gain".
std::vector<std::string_view> PathParts(std::string_view path);

// The words of a record or sub-record path ("MusicL.Eq[2]" → "Music L band 3"); empty
// parts (System) add nothing, a part without words adds its name.
Words RecordWords(std::string_view prefix);

// The caption of a field with its place in front, for lists that mix pages:
// "Mic 1 · noise gate · Threshold" (the page's caption last, exactly as the page shows it).
Words LongCaption(const FieldDef& f);

} // namespace kelvo
