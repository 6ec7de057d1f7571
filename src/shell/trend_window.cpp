/*
 * A window charting how one address ranked for each of its keywords over time, with a table of the
 * address's stored checks and a copy button. The constructor reads the checks from HistoryStore
 * and builds one Line per distinct keyword, taking the checks in reverse order. BuildChart then
 * plots each line, and BuildTable fills the table in the store's order. Positive outcomes are
 * joined into line pieces, while outcomes of zero or less sit as squares on a gap row below the
 * worst position. The window deletes itself on close, and the copy key and button copy the
 * selected rows, or all rows, as tab-separated text.
 */
#include "shell/trend_window.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QShortcut>
#include <QSplitter>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <set>

#include "shell/change_column.h"
#include "shell/program_font.h"
#include "shell/qt_text.h"
#include "text/code_page.h"
#include "text/text_basics.h"

namespace lilan {
namespace {

// Milliseconds since the epoch, the unit used for the chart's x values.
qint64 Msecs(const std::string& iso) {
    return QDateTime::fromString(QString::fromStdString(iso), Qt::ISODate).toMSecsSinceEpoch();
}

QColor LineColour(std::size_t i) {
    static const QColor colours[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xff, 0x7f, 0x0e), QColor(0x2c, 0xa0, 0x2c),
                                     QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b), QColor(0xe3, 0x77, 0xc2),
                                     QColor(0x7f, 0x7f, 0x7f), QColor(0xbc, 0xbd, 0x22)};
    return colours[i % std::size(colours)];
}

QString PointTip(const std::string& keyword, const HistoryStore::CheckRecord& check) {
    return ToQString(keyword) + QStringLiteral(": ") + ToQString(OutcomeText(check.outcome, false)) +
           QStringLiteral("  ") + LocalTime(check.checkedAt);
}

// Shows the tip of the point under the mouse: the check whose time is x.
void TipOnHover(QXYSeries* series, const TrendWindow::Line& line) {
    // The line is captured by reference, so lines_ must keep its elements in place while the
    // series lives. lines_ is filled before BuildChart and not changed later in the shown code.
    QObject::connect(series, &QXYSeries::hovered, series, [&line](const QPointF& point, bool inside) {
        if (!inside) {
            QToolTip::hideText();
            return;
        }
        // Picks the check nearest in time to the hovered x: with checks at 10:00 and 12:00, a
        // hover at 10:40 finds the 10:00 one. All of the line's checks are searched, gaps
        // included, so a hovered gap square finds its own check.
        const auto near = std::min_element(line.checks.begin(), line.checks.end(), [&](const auto& a, const auto& b) {
            return std::abs(Msecs(a.checkedAt) - point.x()) < std::abs(Msecs(b.checkedAt) - point.x());
        });
        if (near != line.checks.end())
            QToolTip::showText(QCursor::pos(), PointTip(line.keyword, *near));
    });
}

} // namespace

// Maps a stored match method to its caption; an unknown method shows empty.
std::string MatchedByText(const std::string& matchedBy) {
    static const std::string shown = Cp936("显示网址"), mu = Cp936("mu 属性"), redirect = Cp936("跳转地址"),
                             title = Cp936("标题");
    if (matchedBy == "shown")
        return shown;
    if (matchedBy == "mu")
        return mu;
    if (matchedBy == "redirect")
        return redirect;
    if (matchedBy == "title")
        return title;
    return {};
}

// An unparsable time gives an invalid QDateTime, whose text is empty.
QString LocalTime(const std::string& iso) {
    return QDateTime::fromString(QString::fromStdString(iso), Qt::ISODate)
        .toLocalTime()
        .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

TrendWindow::TrendWindow(const HistoryStore& store, const std::string& keywords, const std::string& address,
                         QWidget* parent)
    : QWidget(parent, Qt::Window) {
    static const std::string title = Cp936("排名走势 - "), copy = Cp936("复制");
    // The window deletes itself on close, so no pointer to it may be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(ProgramFont());
    setWindowTitle(ToQString(title + TrimSpaces(address)));
    resize(820, 640);

    HistoryStore::CheckFilter filter;
    filter.address = TrimSpaces(address);
    std::vector<HistoryStore::CheckRecord> checks;
    std::string problem;
    store.Checks(filter, checks, problem); // an unreadable history shows an empty chart
    // seen keeps only the first occurrence of each keyword: "a b a" gives lines a and b, in that
    // order. Empty pieces from doubled spaces are skipped.
    std::set<std::string> seen;
    for (const std::string& keyword : SplitText(TrimSpaces(keywords), " "))
        if (!keyword.empty() && seen.insert(keyword).second)
            lines_.push_back(Line{keyword, {}});
    // Walking from the end reverses the store's order for each line. A check whose keyword matches
    // no line, such as one with an empty keyword, appears only in the table.
    for (auto check = checks.rbegin(); check != checks.rend(); ++check)
        for (Line& line : lines_)
            if (line.keyword == check->keyword)
                line.checks.push_back(*check);

    // BuildChart and BuildTable create chartView_ and table_, which the code below uses.
    BuildChart();
    BuildTable(checks);

    auto* copyButton = new QPushButton(ToQString(copy));
    connect(copyButton, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(TableText()); });
    // The platform's copy key on the table copies the same text as the button.
    auto* copyKey = new QShortcut(QKeySequence::Copy, table_);
    connect(copyKey, &QShortcut::activated, this, [this] { QApplication::clipboard()->setText(TableText()); });

    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(chartView_);
    split->addWidget(table_);
    split->setSizes({380, 220});
    chartView_->setMinimumHeight(240);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split);
    layout->addWidget(copyButton, 0, Qt::AlignRight);
    table_->resizeColumnsToContents(); // now that the table has the window's font
    table_->horizontalHeader()->setStretchLastSection(true);
}

namespace {

// The worst position and the first and last check times of every line
// (0 when there is no check).
struct ChartSpan {
    // worst starts at 1, so with no checks, or only gaps, the axis still spans position 1 and gap
    // row 2.
    int worst = 1;
    qint64 first = 0, last = 0;
};

ChartSpan SpanOf(const std::vector<TrendWindow::Line>& lines) {
    ChartSpan span;
    for (const TrendWindow::Line& line : lines)
        for (const auto& check : line.checks) {
            // Gap outcomes are zero or less, so they never raise worst.
            span.worst = std::max(span.worst, check.outcome);
            const qint64 at = Msecs(check.checkedAt);
            // first starts at 0, meaning unset; the first time seen replaces it, and later times
            // keep the minimum.
            span.first = span.first == 0 ? at : std::min(span.first, at);
            span.last = std::max(span.last, at);
        }
    return span;
}

// A day around a single check, today when there is none.
void SetRanges(QDateTimeAxis* time, QValueAxis* position, ChartSpan span, int gapRow) {
    qint64 first = span.first, last = span.last;
    if (first == 0)
        first = last = QDateTime::currentMSecsSinceEpoch();
    if (first == last) {
        first -= 12 * 3600 * 1000;
        last += 12 * 3600 * 1000;
    }
    time->setRange(QDateTime::fromMSecsSinceEpoch(first), QDateTime::fromMSecsSinceEpoch(last));
    time->setTickCount(std::clamp(static_cast<int>((last - first) / (24 * 3600 * 1000)) + 1, 2, 8));
    position->setRange(0.5, gapRow + 0.5);
    position->setTickInterval(1);
    position->setTickCount(std::min(gapRow + 1, 11));
}

} // namespace

// The axes are added before plotting so that PlotLine can attach each series to them, and the
// ranges are set after all series exist.
void TrendWindow::BuildChart() {
    static const std::string positionTitle = Cp936("排名");
    chart_ = new QChart;
    chart_->setFont(font());
    chart_->legend()->setFont(font());
    auto* time = new QDateTimeAxis;
    time->setFormat(QStringLiteral("yyyy-MM-dd"));
    auto* position = new QValueAxis;
    position->setReverse(true); // position 1 at the top
    position->setLabelFormat(QStringLiteral("%d"));
    position->setTitleText(ToQString(positionTitle));
    chart_->addAxis(time, Qt::AlignBottom);
    chart_->addAxis(position, Qt::AlignLeft);

    const ChartSpan span = SpanOf(lines_);
    const int gapRow = span.worst + 1; // markers of not found and failures, below every position
    for (std::size_t i = 0; i < lines_.size(); ++i)
        PlotLine(i, gapRow, time, position);
    SetRanges(time, position, span, gapRow);
    chartView_ = new QChartView(chart_);
    chartView_->setRenderHint(QPainter::Antialiasing);
}

// Each run of positive outcomes becomes its own line series, so no line crosses a missing check.
// Outcomes 3, 5, 0, 2 give a line through 3 and 5, a square on the gap row, and a new line at 2.
// Only the first piece of a keyword keeps a legend entry.
void TrendWindow::PlotLine(std::size_t i, int gapRow, QDateTimeAxis* time, QValueAxis* position) {
    static const std::string gapName = Cp936("（未找到或失败）");
    const auto attach = [&](QXYSeries* series) {
        chart_->addSeries(series);
        series->attachAxis(time);
        series->attachAxis(position);
    };
    const Line& line = lines_[i];
    const QColor colour = LineColour(i);
    // A null stretch means no line piece is open; the next positive outcome starts one.
    QLineSeries* stretch = nullptr;
    auto* gaps = new QScatterSeries;
    gaps->setName(ToQString(line.keyword) + ToQString(gapName));
    gaps->setColor(colour);
    gaps->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    gaps->setMarkerSize(8);
    bool named = false;
    for (const auto& check : line.checks) {
        const qint64 at = Msecs(check.checkedAt);
        if (check.outcome <= 0) {
            gaps->append(static_cast<qreal>(at), gapRow);
            stretch = nullptr; // the line breaks here
            continue;
        }
        if (stretch == nullptr) {
            stretch = new QLineSeries;
            stretch->setName(ToQString(line.keyword));
            stretch->setColor(colour);
            stretch->setPointsVisible(true);
            attach(stretch);
            TipOnHover(stretch, line);
            // The legend marker exists only once the series is added, which attach has just done.
            const auto markers = chart_->legend()->markers(stretch);
            if (named && !markers.isEmpty())
                markers.first()->setVisible(false); // one legend entry a keyword
            named = true;
        }
        stretch->append(static_cast<qreal>(at), check.outcome);
    }
    // The gap series is always added, even when it is empty; its legend entry is then hidden.
    attach(gaps);
    TipOnHover(gaps, line);
    for (QLegendMarker* marker : chart_->legend()->markers(gaps))
        marker->setVisible(!gaps->points().isEmpty());
}

// One row per check, in the order given. An empty keyword marks an inclusion check and shows the
// inclusion label instead, and the page cell stays empty unless the page is above zero.
void TrendWindow::BuildTable(const std::vector<HistoryStore::CheckRecord>& newestFirst) {
    static const std::string inclusion = Cp936("（收录）");
    // The headers are UTF-8 literals, so they are read with fromUtf8 rather than through Cp936.
    static const char* const headers[] = {"日期", "关键词", "排名", "页", "匹配方式", "匹配的网址"};
    table_ = new QTableWidget(static_cast<int>(newestFirst.size()), static_cast<int>(std::size(headers)));
    QStringList titles;
    for (const char* header : headers)
        titles << QString::fromUtf8(header);
    table_->setHorizontalHeaderLabels(titles);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int row = 0; row < table_->rowCount(); ++row) {
        const auto& check = newestFirst[static_cast<std::size_t>(row)];
        const bool isInclusion = check.keyword.empty();
        const QString cells[] = {
            LocalTime(check.checkedAt),
            ToQString(isInclusion ? inclusion : check.keyword),
            ToQString(OutcomeText(check.outcome, isInclusion)),
            check.page > 0 ? QString::number(check.page) : QString(),
            ToQString(MatchedByText(check.matchedBy)),
            ToQString(check.entryAddress),
        };
        for (int column = 0; column < static_cast<int>(std::size(cells)); ++column)
            table_->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
}

// Selected rows are sorted, so the copy follows table order whatever the order of selection; with
// none selected, every row is copied. Each row is its cells joined by tabs and ended by "\n", e.g.
// "2024-01-02 10:00\tkw\t3\t1\t...\n".
QString TrendWindow::TableText() const {
    std::vector<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    if (rows.empty())
        for (int row = 0; row < table_->rowCount(); ++row)
            rows.push_back(row);
    QString text;
    for (const int row : rows) {
        QStringList cells;
        for (int column = 0; column < table_->columnCount(); ++column)
            cells << table_->item(row, column)->text();
        text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

void TrendWindow::keyPressEvent(QKeyEvent* event) {
    if (!CloseOnEscape(*this, *event))
        QWidget::keyPressEvent(event);
}

// Only Esc without modifiers closes the window; anything else returns false so the caller handles
// the key normally.
bool CloseOnEscape(QWidget& window, const QKeyEvent& event) {
    if (event.key() != Qt::Key_Escape || event.modifiers() != Qt::NoModifier)
        return false;
    window.close();
    return true;
}

} // namespace lilan
