#pragma once
// Names and short explanations for assistive tools and the pointer: every control of a
// page is named after the caption the page places beside it (to its left on the same row,
// else above it), in the current language; band strips name their controls by band and
// row; the abbreviations of lists and value labels get tooltips. Run again after a
// language, mode or page change, since captions change with them.
#include <QWidget>

#include "ui/pages/UiState.h"

namespace kelvo {

// Names the controls of page and of the pages inside it. Names a page set itself stay.
void NameControls(QWidget& page, const UiState& ui);

} // namespace kelvo
