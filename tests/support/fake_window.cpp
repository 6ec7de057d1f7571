/*
 * Gives the fake results list bounds-checked access to cells and column titles: reads outside the
 * rows or outside columns 0 to 2 return an empty string, and writes there are dropped.
 */
#include "support/fake_window.h"

namespace lilan::test {
namespace {

bool ValidCell(const std::vector<FakeResultsList::Row>& rows, int row, int column) {
    return row >= 0 && row < static_cast<int>(rows.size()) && column >= 0 && column < 3;
}

} // namespace

std::string FakeResultsList::CellText(int row, int column) const {
    return ValidCell(rows, row, column) ? rows[row][column] : std::string();
}

void FakeResultsList::SetCellText(int row, int column, std::string_view text) {
    if (ValidCell(rows, row, column))
        rows[row][column].assign(text);
}

int FakeResultsList::AppendRow() {
    rows.emplace_back();
    // With two rows already present, the new row gets index 2.
    return static_cast<int>(rows.size()) - 1;
}

void FakeResultsList::SetColumnTitle(int column, std::string_view title) {
    if (column >= 0 && column < 3)
        columnTitles[column].assign(title);
}

} // namespace lilan::test
