#pragma once
// Segmented level meter: 16 green lamps, the yellow clip lamp and the orange limit lamp,
// index 0 at the bottom.
#include <QColor>
#include <QRect>
#include <QWidget>
#include <array>

namespace kelvo {

class CSLamp : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLamps = 18;
    static constexpr int kClipLamp = 16;
    static constexpr int kLimitLamp = 17;
    static constexpr int kTop = 200;       // top of the scale; a code is half a decibel
    static constexpr int kFirstLevel = 110; // level that lights lamp 0
    static constexpr int kStep = 6;         // codes per lamp (3 dB)

    explicit CSLamp(QWidget* parent = nullptr, int controlId = 0);

    void SetControlId(int id) { m_id = id; }
    int ControlId() const { return m_id; }

    // Computes the lamp rectangles from the client height; call once it has its size.
    void Layout();
    void SetLevel(int value);
    void SetLimit(int value);
    void Clear();

    bool IsLit(int lamp) const { return m_lit.at(static_cast<std::size_t>(lamp)); }
    QRect LampRect(int lamp) const { return m_rects.at(static_cast<std::size_t>(lamp)); }
    static QColor LampColour(int lamp);
    static QColor UnlitColour() { return QColor(132, 132, 132); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int m_id = 0;
    std::array<QRect, kLamps> m_rects{};
    std::array<bool, kLamps> m_lit{};
};

} // namespace kelvo
