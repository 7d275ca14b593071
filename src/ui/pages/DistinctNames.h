#pragma once
// Tells apart controls of a page that its captions would give the same name: first by
// what they are (a slope list, a number box beside its fader), then by the group the page
// shows them under (the title above their column: "NoiseGate", "Music Limit", "Low
// Exciter", a dynamic band's number). A number in brackets is the last resort, for
// controls the page leaves without any such title.
#include <QHash>
#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

#include "ui/pages/UiState.h"

namespace kelvo {

struct PageCaption {
    QRect r; // page coordinates
    QString text;
    bool visible;
};

// titles: the page's captions that name no control. namedFrom: for each control named
// after a caption, where that caption stands.
void MakeNamesDistinct(QWidget& page, const UiState& ui, const std::vector<PageCaption>& titles,
                       const QHash<const QWidget*, QRect>& namedFrom);

} // namespace kelvo
