/*
 * Memory-backed versions of the window's results list and query options, used by the fuzz targets.
 * MemoryList keeps three text cells per row, and MemoryOptions answers the option queries from a
 * bit mask and fixed strings.
 */
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "window/window.h"

// The window's list and settings panel as plain memory, for the fuzz targets
// (the test doubles would pull GoogleTest in).
namespace lilan::fuzz {

class MemoryList final : public ResultsList {
public:
    // Rows are counted with int, matching the ResultsList interface.
    int RowCount() const override { return static_cast<int>(rows_.size()); }
    // A row or column out of range reads as an empty string instead of failing, so callers may ask
    // for any cell.
    std::string CellText(int row, int column) const override {
        return Valid(row, column) ? rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]
                                  : std::string();
    }
    // Writes outside the rows and the three columns are ignored; AppendRow must be called before a
    // new row can be filled.
    void SetCellText(int row, int column, std::string_view text) override {
        if (Valid(row, column))
            rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)].assign(text);
    }
    // The new row has three empty cells, and its index is the previous row count.
    int AppendRow() override {
        rows_.emplace_back();
        return RowCount() - 1;
    }
    void RemoveAllRows() override { rows_.clear(); }
    // Column titles and row selection have no visible effect in memory, so these calls do nothing.
    void SetColumnTitle(int, std::string_view) override {}
    void SelectRow(int) override {}

private:
    // The column limit 3 matches the array size in rows_.
    bool Valid(int row, int column) const { return row >= 0 && row < RowCount() && column >= 0 && column < 3; }

    std::vector<std::array<std::string, 3>> rows_;
};

class MemoryOptions final : public QueryOptions {
public:
    // Bits 0 through 5 of the mask select, in order, inclusion-only, descriptive, ranked-only,
    // always-address, new-window and unranked-only; higher bits are not used.
    explicit MemoryOptions(unsigned bits) : bits_(bits) {}
    bool InclusionOnly() const override { return bits_ & 1; }
    bool Descriptive() const override { return bits_ & 2; }
    // The page limit, the interval and the disabled proxy are fixed, so the input does not affect
    // them.
    std::string PageLimitText() const override { return "1"; }
    std::string IntervalText() const override { return "3000"; }
    bool UseProxy() const override { return false; }
    std::string ProxyText() const override { return {}; }
    bool RankedOnly() const override { return bits_ & 4; }
    bool AlwaysAddress() const override { return bits_ & 8; }
    bool NewWindow() const override { return bits_ & 16; }
    bool UnrankedOnly() const override { return bits_ & 32; }

private:
    unsigned bits_;
};

} // namespace lilan::fuzz
