#pragma once
// Tab strip with a display frame. The owner keeps the pages as children placed in
// DisplayRect() and switches them on selChange. Drawing type 0 uses the style, 1 draws
// the tabs itself over the style's frame, 2 draws everything through the virtual
// operations below.
#include <QColor>
#include <QRect>
#include <QStringList>
#include <QWidget>

class QPainter;

namespace kelvo {

class CBaseTabCtrl : public QWidget {
    Q_OBJECT
public:
    enum DrawType { DrawSystem = 0, DrawTabs = 1, DrawAll = 2 };
    static constexpr int kTabTop = 2;
    static constexpr int kTabHeight = 18;
    // Pages go below this line (the owner shrinks the client by 21 at the top).
    static constexpr int kDisplayTop = 20;

    explicit CBaseTabCtrl(QWidget* parent = nullptr, int controlId = 0);

    void SetControlId(int id) { m_id = id; }
    int ControlId() const { return m_id; }

    int InsertItem(int index, const QString& text);
    void SetItemText(int index, const QString& text);
    QString ItemText(int index) const;
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    int GetCurSel() const { return m_current; }
    // Selects without notifying; returns the previous selection (-1 when out of range).
    int SetCurSel(int index);
    // Selects as a click on the tab does, notifying when the selection changed.
    void UserSelect(int index);
    QRect GetItemRect(int index) const;
    QRect DisplayRect() const;

    // Invalid colour = the button-face colour.
    void SetBkgndColor(QColor colour);
    QColor BkgndColor() const { return m_background; }
    // Types 0..2; anything else is refused (false) and changes nothing.
    bool EnableDraw(int type);
    int GetDrawType() const { return m_drawType; }

    virtual void DrawItem(QPainter& p, int index, QRect rect, bool selected);
    virtual void DrawMainBorder(QPainter& p, QRect display);
    virtual void DrawItemBorder(QPainter& p, int index, QRect rect, bool selected);
    virtual QColor GetTabColor(bool selected) const;
    virtual QColor GetTabTextColor(bool selected) const;

    QColor ButtonFace() const;
    QColor WindowText() const;

signals:
    // The user picked another tab (click or arrow keys).
    void selChange(int controlId);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;

private:
    // Assistive tools hear of the selected tab as a child of the tab list.
    void AnnounceTab(bool focus);

    int m_id = 0;
    QStringList m_items;
    int m_current = -1;
    QColor m_background;
    int m_drawType = DrawSystem;
};

// The console's look: flat, coloured, highlighted selection, gradient and back tabs,
// chosen by one look word shared by every tab control of the program.
class CEnTabCtrl : public CBaseTabCtrl {
    Q_OBJECT
public:
    enum Look : int { Flat = 1, Colour = 2, Selection = 4, Gradient = 8, BackTabs = 16 };

    explicit CEnTabCtrl(QWidget* parent = nullptr, int controlId = 0);

    static void EnableCustomLook(bool enable, int look);
    static int CustomLook();

    // Each channel times f: truncated (Darker, 0 < f < 1) or capped at 255 (Lighter, f > 1).
    static QColor Darker(QColor c, double f);
    static QColor Lighter(QColor c, double f);

    void DrawItem(QPainter& p, int index, QRect rect, bool selected) override;
    void DrawMainBorder(QPainter& p, QRect display) override;
    void DrawItemBorder(QPainter& p, int index, QRect rect, bool selected) override;
    QColor GetTabColor(bool selected) const override;
    QColor GetTabTextColor(bool selected) const override;
    // Bottom colour of a tab's gradient.
    QColor GradientEnd(bool selected) const;

private:
    static int s_look;
};

} // namespace kelvo
