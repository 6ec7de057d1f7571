#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "history/history_store.h"

class QTableWidget;
class QLabel;

class QChart;
class QChartView;
class QDateTimeAxis;
class QValueAxis;

namespace lilan {

// "排名走势": one row's keywords over time as a line chart (position 1 at the
// top; not found and failures as gaps with markers) above a table of every
// check of the row's address, which can be copied.
class TrendWindow final : public QWidget {
    Q_OBJECT

public:
    // One keyword's checks, oldest first.
    struct Line {
        std::string keyword;
        std::vector<HistoryStore::CheckRecord> checks;
    };

    TrendWindow(const HistoryStore& store, const std::string& keywords, const std::string& address,
                QWidget* parent = nullptr);

    const std::vector<Line>& Lines() const { return lines_; }
    QChart& Chart() { return *chart_; }
    QTableWidget& Table() { return *table_; }
    // The selected rows of the table (all when none is selected) as
    // tab-separated lines; also what Ctrl+C and "复制" put on the clipboard.
    QString TableText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override; // Escape closes

private:
    void BuildChart();
    // The i-th line's stretches of found positions and its markers of gaps.
    void PlotLine(std::size_t i, int gapRow, QDateTimeAxis* time, QValueAxis* position);
    void BuildTable(const std::vector<HistoryStore::CheckRecord>& newestFirst);

    std::vector<Line> lines_;
    QChart* chart_ = nullptr;
    QChartView* chartView_ = nullptr;
    QTableWidget* table_ = nullptr;
};

// How a check matched, in words: "显示网址", "mu 属性", "跳转地址", "标题".
std::string MatchedByText(const std::string& matchedBy);

// Every window of its own closes on a bare Escape: true when event was one.
bool CloseOnEscape(QWidget& window, const QKeyEvent& event);

// "2026-03-01T08:00:00Z" as local "2026-03-01 16:00".
QString LocalTime(const std::string& iso);

} // namespace lilan
