#pragma once
// Two-state bitmap push button: six skins (normal, hover, pressed; unchecked and checked),
// two disabled skins, six text colours. Clicking does not toggle; the owner calls
// SetChecked from its clicked() handler.
#include <QAbstractButton>
#include <QColor>
#include <array>

namespace kelvo {

class CBitButton : public QAbstractButton {
    Q_OBJECT
public:
    enum State { Normal = 0, Hover = 1, Pressed = 2 };
    static constexpr QRgb kDisabledText = 0xFF999999u; // RGB(153, 153, 153)

    explicit CBitButton(QWidget* parent = nullptr, int controlId = 0);

    void SetControlId(int id) { m_id = id; }
    int ControlId() const { return m_id; }

    // Skin numbers; a checked number of 0 takes the matching unchecked one, and a
    // number of 0 in the end fills the button with the button-face colour.
    void SetBitmaps(int normal, int hover, int pressed, int checkedNormal, int checkedHover,
                    int checkedPressed);
    void SetDisabledBitmaps(int unchecked, int checked);
    void SetTextColours(QColor normal, QColor hover, QColor pressed, QColor checkedNormal,
                        QColor checkedHover, QColor checkedPressed);
    // Clear: disabled text is drawn embossed instead of grey.
    void SetGreyDisabledText(bool grey);
    void SetHandCursor(bool hand);

    void SetChecked(bool checked);
    bool IsChecked() const { return m_checked; }
    bool IsHover() const { return m_hover; }
    bool IsPressed() const { return m_pressed; }

    // What the button shows now: skin number (0 = button face) and text colour.
    int CurrentBitmap() const;
    QColor CurrentTextColour() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void changeEvent(QEvent*) override;
    // The owner sets the state (SetChecked); a click only reports.
    void nextCheckState() override;

private:
    void UpdateToggle();
    int StateIndex() const;
    void FitToBitmap();

    int m_id = 0;
    std::array<int, 6> m_bitmaps{};
    std::array<int, 2> m_disabledBitmaps{};
    std::array<QColor, 6> m_textColours;
    bool m_greyText = true;
    bool m_checked = false;
    bool m_hover = false;
    bool m_pressed = false;
};

} // namespace kelvo
