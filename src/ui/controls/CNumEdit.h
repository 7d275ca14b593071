#pragma once
// Edit box for one parameter code shown as a physical value (frequency, Q, linear gain).
// Converts typed text to the nearest valid code when it loses the focus and tells the
// parent with a direct (sent) numEditChanged signal.
#include <QFont>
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
    void SetScale(double scale)
    {
        m_scale = scale;
        m_fitDirty = true;
    }
    void SetOffset(double offset)
    {
        m_offset = offset;
        m_fitDirty = true;
    }
    // Stores the range and puts the value at the minimum, without refreshing the text.
    void SetCodeRange(int minimum, int maximum);
    int GetCodeMin() const { return m_min; }
    int GetCodeMax() const { return m_max; }
    void SetBuddySlider(CBitmapSlider* slider) { m_buddy = slider; }
    CBitmapSlider* BuddySlider() const { return m_buddy; }

    // Outside the range the nearest end is shown and held (ClampShown) until the user
    // edits; a held clamp is never sent.
    void SetValue(int code);
    bool ClampShown() const { return m_clampShown; }
    // Commits typed text first (silently), then returns the code.
    int GetValue();
    // The code without committing anything typed.
    int Code() const { return m_code; }
    bool IsModified() const { return m_modified; }

    // The text a code is shown as by the current kind.
    QString FormatCode(int code) const;
    // The widest text of the code range, and the pixels a text has inside the box.
    QString WidestText() const;
    int TextRoom() const;
    // Ranges scanned for their widest text so far (each format, range and font once).
    static int WidestTextScans();

signals:
    void numEditChanged(int controlId);

protected:
    void keyPressEvent(QKeyEvent*) override;
    void inputMethodEvent(QInputMethodEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent*) override;

private:
    enum class Commit { OnFocusLoss, Silent };
    void Refresh();
    void FitText(); // the font for the widest text, when something it depends on changed
    bool ConvertTyped(Commit how); // true when the code was taken from the text
    bool StepBy(int delta);        // false when the step would leave the range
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
    bool m_clampShown = false;
    bool m_fitDirty = true;
    bool m_fitting = false;
    QFont m_baseFont; // the font the box was given; FitText may show a smaller one
    QPointer<CBitmapSlider> m_buddy;
    std::int16_t m_wheel = 0;
};

} // namespace kelvo
