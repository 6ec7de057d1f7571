/*
 * Keeps the list's rows as three stored strings each and shows them to Qt views as a four-column
 * table, the fourth column built on request from the shared change index. An append stores its row
 * at once, but views learn of it only when AnnouncePendingRows runs, either from the single-shot
 * timer or from a caller that needs it now. rowCount reports announced_, so views never see rows
 * past it. Edits and removals notify views only for rows they already know, and SetChanges swaps
 * the index and repaints the change column.
 */
#include "shell/results_model.h"

#include <algorithm>

#include "shell/change_column.h"
#include "shell/qt_text.h"
#include "text/code_page.h"
#include "window/window.h"

namespace lilan {
namespace {

// Often enough to look live, seldom enough that relaying out 100,000 rows
// stays a small share of an import.
constexpr int kAnnounceDelayMs = 50;

} // namespace

// The titles are static, so the Cp936 conversions run once however many models are built.
ResultsModel::ResultsModel(QObject* parent) : QAbstractTableModel(parent) {
    static const std::array<std::string, kColumns> titles = {Cp936("关键词"), Cp936("网址"), Cp936("排名")};
    titles_ = titles;
    // Single-shot, and AppendRow starts it only when it is idle, so a burst of appends produces
    // one announcement 50 ms after the burst's first row rather than being pushed back by every
    // later row.
    announceTimer_.setSingleShot(true);
    announceTimer_.setInterval(kAnnounceDelayMs);
    connect(&announceTimer_, &QTimer::timeout, this, &ResultsModel::AnnouncePendingRows);
}

bool ResultsModel::HasCell(int row, int column) const {
    return row >= 0 && row < RowCount() && column >= 0 && column < kColumns;
}

std::string ResultsModel::CellText(int row, int column) const {
    return HasCell(row, column) ? rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]
                                : std::string();
}

void ResultsModel::SetCellText(int row, int column, std::string_view text) {
    if (!HasCell(row, column))
        return;
    rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = text;
    // Rows at or past announced_ are unknown to the views, so a dataChanged for them would name
    // indexes beyond rowCount.
    if (row < announced_) {
        const QModelIndex cell = index(row, column);
        emit dataChanged(cell, cell, {Qt::DisplayRole});
    }
}

// With 5 rows this returns 5, and that row stays hidden from views until the next announcement.
int ResultsModel::AppendRow() {
    rows_.emplace_back();
    if (!announceTimer_.isActive())
        announceTimer_.start();
    return RowCount() - 1;
}

void ResultsModel::RemoveAllRows() {
    // Dropping any pending timeout is harmless: after the reset nothing is left to announce.
    announceTimer_.stop();
    beginResetModel();
    rows_.clear();
    // Gives back the capacity a long import built up.
    rows_.shrink_to_fit();
    announced_ = 0;
    endResetModel();
}

void ResultsModel::RemoveRows(std::vector<int> rows) {
    // Erasing in descending order keeps the indexes still waiting valid, and sorting first lets
    // unique drop repeats; {2, 5, 2} becomes {5, 2}, and erasing 5 leaves row 2 in place.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int row : rows) {
        if (row < 0 || row >= RowCount())
            continue;
        // An unannounced row lies at or past announced_, so erasing it silently still leaves
        // announced_ no larger than RowCount.
        const bool shown = row < announced_;
        if (shown)
            beginRemoveRows(QModelIndex(), row, row);
        rows_.erase(rows_.begin() + row);
        if (shown) {
            --announced_;
            endRemoveRows();
        }
    }
}

void ResultsModel::SetChanges(std::shared_ptr<const ChangeIndex> changes) {
    changes_ = std::move(changes);
    // Only the announced rows are repainted, for both the text and the tooltip roles.
    if (announced_ > 0)
        emit dataChanged(index(0, kChangeColumn), index(announced_ - 1, kChangeColumn),
                         {Qt::DisplayRole, Qt::ToolTipRole});
}

// Empty when no index is set or the row is out of range; otherwise marks are looked up by the
// row's keyword and address cells.
std::vector<ChangeMark> ResultsModel::ChangeMarks(int row) const {
    if (changes_ == nullptr || row < 0 || row >= RowCount())
        return {};
    const auto& cells = rows_[static_cast<std::size_t>(row)];
    return changes_->ForRow(cells[kKeywordColumn], cells[kAddressColumn]);
}

void ResultsModel::AnnouncePendingRows() {
    announceTimer_.stop();
    if (announced_ >= RowCount())
        return;
    // With announced_ at 10 and 25 rows, a single notification inserts rows 10 to 24.
    beginInsertRows(QModelIndex(), announced_, RowCount() - 1);
    announced_ = RowCount();
    endInsertRows();
}

std::string ResultsModel::ColumnTitle(int column) const {
    return column >= 0 && column < kColumns ? titles_[static_cast<std::size_t>(column)] : std::string();
}

void ResultsModel::SetColumnTitle(int column, std::string_view title) {
    if (column < 0 || column >= kColumns)
        return;
    titles_[static_cast<std::size_t>(column)] = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int ResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : announced_;
}

int ResultsModel::columnCount(const QModelIndex& parent) const {
    // One more than the stored cells, for the change column.
    return parent.isValid() ? 0 : kColumns + 1;
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= announced_)
        return {};
    // Marks are joined with spaces for display and newlines for the tooltip; marks "a" and "b"
    // with tips "x" and "y" give "a b" and "x\ny".
    if (index.column() == kChangeColumn && (role == Qt::DisplayRole || role == Qt::ToolTipRole)) {
        std::string text;
        for (const ChangeMark& mark : ChangeMarks(index.row()))
            text += (text.empty() ? "" : (role == Qt::DisplayRole ? " " : "\n")) +
                    (role == Qt::DisplayRole ? mark.text : mark.tip);
        return ToQString(text);
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return ToQString(CellText(index.row(), index.column()));
    // Only the keyword column carries the icon, and only once one has been set.
    if (role == Qt::DecorationRole && index.column() == kKeywordColumn && !rowIcon_.isNull())
        return rowIcon_;
    return {};
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // This title is not kept in titles_, so SetColumnTitle cannot change it.
    if (section == kChangeColumn) {
        static const std::string title = Cp936("变化");
        return ToQString(title);
    }
    return ToQString(ColumnTitle(section));
}

} // namespace lilan
