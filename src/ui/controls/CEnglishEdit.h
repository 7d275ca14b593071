#pragma once
// Edit box that accepts single-byte characters only (names and passwords stored as bytes).
#include <QLineEdit>

namespace kelvo {

class CEnglishEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CEnglishEdit(QWidget* parent = nullptr, int controlId = 0);

    void SetControlId(int id) { m_id = id; }
    int ControlId() const { return m_id; }
    void SetMode(int mode) { m_mode = mode; }
    int Mode() const { return m_mode; }

    // Characters a user may type: printable ASCII.
    static bool Accepts(QChar c);

signals:
    // After every change of the text, and after every typed character.
    void enChange(int controlId);

protected:
    void keyPressEvent(QKeyEvent*) override;
    void inputMethodEvent(QInputMethodEvent*) override;

private:
    int m_id = 0;
    int m_mode = 0;
    bool m_inKey = false;
};

} // namespace kelvo
