#pragma once
// The effect page: echo A, echo B and the reverb over one curve view.
#include "ui/pages/Page.h"

namespace kelvo {

class CEffectDlg : public CPage {
    Q_OBJECT
public:
    using CPage::CPage;
};

} // namespace kelvo
