#include "ui/controls/CEnglishEdit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

namespace kelvo {

CEnglishEdit::CEnglishEdit(QWidget* parent, int controlId) : QLineEdit(parent), m_id(controlId)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, QColor(250, 250, 250));
    pal.setColor(QPalette::Text, Qt::black);
    setPalette(pal);
    connect(this, &QLineEdit::textChanged, this, [this] {
        update();
        if (!m_inKey)
            emit enChange(m_id);
    });
}

bool CEnglishEdit::Accepts(QChar c) { return c.unicode() < 0x80; }

void CEnglishEdit::keyPressEvent(QKeyEvent* event)
{
    const QString t = event->text();
    for (const QChar c : t) {
        if (!Accepts(c)) {
            event->accept(); // dropped: the field holds single bytes
            return;
        }
    }
    m_inKey = true;
    QLineEdit::keyPressEvent(event);
    m_inKey = false;
    if (!t.isEmpty())
        emit enChange(m_id);
}

void CEnglishEdit::inputMethodEvent(QInputMethodEvent* event)
{
    for (const QChar c : event->commitString()) {
        if (!Accepts(c)) {
            event->accept();
            return;
        }
    }
    QLineEdit::inputMethodEvent(event);
}

} // namespace kelvo
