#pragma once
// Value label: turns a code into its text by display mode and shows it.
#include <QFont>
#include <QLabel>
#include <QString>

#include <algorithm>
#include <functional>

namespace kelvo {

class CEditStatic : public QLabel {
    Q_OBJECT
public:
    enum Mode : int {
        ModeAttack = 5,    // AttackTable text
        ModeRelease = 6,   // ReleaseTable text
        ModeRatio = 12,    // RatioTable text
        ModeReal = 14,     // code * real scale - real offset, one decimal
        ModeInteger = 20,  // code * scale - offset
        ModeRelease2 = 46, // the release texts again
        ModeIntegerOff = 47, // "OFF" at the minimum, else as ModeInteger
        ModeDistance = 48, // delay code (0.1 ms) as metres of sound travel
    };

    explicit CEditStatic(QWidget* parent = nullptr, int controlId = 0);

    void SetControlId(int id) { m_id = id; }
    int ControlId() const { return m_id; }

    void SetRange(int minimum, int maximum);
    void SetDisplayMode(int mode)
    {
        m_mode = mode;
        m_fitDirty = true;
    }
    int DisplayMode() const { return m_mode; }
    void SetScaling(bool flag, int scale, int offset, const QString& unit);
    void SetRealScaling(bool flag, double scale, double offset, const QString& unit);
    // Shows format(code) whatever the mode (which still says what kind of value it is):
    // the shown text of the field the label is bound to.
    void SetFormatter(std::function<QString(int)> format);
    // Below the minimum shows the minimum; above the maximum shows the code unchanged.
    void SetValue(int code);
    int Code() const { return m_code; }

    // The text for a code by the current mode, range and scaling.
    QString Format(int code) const;

    // The codes whose texts the label must have room for: its range, unless a label
    // without one (the distances) is told which codes it shows.
    void SetFitCodes(int low, int high);
    int FitLow() const { return m_fitSet ? m_fitLow : m_min; }
    int FitHigh() const { return m_fitSet ? m_fitHigh : std::max(m_min, m_max); }
    QString WidestText() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent*) override;

private:
    void FitText(); // the font for the widest text, when something it depends on changed

    int m_id = 0;
    int m_min = 0;
    int m_max = 0;
    int m_code = 0;
    int m_mode = ModeInteger;
    int m_scale = 1;
    int m_offset = 0;
    double m_realScale = 0.0;
    double m_realOffset = 0.0;
    bool m_flag = true;
    QString m_unit;
    std::function<QString(int)> m_format;
    bool m_fitSet = false;
    int m_fitLow = 0;
    int m_fitHigh = 0;
    bool m_fitDirty = true;
    bool m_fitting = false;
    QFont m_baseFont; // the font the label was given; FitText may show a smaller one
};

} // namespace kelvo
