#pragma once
// What every parameter page is made of: controls placed at their template positions and
// bound to one field of the images each. A binding writes the code the moment its control
// changes and sets the control back from the field on load; the page sends nothing, the
// sync engine finds the changed bytes. One line of table per control row.
#include <QComboBox>
#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "model/DeviceState.h"
#include "model/Records.h"
#include "ui/controls/CBitButton.h"
#include "ui/controls/CBitmapSlider.h"
#include "ui/controls/CEditStatic.h"
#include "ui/controls/CFontStatic.h"
#include "ui/controls/CNumEdit.h"
#include "ui/eq/EqBandSets.h"
#include "ui/pages/UiState.h"

namespace kelvo {

// The one set of band objects over a DeviceState's image, shared by every page that shows
// curves. An existing EqBandSets (made by the application or a test) is used as it is;
// otherwise the first page builds one and the last page to go takes it down.
std::shared_ptr<EqBandSets> SharedBandSets(DeviceState& st);

// Where a control's code lives and how a new code is stored. Read and write run at each
// use, so a field can follow the record a page shows now (channel buttons).
class PageField {
public:
    using Reader = std::function<int()>;
    using Writer = std::function<void(int)>;

    PageField(Reader read, Writer write) : read_(std::move(read)), write_(std::move(write)) {}

    // A byte or a 16-bit word of the images, under the image lock.
    static PageField Byte(DeviceState& st, std::function<u8*()> at);
    static PageField Word(DeviceState& st, std::function<U16*()> at);

    int Read() const { return read_(); }
    void Write(int code) const { write_(code); }
    // The same field with a step run after every write (a redraw, another control).
    PageField Then(std::function<void(int)> after) const;

private:
    Reader read_;
    Writer write_;
};

class CFilter;

// A crossover's frequency or type: read from its record, changed through its band object
// (which writes the record and recomputes the curve), then `after` (the redraw).
enum class CrossoverPart { Freq, Type };
PageField CrossoverField(DeviceState& st, std::function<CrossoverFilter*()> record, std::function<CFilter*()> band,
                     CrossoverPart part, std::function<void()> after);

// How a value label shows its code.
struct ValueFormat {
    int mode = CEditStatic::ModeInteger;
    int scale = 1;
    int offset = 0;
    double realScale = 0.0;
    double realOffset = 0.0;
    const char* unit = "";
};

namespace fmt {
inline ValueFormat Integer(int offset, const char* unit) { return {CEditStatic::ModeInteger, 1, offset, 0, 0, unit}; }
// "OFF" at the minimum.
inline ValueFormat IntegerOff(int offset, const char* unit) { return {CEditStatic::ModeIntegerOff, 1, offset, 0, 0, unit}; }
inline ValueFormat Real(double scale, double offset, const char* unit) { return {CEditStatic::ModeReal, 1, 0, scale, offset, unit}; }
inline ValueFormat Attack() { return {CEditStatic::ModeAttack, 1, 0, 0, 0, "ms"}; }
inline ValueFormat Release() { return {CEditStatic::ModeRelease, 1, 0, 0, 0, ""}; }
inline ValueFormat Ratio() { return {CEditStatic::ModeRatio, 1, 0, 0, 0, ""}; }
} // namespace fmt

// The crossover type names and the "0".."9" items of the exciter lists.
QStringList CrossoverTypeItems();
QStringList DigitItems();

// A bound control set; Load sets its controls from the field again.
struct Binding {
    std::function<void()> Load;
};

class PageBinder : public QObject {
    Q_OBJECT
public:
    // Text colours of a band strip's number label, plain and highlighted.
    static QColor StripNumberColour() { return Qt::black; }
    static QColor StripHighlightColour() { return QColor(255, 0, 0); }

    // Owned by its page, which deletes its controls before it.
    PageBinder(QWidget& page, DeviceState& st, const UiState& ui);

    DeviceState& State() const { return st_; }

    // Controls at template positions (dialog units). Captions with texts are re-texted by
    // ApplyLanguage; a null Chinese text keeps the English one in both languages.
    CFontStatic* Caption(int id, QPoint at, const char* zh, const char* en);
    // Right-aligned in widthDu.
    CEditStatic* Value(int id, QPoint at, const ValueFormat& format, int maximum, int widthDu = 34);
    // Horizontal, skinned, 0..maximum, position = code.
    CBitmapSlider* Slider(int id, QPoint at, int maximum);
    // Vertical gain fader, reversed position = code.
    CBitmapSlider* Fader(int id, QPoint at, int minimum, int maximum, int bottomMargin);
    CNumEdit* FreqEdit(int id, QPoint at, const char* suffix = "Hz");
    CNumEdit* Edit(int id, QPoint at, int kind, int minimum, int maximum, double scale = 0, double offset = 0);
    QComboBox* List(int id, QPoint at, int width, const QStringList& items);
    CBitButton* Button(int id, QPoint at, const char* zh, const char* en);
    // A control the page made itself (strips, curve view, trackbar).
    void Register(int id, QWidget* w);
    QWidget* Control(int id) const { return controls_.value(id); }
    template <typename T>
    T* Get(int id) const
    {
        return qobject_cast<T*>(Control(id));
    }

    // Bindings. Each handles its controls' notifications and loads them from the field.
    Binding& SliderValue(int sliderId, int valueId, PageField field);
    Binding& SliderEdit(int sliderId, int editId, PageField field);
    Binding& FaderEdit(int faderId, int editId, PageField field);
    Binding& EditField(int editId, PageField field);
    Binding& ListField(int listId, PageField field);
    // A two-state button: a click writes 1 - code.
    Binding& Toggle(int buttonId, PageField field);
    // The custom step of a button click.
    void OnClick(int buttonId, std::function<void()> action);

    // Caption, slider and value label of one row, bound to a byte.
    struct SliderRow {
        int caption;
        QPoint captionAt;
        const char* zh;
        const char* en;
        int slider;
        QPoint sliderAt;
        int value;
        QPoint valueAt;
        int maximum;
        ValueFormat format;
    };
    Binding& Row(const SliderRow& row, PageField field);

    // Every binding, in the order they were made.
    void LoadAll();
    void ApplyLanguage();
    void SetText(int captionId, const char* zh, const char* en);
    // Enables or disables controls by identifier (sliders and strips in their own way).
    void SetEnabled(std::initializer_list<int> ids, bool on);
    void SetEnabled(const std::vector<int>& ids, bool on);

    // Enter and Esc hand the focus to the page (a box being typed in converts its text);
    // no key reaches the dialog navigation, so Tab stays where it is.
    void WatchKeys(QWidget* w);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Binding& Add(std::function<void()> load);
    // Writes a control's code as one edit of the undo history.
    void Commit(const QObject* control, const PageField& field, int code);
    void Place(int id, QWidget* w);

    QWidget& page_;
    DeviceState& st_;
    const UiState& ui_;
    QHash<int, QPointer<QWidget>> controls_;
    struct Texted {
        int id;
        const char* zh;
        const char* en;
    };
    std::vector<Texted> texts_;
    std::deque<Binding> bindings_;
};

} // namespace kelvo
