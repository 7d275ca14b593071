#pragma once
// "Compare with file…": the fields in which the console's settings and a mode file
// differ, in the pages' captions and shown texts, grouped by page and channel, with a
// filter and "Import" as the way on.
#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "ui/pages/UiState.h"

class QLineEdit;
class QTreeWidget;

namespace kelvo {

struct DeviceState;

struct CompareRow {
    QString field; // registry name, as kelvoctl prints it
    QString here;  // the console's settings
    QString file;
};

// A differing field in the pages' words: grouped by page and channel, the page's caption
// with where it sits ("Mic 1 · noise gate · Threshold").
struct ShownRow {
    QString page;
    QString channel;
    QString caption;
    int order = 0; // page, then channel
};
ShownRow InPagesWords(const CompareRow& row, const UiState& ui);

// The verified fields in which the console's settings (link copies applied, as an export
// writes them) differ from a whole mode file. Passwords are left out. Takes ImageLock;
// the console's images are not changed.
std::vector<CompareRow> CompareWithModeFile(DeviceState& st, std::span<const std::uint8_t> file);

class CompareDialog : public QDialog {
    Q_OBJECT
public:
    // importFile runs when "Import" is pressed; the dialog closes after it.
    CompareDialog(const UiState& ui, const QString& path, std::vector<CompareRow> rows, std::function<void()> importFile,
                  QWidget* parent = nullptr);

    // Pages at the top, their channels below, the fields in those; each group's title
    // counts its fields.
    QTreeWidget* Tree() const { return tree_; }
    QLineEdit* Filter() const { return filter_; }
    // The fields shown now (the filter hides the others).
    int VisibleRows() const;
    void Import();

private:
    void ApplyFilter(const QString& text);

    QTreeWidget* tree_ = nullptr;
    QLineEdit* filter_ = nullptr;
    std::function<void()> import_;
};

} // namespace kelvo
