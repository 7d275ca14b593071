#pragma once
// Edit box for one parameter code shown as a physical value (frequency, Q, linear gain).
// Converts typed text to the nearest valid code when it loses the focus and tells the
// parent with a direct (sent) numEditChanged signal.
#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <cstdint>

namespace kelvo {

class CBitmapSlider;

class CNumEdit : public QLineEdit {
    Q_OBJECT
public:
    enum Kind : int {
        KindFrequency = 4, // codes 0..361 from the frequency table
        KindQ = 11,        // codes 0..100 from the Q table
        KindLinear = 23,   // code * scale - offset
    };

    explicit CNumEdit(QWidget* parent = nullptr, int controlId = 0);

    void SetControlId(int id) { m_id = id; }
    int ControlId() const { return m_id; }

    void SetKind(int kind, const QString& suffix = QString());
    int GetKind() const { return m_kind; }
    void SetScale(double scale) { m_scale = scale; }
    void SetOffset(double offset) { m_offset = offset; }
    // Stores the range and puts the value at the minimum, without refreshing the text.
    void SetCodeRange(int minimum, int maximum);
    int GetCodeMin() const { return m_min; }
    int GetCodeMax() const { return m_max; }
    void SetBuddySlider(CBitmapSlider* slider) { m_buddy = slider; }
    CBitmapSlider* BuddySlider() const { return m_buddy; }

    // Ignored outside the range.
    void SetValue(int code);
    // Commits typed text first (silently), then returns the code.
    int GetValue();
    // The code without committing anything typed.
    int Code() const { return m_code; }
    bool IsModified() const { return m_modified; }

    // The text a code is shown as by the current kind.
    QString FormatCode(int code) const;

signals:
    void numEditChanged(int controlId);

protected:
    void keyPressEvent(QKeyEvent*) override;
    void inputMethodEvent(QInputMethodEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    enum class Commit { OnFocusLoss, Silent };
    void Refresh();
    bool ConvertTyped(Commit how); // true when the code was taken from the text
    void Send();

    int m_id = 0;
    int m_kind = KindLinear;
    QString m_suffix;
    double m_scale = 0.0;
    double m_offset = 0.0;
    int m_min = 0;
    int m_max = 0;
    int m_code = 0;
    bool m_modified = false;
    QPointer<CBitmapSlider> m_buddy;
    std::int16_t m_wheel = 0;
};

} // namespace kelvo
