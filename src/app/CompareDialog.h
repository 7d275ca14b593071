#pragma once
// "Compare with file…": the fields in which the console's settings and a mode file
// differ, as the pages show them, with "Import" as the way on.
#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "ui/pages/UiState.h"

class QTableWidget;

namespace kelvo {

struct DeviceState;

struct CompareRow {
    QString field; // registry name, as kelvoctl prints it
    QString here;  // the console's settings
    QString file;
};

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

    QTableWidget* Table() const { return table_; }
    void Import();

private:
    QTableWidget* table_ = nullptr;
    std::function<void()> import_;
};

} // namespace kelvo
