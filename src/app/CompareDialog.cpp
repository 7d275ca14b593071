#include "app/CompareDialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <mutex>

#include "model/DeviceState.h"
#include "model/FieldRegistry.h"
#include "model/ImageOps.h"
#include "model/PresetDiff.h"
#include "model/Presets.h"

namespace kelvo {

std::vector<CompareRow> CompareWithModeFile(DeviceState& st, std::span<const std::uint8_t> file)
{
    SystemBlock sys;
    ParamImage img;
    {
        std::lock_guard lock(st.ImageLock);
        sys = st.System;
        img = st.Image;
    }
    ApplyLinksToImage(img);
    const std::vector<std::uint8_t> here = EncodeModeFile(sys, img);
    std::vector<CompareRow> rows;
    for (const FileField* f : DifferingFields(PresetKind::Mode, here, file, false)) {
        if (f->def->kind == FieldKind::Secret)
            continue;
        const auto show = [&](std::span<const std::uint8_t> bytes) {
            return QString::fromStdString(FormatField(*f->def, bytes.subspan(f->recordOffset), false));
        };
        rows.push_back({QString::fromStdString(f->name), show(here), show(file)});
    }
    return rows;
}

CompareDialog::CompareDialog(const UiState& ui, const QString& path, std::vector<CompareRow> rows,
                             std::function<void()> importFile, QWidget* parent)
    : QDialog(parent), import_(std::move(importFile))
{
    setWindowTitle(ui.Text("与文件比较", "Compare with file"));
    auto* layout = new QVBoxLayout(this);
    const QString name = QFileInfo(path).fileName();
    auto* summary = new QLabel(rows.empty() ? ui.Text("当前设置与 %1 相同。", "The current settings equal %1.").arg(name)
                                            : ui.Text("%1 项与 %2 不同。", "%1 fields differ from %2.").arg(rows.size()).arg(name),
                               this);
    layout->addWidget(summary);
    table_ = new QTableWidget(static_cast<int>(rows.size()), 3, this);
    table_->setHorizontalHeaderLabels({ui.Text("字段", "Field"), ui.Text("本机", "This processor"), ui.Text("文件", "File")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const CompareRow& row = rows[static_cast<std::size_t>(r)];
        table_->setItem(r, 0, new QTableWidgetItem(row.field));
        table_->setItem(r, 1, new QTableWidgetItem(row.here));
        table_->setItem(r, 2, new QTableWidgetItem(row.file));
    }
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table_);
    // The file's system settings stay out of an import, as always.
    auto* note = new QLabel(ui.Text("导入只载入文件的模式设置，System.* 项不载入。",
                                    "Import loads the file's mode settings; the System.* fields are not loaded."),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* import = buttons->addButton(ui.Text("导入", "Import"), QDialogButtonBox::AcceptRole);
    buttons->addButton(ui.Text("关闭", "Close"), QDialogButtonBox::RejectRole);
    connect(import, &QPushButton::clicked, this, &CompareDialog::Import);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(640, 480);
}

void CompareDialog::Import()
{
    if (import_)
        import_();
    accept();
}

} // namespace kelvo
