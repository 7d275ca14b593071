#include "app/CompareDialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

#include "model/DeviceState.h"
#include "model/FieldCaptions.h"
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

ShownRow InPagesWords(const CompareRow& row, const UiState& ui)
{
    const std::string path = row.field.toStdString();
    const bool zh = ui.IsChinese != 0;
    FieldRef ref;
    const FieldPlace place = PlaceOf(path);
    ShownRow out{QString::fromStdString(place.page.In(zh)), QString::fromStdString(place.channel.In(zh)), row.field,
                 place.order};
    if (LookupField(path, ref))
        out.caption = QString::fromStdString(LongCaption(*ref.def).In(zh));
    return out;
}

CompareDialog::CompareDialog(const UiState& ui, const QString& path, std::vector<CompareRow> rows,
                             std::function<void()> importFile, QWidget* parent)
    : QDialog(parent), import_(std::move(importFile))
{
    setWindowTitle(ui.Text("与文件比较", "Compare with file"));
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    const QString name = QFileInfo(path).fileName();
    auto* summary = new QLabel(rows.empty() ? ui.Text("当前设置与 %1 相同。", "The current settings equal %1.").arg(name)
                                            : ui.Text("%1 项与 %2 不同。", "%1 fields differ from %2.").arg(rows.size()).arg(name),
                               this);
    layout->addWidget(summary);
    filter_ = new QLineEdit(this);
    filter_->setPlaceholderText(ui.Text("筛选：页面、通道、名称或数值", "Filter: page, channel, caption or value"));
    filter_->setClearButtonEnabled(true);
    layout->addWidget(filter_);

    tree_ = new QTreeWidget(this);
    tree_->setColumnCount(3);
    tree_->setHeaderLabels({ui.Text("设置项", "Setting"), ui.Text("本机", "This processor"), ui.Text("文件", "File")});
    tree_->setUniformRowHeights(true);
    tree_->setAlternatingRowColors(true);
    // Pages in tab order, channels in page order; the fields keep the file's order.
    std::vector<std::pair<ShownRow, const CompareRow*>> shown;
    shown.reserve(rows.size());
    for (const CompareRow& row : rows)
        shown.emplace_back(InPagesWords(row, ui), &row);
    std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first.order < b.first.order; });
    QTreeWidgetItem* page = nullptr;
    QTreeWidgetItem* channel = nullptr;
    for (const auto& [words, row] : shown) {
        if (!page || page->data(0, Qt::UserRole).toString() != words.page) {
            page = new QTreeWidgetItem(tree_);
            page->setData(0, Qt::UserRole, words.page);
            channel = nullptr;
        }
        if (!channel || channel->data(0, Qt::UserRole).toString() != words.channel) {
            channel = new QTreeWidgetItem(page);
            channel->setData(0, Qt::UserRole, words.channel);
        }
        auto* item = new QTreeWidgetItem(channel, {words.caption, row->here, row->file});
        item->setToolTip(0, row->field); // the name scripts and kelvoctl use
        item->setData(0, Qt::UserRole, row->field);
    }
    ApplyFilter({});
    tree_->expandAll();
    tree_->header()->setStretchLastSection(false);
    tree_->header()->setSectionResizeMode(QHeaderView::Interactive);
    for (int c = 0; c < 3; ++c)
        tree_->resizeColumnToContents(c);
    layout->addWidget(tree_, 1);
    connect(filter_, &QLineEdit::textChanged, this, &CompareDialog::ApplyFilter);

    // The file's system settings stay out of an import, as always.
    auto* note = new QLabel(ui.Text("导入只载入文件的模式设置，系统页与音量的设置不载入。",
                                    "Import loads the file's mode settings; the system page and the volumes are not loaded."),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* import = buttons->addButton(ui.Text("导入", "Import"), QDialogButtonBox::AcceptRole);
    buttons->addButton(ui.Text("关闭", "Close"), QDialogButtonBox::RejectRole);
    connect(import, &QPushButton::clicked, this, &CompareDialog::Import);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Wide enough for a caption and two values side by side, clear of a small screen's edge.
    int width = 60;
    for (int c = 0; c < 3; ++c)
        width += tree_->columnWidth(c);
    resize(std::clamp(width, 860, 1100), 640);
}

void CompareDialog::ApplyFilter(const QString& text)
{
    const QString needle = text.trimmed();
    for (int p = 0; p < tree_->topLevelItemCount(); ++p) {
        QTreeWidgetItem* page = tree_->topLevelItem(p);
        const bool pageHit = page->data(0, Qt::UserRole).toString().contains(needle, Qt::CaseInsensitive);
        int pageCount = 0;
        for (int c = 0; c < page->childCount(); ++c) {
            QTreeWidgetItem* channel = page->child(c);
            const bool channelHit = pageHit || channel->data(0, Qt::UserRole).toString().contains(needle, Qt::CaseInsensitive);
            int count = 0;
            for (int f = 0; f < channel->childCount(); ++f) {
                QTreeWidgetItem* item = channel->child(f);
                bool hit = channelHit || needle.isEmpty();
                for (int col = 0; col < 3 && !hit; ++col)
                    hit = item->text(col).contains(needle, Qt::CaseInsensitive);
                hit = hit || item->data(0, Qt::UserRole).toString().contains(needle, Qt::CaseInsensitive);
                item->setHidden(!hit);
                count += hit ? 1 : 0;
            }
            channel->setHidden(count == 0);
            channel->setText(0, QStringLiteral("%1 (%2)").arg(channel->data(0, Qt::UserRole).toString()).arg(count));
            pageCount += count;
        }
        page->setHidden(pageCount == 0);
        page->setText(0, QStringLiteral("%1 (%2)").arg(page->data(0, Qt::UserRole).toString()).arg(pageCount));
    }
}

int CompareDialog::VisibleRows() const
{
    int n = 0;
    for (QTreeWidgetItemIterator it(tree_, QTreeWidgetItemIterator::NoChildren | QTreeWidgetItemIterator::NotHidden); *it; ++it)
        n += (*it)->parent() && (*it)->parent()->parent() && !(*it)->parent()->isHidden() && !(*it)->parent()->parent()->isHidden();
    return n;
}

void CompareDialog::Import()
{
    if (import_)
        import_();
    accept();
}

} // namespace kelvo
