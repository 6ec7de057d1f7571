/*
 * Keeps the results list in plain memory as rows of three strings. Reads outside the rows or the
 * three columns give empty text, and writes there are dropped. Each selection change is passed to
 * the optional callback with the row it leaves and the row it moves to.
 */
#include "window/memory_window.h"

namespace lilan {
namespace {

bool ValidCell(const std::vector<MemoryList::Row>& rows, int row, int column) {
    // Three columns match the Row array. A negative row, or one past the end (as after the list
    // shrank during a run), fails here.
    return row >= 0 && row < static_cast<int>(rows.size()) && column >= 0 && column < 3;
}

} // namespace

std::string MemoryList::CellText(int row, int column) const {
    return ValidCell(rows, row, column) ? rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]
                                        : std::string();
}

void MemoryList::SetCellText(int row, int column, std::string_view text) {
    if (ValidCell(rows, row, column))
        rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)].assign(text);
}

int MemoryList::AppendRow() {
    rows.emplace_back();
    // The new row is always last, so its index is the count less one.
    return RowCount() - 1;
}

void MemoryList::SetColumnTitle(int column, std::string_view title) {
    if (column >= 0 && column < 3)
        columnTitles[static_cast<std::size_t>(column)].assign(title);
}

void MemoryList::SelectRow(int row) {
    const int previous = selectedRow;
    selectedRow = row;
    if (onRowSelected)
        onRowSelected(previous, row);
}

} // namespace lilan
