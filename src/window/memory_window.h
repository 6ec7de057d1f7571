#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "window/window.h"

// The window held in plain memory: the batch command's window, and what the
// test doubles, fuzz targets and benchmarks build on. All texts are code page
// 936, as the logic sees them.
namespace lilan {

class MemoryList : public ResultsList {
public:
    using Row = std::array<std::string, 3>;

    MemoryList() = default;
    explicit MemoryList(std::vector<Row> rows) : rows(std::move(rows)) {}

    int RowCount() const override { return static_cast<int>(rows.size()); }
    std::string CellText(int row, int column) const override;
    void SetCellText(int row, int column, std::string_view text) override;
    int AppendRow() override;
    void RemoveAllRows() override { rows.clear(); }
    void SetColumnTitle(int column, std::string_view title) override;
    void SelectRow(int row) override;

    std::vector<Row> rows;
    std::array<std::string, 3> columnTitles;
    int selectedRow = -1;
    // Called when the selection moves, with the row it leaves (-1 for none).
    std::function<void(int previousRow, int row)> onRowSelected;
};

// The settings panel's values as plain fields, starting at the window's
// initial values; a change counts from the next read.
class MemoryOptions final : public QueryOptions {
public:
    bool InclusionOnly() const override { return inclusionOnly; }
    bool Descriptive() const override { return descriptive; }
    std::string PageLimitText() const override { return pageLimitText; }
    std::string IntervalText() const override { return intervalText; }
    bool UseProxy() const override { return useProxy; }
    std::string ProxyText() const override { return proxyText; }
    bool RankedOnly() const override { return rankedOnly; }
    bool AlwaysAddress() const override { return alwaysAddress; }
    bool NewWindow() const override { return newWindow; }
    bool UnrankedOnly() const override { return unrankedOnly; }

    bool inclusionOnly = false;
    bool descriptive = true;
    std::string pageLimitText = "1";
    std::string intervalText = "3000";
    bool useProxy = false;
    std::string proxyText;
    bool rankedOnly = false;
    bool alwaysAddress = false;
    bool newWindow = true;
    bool unrankedOnly = true;
};

class MemoryCaption : public Caption {
public:
    std::string Text() const override { return text; }
    void SetText(std::string_view value) override { text = value; }

    std::string text;
};

} // namespace lilan
