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

#include <array>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/DeviceState.h"
#include "model/FieldRegistry.h"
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
inline ValueFormat Real(double scale, double offset, const char* unit) { return {CEditStatic::ModeReal, 1, 0, scale, offset, unit}; }
} // namespace fmt

// The crossover type names.
QStringList CrossoverTypeItems();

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

    // What the binder does to the widget its controls lie on: a page's binder takes the
    // click focus and Enter/Esc there; one over controls their owner handles keeps off.
    enum class HostKeys { Take, Leave };

    // Owned by its page, which deletes its controls before it.
    PageBinder(QWidget& page, DeviceState& st, const UiState& ui, HostKeys keys = HostKeys::Take);
    ~PageBinder() override;

    // The binder of a page, for walks over what a page shows; null for a page without one.
    static const PageBinder* Of(const QWidget& page);

    DeviceState& State() const { return st_; }

    // Paths name fields of the registry; "{c}" stands for the record the page shows now
    // ("Mic1" or "Mic2"), named by `record` at each use; other keys ("{l}", "{r}": the
    // sides of an output pair) likewise. `all` matches every record the page can show
    // ("Mic?"), for walks over the registry. Set before the first path binding.
    void SetRecord(std::string key, std::function<std::string()> record, std::string all);
    void SetRecords(std::function<std::string()> record, std::string all);
    std::string Resolve(std::string_view pattern) const;
    // The pattern with every record key replaced by its `all`: a glob over registry names.
    std::string Glob(std::string_view pattern) const;
    // The field a path names now; the page's own texts rely on it existing (a test walks them all).
    const FieldDef& Field(std::string_view pattern) const;
    // A field read and written through the registry, by path.
    PageField PathField(std::string pattern) const;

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

    // The same row, its caption, slider range, step and shown text taken from the field
    // the path names. The slider's position is the code divided by the field's step.
    struct PathRow {
        int caption;
        QPoint captionAt;
        int slider;
        QPoint sliderAt;
        int value;
        QPoint valueAt;
    };
    Binding& Row(std::string pattern, const PathRow& row);
    Binding& Row(std::string pattern, const PathRow& row, PageField field);
    // A caption whose text is the caption of the field a path names.
    CFontStatic* FieldCaption(int id, QPoint at, std::string_view pattern);
    // A list whose items are the shown texts of the codes of a field.
    QComboBox* FieldList(int id, QPoint at, int width, std::string_view pattern);

    // The strip row captions (type, gain, frequency, Q) of the record's bands "{c}.Eq[*]".
    void BandRowCaptions(const std::array<int, 4>& ids, const std::array<QPoint, 4>& at);
    // Binds an exciter's frequency slider and edit and its two lists ("{c}.LowExciter").
    struct ExciterIds {
        int freqCaption, slider, freq;
        int harmonicCaption, harmonic;
        int timbreCaption, timbre;
    };
    void BindExciter(const std::string& pattern, const ExciterIds& ids);

    // What a page shows of a field: the path, the caption control beside it (0: none of
    // its own) and the controls bound to it. Every path binding adds one; hand-made
    // bindings say it with Describe.
    struct Shown {
        std::string pattern;
        int caption = 0;
        std::vector<int> controls;
    };
    void Describe(std::string pattern, int caption, std::vector<int> controls);
    const std::vector<Shown>& ShownFields() const { return shown_; }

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
    struct RecordKey {
        std::string key;
        std::function<std::string()> name;
        std::string all;
    };
    std::vector<RecordKey> records_;
    std::vector<Shown> shown_;
};

} // namespace kelvo
