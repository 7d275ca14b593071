#pragma once
// The window-side state every page reads: the language and the Easy/Full mode. One
// instance, owned by the main window and used on the UI thread only.
#include <QString>

namespace kelvo {

struct UiState {
    int IsChinese = 1; // 1 Chinese, 0 English; the main window sets it from the locale
    int FullMode = 0;  // 0 "Easy Mode", 1 "Full Mode"

    // The one place a text is picked by language. Both literals are UTF-8.
    QString Text(const char* chinese, const char* english) const
    {
        return QString::fromUtf8(IsChinese ? chinese : english);
    }
};

} // namespace kelvo
