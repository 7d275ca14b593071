#pragma once
// Self-drawn one-line caption in Arial, transparent on its parent unless a fill is set.
#include <QColor>
#include <QWidget>

namespace kelvo {

class CFontStatic : public QWidget {
    Q_OBJECT
public:
    enum class Align { Left, Centre, Right };

    explicit CFontStatic(QWidget* parent = nullptr, int controlId = 0);

    void SetControlId(int id) { m_id = id; }
    int ControlId() const { return m_id; }

    void SetTextColour(QColor colour);
    QColor TextColour() const { return m_colour; }
    // An invalid colour turns the fill off.
    void SetBackgroundColour(QColor colour);
    void SetText(const QString& text);
    QString Text() const { return m_text; }
    void SetAlignment(Align align);
    Align Alignment() const { return m_align; }

    // Arial, 14-pixel cell height, normal weight.
    static QFont CaptionFont();
    QSize sizeHint() const override;

signals:
    void clicked(int controlId);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    int m_id = 0;
    QString m_text;
    QColor m_colour = Qt::black;
    QColor m_fill;
    Align m_align = Align::Left;
};

} // namespace kelvo
