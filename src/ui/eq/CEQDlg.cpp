#include "ui/eq/CEQDlg.h"

#include <QKeyEvent>

#include "model/EditRecorder.h"
#include "ui/controls/DialogUnits.h"
#include "ui/eq/CFStatic.h"

namespace kelvo {

namespace {

bool IsCommitKey(const QEvent* e)
{
    if (e->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(e)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

} // namespace

CEQDlg::CEQDlg(EqBandSets& sets, QWidget* parent) : QWidget(parent), m_sets(sets)
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(9);
    setFont(font);
    setFocusPolicy(Qt::ClickFocus);
    resize(du::Size(kTemplateWidth, kTemplateHeight));

    m_number = new CFontStatic(this, IdNumber);
    m_number->setGeometry(du::Rect(0, 1, 25, 10));
    m_number->SetAlignment(CFontStatic::Align::Centre);
    m_number->SetTextColour(QColor(214, 220, 226));
    m_number->SetText(QStringLiteral("Static"));

    m_type = new QComboBox(this);
    m_type->setGeometry(du::Rect(0, 12, 25, 13));
    m_type->addItems({QStringLiteral("BY"), QStringLiteral("P"), QStringLiteral("LS"), QStringLiteral("HS")});
    m_type->setCurrentIndex(-1);

    m_fader = new CBitmapSlider(this, IdFader);
    m_fader->move(du::Point(0, 42));
    m_fader->resize(du::Size(22, 66));
    m_fader->LoadChannelBitmaps(138, 138, false);
    m_fader->LoadThumbBitmaps(137, 137, true, CBitmapSlider::kColourFromPixel, 0, 0);
    m_fader->SetOrientationVertical(true);
    m_fader->SetRange(0, 180, false);
    m_fader->SetMargins(18, 1, 0, 2);

    m_gain = new CNumEdit(this, IdGain);
    m_gain->setGeometry(du::Rect(0, 26, 25, 12));
    m_gain->SetKind(CNumEdit::KindLinear);
    m_gain->SetScale(0.2);
    m_gain->SetOffset(24);
    m_gain->SetCodeRange(0, 180);
    m_gain->SetBuddySlider(m_fader);

    m_freq = new CNumEdit(this, IdFreq);
    m_freq->setGeometry(du::Rect(0, 112, 25, 12));
    m_freq->SetKind(CNumEdit::KindFrequency);
    m_freq->SetCodeRange(0, 361);

    m_q = new CNumEdit(this, IdQ);
    m_q->setGeometry(du::Rect(0, 126, 25, 12));
    m_q->SetKind(CNumEdit::KindQ);
    m_q->SetCodeRange(0, 100);

    for (QWidget* w : std::initializer_list<QWidget*>{m_type, m_gain, m_fader, m_freq, m_q})
        w->installEventFilter(this);

    connect(m_type, &QComboBox::activated, this, &CEQDlg::OnTypeChosen);
    for (CNumEdit* e : {m_gain, m_freq, m_q})
        connect(e, &CNumEdit::numEditChanged, this, &CEQDlg::OnNumEdit);
    connect(m_fader, &CBitmapSlider::sliderMoving, this, &CEQDlg::OnFader);
    connect(m_fader, &CBitmapSlider::sliderMoved, this, &CEQDlg::OnFader);
}

void CEQDlg::TakeBand()
{
    CKTVEQ* set = m_sets.ForView(m_viewId);
    if (!set)
        return; // OutputMode names no group: the view keeps its set, so does the strip
    CFilter* band = m_index >= 0 && m_index < set->BandCount() ? set->GetAt(m_index) : nullptr;
    // A band no longer shown here must not move this fader.
    if (m_band && m_band != band && m_band->LinkedSlider() == m_fader)
        m_band->SetLinkedSlider(nullptr);
    m_band = band;
}

void CEQDlg::SetView(int viewId, bool load)
{
    m_viewId = viewId;
    if (!load)
        return;
    TakeBand();
    if (m_band) {
        m_band->SetLinkedSlider(m_fader);
        RefreshFromBand();
    }
}

void CEQDlg::SetBand(int index)
{
    m_index = index;
    TakeBand();
    if (!m_band)
        return;
    m_number->SetText(QString::number(index + 1));
    ApplyAccessibleNames();
    m_band->SetLinkedSlider(m_fader);
    RefreshFromBand();
}

void CEQDlg::SetAccessibleNames(const QString& band, const QString& type, const QString& gain, const QString& freq,
                                const QString& q)
{
    m_bandName = band;
    m_rowNames[0] = type;
    m_rowNames[1] = gain;
    m_rowNames[2] = freq;
    m_rowNames[3] = q;
    ApplyAccessibleNames();
}

void CEQDlg::ApplyAccessibleNames()
{
    if (m_bandName.isEmpty())
        return;
    const QString band = m_bandName.arg(m_index + 1);
    const auto name = [&band](const QString& row) { return row.isEmpty() ? band : band + QLatin1Char(' ') + row; };
    m_type->setAccessibleName(name(m_rowNames[0]));
    m_gain->setAccessibleName(name(m_rowNames[1]));
    m_fader->setAccessibleName(name(m_rowNames[1]));
    m_freq->setAccessibleName(name(m_rowNames[2]));
    m_q->setAccessibleName(name(m_rowNames[3]));
}

void CEQDlg::RefreshFromBand()
{
    if (!m_band)
        return;
    m_lastType = m_band->GetType();
    m_lastGain = m_band->GetGainCode();
    m_lastFreq = m_band->GetFreqCode();
    m_lastQ = m_band->GetQCode();
    m_type->setCurrentIndex(m_lastType);
    m_gain->SetValue(m_lastGain);
    m_fader->SetReversedPosition(m_lastGain);
    m_freq->SetValue(m_lastFreq);
    m_q->SetValue(m_lastQ);
}

void CEQDlg::RefreshAndFocusGain()
{
    if (!m_band)
        return;
    m_lastType = m_band->GetType();
    m_lastGain = m_band->GetGainCode();
    m_lastFreq = m_band->GetFreqCode();
    m_lastQ = m_band->GetQCode();
    m_type->setCurrentIndex(m_lastType);
    m_fader->SetReversedPosition(m_lastGain);
    m_gain->SetValue(m_lastGain);
    m_gain->setFocus(Qt::OtherFocusReason);
    m_freq->SetValue(m_lastFreq);
    m_q->SetValue(m_lastQ);
}

void CEQDlg::SetEnabled(bool enabled)
{
    m_number->setEnabled(enabled);
    m_gain->setEnabled(enabled);
    m_freq->setEnabled(enabled);
    m_q->setEnabled(enabled);
    m_fader->SetEnabled(enabled);
    m_type->setEnabled(enabled);
    setEnabled(enabled);
}

void CEQDlg::HighlightInView()
{
    if (m_view)
        m_view->Redraw(m_index, false);
}

void CEQDlg::OnTypeChosen(int index)
{
    if (!m_band || index < 0)
        return;
    const EditScope edit(m_sets.State(), m_type);
    m_lastType = index;
    m_band->SetType(index);
    emit eqBandChanged(m_index);
    HighlightInView();
}

void CEQDlg::OnNumEdit(int controlId)
{
    if (!m_band)
        return;
    const EditScope edit(m_sets.State(), controlId == IdGain ? m_gain : controlId == IdFreq ? m_freq : m_q);
    switch (controlId) {
    case IdGain:
        m_lastGain = m_gain->GetValue();
        m_band->SetGainCode(m_lastGain);
        m_fader->SetReversedPosition(m_lastGain);
        break;
    case IdFreq:
        m_lastFreq = m_freq->GetValue();
        m_band->SetFreqCode(m_lastFreq);
        break;
    case IdQ:
        m_lastQ = m_q->GetValue();
        m_band->SetQCode(m_lastQ);
        break;
    default:
        return;
    }
    emit eqBandChanged(m_index);
    HighlightInView();
}

void CEQDlg::OnFader()
{
    if (!m_band)
        return;
    const EditScope edit(m_sets.State(), m_fader);
    m_lastGain = m_fader->GetReversedPosition();
    m_band->SetGainCode(m_lastGain);
    m_gain->SetValue(m_lastGain);
    const int index = m_index;
    QMetaObject::invokeMethod(this, [this, index] { emit eqBandChanged(index); }, Qt::QueuedConnection);
    m_gain->setFocus(Qt::OtherFocusReason);
    HighlightInView();
}

bool CEQDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Enter or Esc in any control hands the focus to the strip, so a box being typed
    // in converts its text.
    if (IsCommitKey(event)) {
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CEQDlg::keyPressEvent(QKeyEvent* event)
{
    if (IsCommitKey(event)) {
        setFocus(Qt::OtherFocusReason);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace kelvo
