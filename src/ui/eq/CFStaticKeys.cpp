// The curve from the keyboard: [ and ] pick the previous or next band (the crossovers
// "H" and "L" included), Left/Right move its frequency and Up/Down its gain one code,
// Page Up/Down and Shift with an arrow by the faders' page step. A key step is written
// and drawn like a drag step: one undo step per press, the band strip told through
// eqViewChanged, the sync engine sends what changed.
#include <QAccessible>
#include <QKeyEvent>

#include <algorithm>

#include "model/ControlLimits.h"
#include "model/EditRecorder.h"
#include "ui/eq/CFStatic.h"

namespace kelvo {

namespace {

// The page step of the skinned faders, so a key moves a band as far as it moves the
// band's gain fader.
constexpr int kPageStep = 20;

} // namespace

void CFStatic::keyPressEvent(QKeyEvent* e)
{
    if (!HandleKey(*e))
        QWidget::keyPressEvent(e);
}

bool CFStatic::HandleKey(const QKeyEvent& e)
{
    if (!m_set || m_set->GetSize() == 0 || MouseIgnored() || Dragging())
        return false;
    const Qt::KeyboardModifiers mods = e.modifiers() & ~Qt::KeypadModifier;
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false; // the window's shortcuts
    const int step = (mods & Qt::ShiftModifier) ? kPageStep : 1;
    const int count = m_set->GetSize();
    const int at = m_current ? m_selected : -1;
    switch (e.key()) {
    case Qt::Key_BracketRight:
        SelectBandByKey(at < 0 ? 0 : (at + 1) % count);
        return true;
    case Qt::Key_BracketLeft:
        SelectBandByKey(at < 0 ? count - 1 : (at + count - 1) % count);
        return true;
    case Qt::Key_Left: return StepBandByKey(-step, 0);
    case Qt::Key_Right: return StepBandByKey(step, 0);
    case Qt::Key_Up: return StepBandByKey(0, step);
    case Qt::Key_Down: return StepBandByKey(0, -step);
    case Qt::Key_PageUp: return StepBandByKey(0, kPageStep);
    case Qt::Key_PageDown: return StepBandByKey(0, -kPageStep);
    default: return false;
    }
}

void CFStatic::SelectBandByKey(int index)
{
    CFilter* f = m_set->GetAt(index);
    if (!f)
        return;
    const PlotSnapshot before = Snapshot();
    if (m_current && m_current != f)
        m_current->hovered = false;
    m_current = f;
    m_selected = index;
    m_overMarker = false;
    DescribeSelectedBand();
    RepaintFromMouse(before);
    PostChanged();
}

bool CFStatic::StepBandByKey(int freqSteps, int gainSteps)
{
    if (!m_current) {
        // The first arrow only picks a band: the one last pointed at, else the first.
        SelectBandByKey(m_selected >= 0 && m_selected < m_set->GetSize() ? m_selected : 0);
        return true;
    }
    CFilter* f = m_current;
    EnsureLayout();
    const PlotSnapshot before = Snapshot();
    bool changed = false;
    {
        const EditScope edit(m_sets.State(), this);
        if (freqSteps != 0) {
            const int code = f->GetFreqCode();
            const int next = std::clamp(code + freqSteps, limit::Frequency.min, limit::Frequency.max);
            if (next != code) {
                if (f->IsCrossover())
                    f->SetCrossoverFreqCode(next);
                else
                    f->SetFreqCode(next);
                changed = true;
            }
        }
        if (gainSteps != 0 && !f->IsCrossover()) {
            const CodeRange range = f->DynamicLimit() ? limit::DynEqGain : limit::Gain;
            const int code = f->GetGainCode();
            // A code past the range (a damaged record) steps from the range's edge.
            const int next = std::clamp(std::clamp(code, range.min, range.max) + gainSteps, range.min, range.max);
            if (next != code) {
                f->SetGainCode(next);
                if (CBitmapSlider* s = f->LinkedSlider())
                    s->SetReversedPosition(next);
                changed = true;
            }
        }
    }
    if (changed) {
        DescribeSelectedBand();
        RepaintFromMouse(before);
        PostChanged();
    }
    return true;
}

void CFStatic::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    PlaceLastInTabOrder();
}

// Tab comes to the curve after every other control of its page, band strips included,
// however late they were made.
void CFStatic::PlaceLastInTabOrder()
{
    QWidget* page = parentWidget();
    if (!page)
        return;
    QWidget* last = nullptr;
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain())
        if (w != this && page->isAncestorOf(w))
            last = w;
    if (last && last->nextInFocusChain() != this)
        QWidget::setTabOrder(last, this);
}

// A screen reader hears of the band the keys move (the description says which).
void CFStatic::DescribeSelectedBand()
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace kelvo
