/*
 * Builds the history window: a run table filled once from the store when the window is made, and a
 * check table refilled by ShowRun whenever the current run row changes. ShowRun reads the chosen
 * run's checks into shown_, reverses them into the run's own order and renders each through
 * CheckCells. It colours the change column from a mark rebuilt out of the check's own previous
 * outcome. ExportCsv writes exactly the checks in shown_, while SaveReport builds an HTML report
 * from the whole store. Both go through SaveToChosenFile, which asks for a path before any content
 * is produced.
 */
#include "shell/history_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

#include "files/whole_file.h"
#include "history/history_report.h"
#include "shell/change_column.h"
#include "shell/program_font.h"
#include "shell/qt_text.h"
#include "shell/shell_dialogs.h"
#include "shell/trend_window.h"
#include "text/code_page.h"

namespace lilan {
namespace {

// A read-only table with one column per title, whole-row single selection and no row numbers; the
// last column stretches to the table's width. It has no parent until it is added to the splitter.
QTableWidget* Table(const QStringList& titles) {
    auto* table = new QTableWidget(0, static_cast<int>(titles.size()));
    table->setHorizontalHeaderLabels(titles);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

// Puts one new item per cell into an existing row, starting at column 0, so setRowCount must come
// first; the table takes ownership of the items.
void Fill(QTableWidget& table, int row, const std::vector<QString>& cells) {
    for (std::size_t column = 0; column < cells.size(); ++column)
        table.setItem(row, static_cast<int>(column), new QTableWidgetItem(cells[column]));
}

// Turns the two known source tags into words, for example "batch" into the batch caption; any
// other tag is shown as stored.
std::string SourceText(const std::string& source) {
    static const std::string window = Cp936("窗口"), batch = Cp936("批处理");
    return source == "window" ? window : source == "batch" ? batch : source;
}

// The check's mark against the readable check before it.
ChangeMark MarkOfCheck(const HistoryStore::CheckRecord& check) {
    // Dresses one stored check as a Change so that the list's own MarkOf marks it, comparing the
    // outcome with the check before it. An empty keyword marks the inclusion check.
    HistoryStore::Change change;
    change.keyword = check.keyword;
    change.hasPrevious = check.hasPrevious;
    change.previous = check.previous;
    change.previousAt = check.previousAt;
    change.latest = check.outcome;
    change.latestAt = check.checkedAt;
    change.kind = ClassifyChange(check.hasPrevious, check.previous, check.outcome, change.by);
    return MarkOf(change, check.keyword.empty());
}

// The cell order must follow kCheckTitles, and ShowRun colours column 4 on the strength of the
// change mark standing there. The page cell stays blank for a page of 0 or less, and an inclusion
// check shows its marker text in place of an empty keyword.
std::vector<std::string> CheckCells(const HistoryStore::CheckRecord& check) {
    static const std::string inclusion = Cp936("（收录）");
    const bool isInclusion = check.keyword.empty();
    return {FromQString(LocalTime(check.checkedAt)),
            check.address,
            isInclusion ? inclusion : check.keyword,
            OutcomeText(check.outcome, isInclusion),
            MarkOfCheck(check).text,
            check.page > 0 ? std::to_string(check.page) : std::string(),
            MatchedByText(check.matchedBy),
            check.entryAddress};
}

// Used both for the table's titles and for the CSV header line. The header goes into the file
// unconverted while the cells are converted, so these titles must already be UTF-8 text.
const char* const kCheckTitles[] = {"日期", "网址", "关键词", "排名", "变化", "页", "匹配方式", "匹配的网址"};

} // namespace

std::string ChecksCsv(const std::vector<HistoryStore::CheckRecord>& checks) {
    // The byte-order mark goes first, before the header line.
    std::string csv = "\xEF\xBB\xBF" + CsvLine({std::begin(kCheckTitles), std::end(kCheckTitles)});
    for (const auto& check : checks) {
        std::vector<std::string> fields = CheckCells(check);
        // Cells are code page 936 texts; each is converted on its own before CsvLine quotes it.
        for (std::string& field : fields)
            field = GbkToUtf8Text(field);
        csv += CsvLine(fields);
    }
    return csv;
}

// The window deletes itself when closed. Runs are read once here, so a run made while it is open
// only appears in a newly opened window.
HistoryWindow::HistoryWindow(const HistoryStore& store, ShellDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), store_(store), dialogs_(dialogs) {
    static const std::string title = Cp936("历史记录"), exportCsv = Cp936("导出CSV…"), saveReport = Cp936("保存报告…");
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(ProgramFont());
    setWindowTitle(ToQString(title));
    resize(900, 620);

    runs_ = Table({QStringLiteral(u"日期"), QStringLiteral(u"来源"), QStringLiteral(u"行数"), QStringLiteral(u"有排名"),
                   QStringLiteral(u"上升"), QStringLiteral(u"下降"), QStringLiteral(u"失败")});
    QStringList checkTitles;
    for (const char* t : kCheckTitles)
        checkTitles << QString::fromUtf8(t);
    checks_ = Table(checkTitles);

    std::string problem;
    store_.Runs(runRecords_, problem); // an unreadable history lists no runs
    runs_->setRowCount(static_cast<int>(runRecords_.size()));
    for (std::size_t i = 0; i < runRecords_.size(); ++i) {
        const auto& run = runRecords_[i];
        Fill(*runs_, static_cast<int>(i),
             {LocalTime(run.startedAt), ToQString(SourceText(run.source)), QString::number(run.rows),
              QString::number(run.ranked), QString::number(run.improved), QString::number(run.dropped),
              QString::number(run.failed)});
    }
    // Qt passes the new row first, and the lambda takes only that. A row of -1 (no current row)
    // reaches ShowRun and clears the check table.
    connect(runs_, &QTableWidget::currentCellChanged, this, [this](int row) { ShowRun(row); });

    auto* csvButton = new QPushButton(ToQString(exportCsv));
    auto* reportButton = new QPushButton(ToQString(saveReport));
    connect(csvButton, &QPushButton::clicked, this, &HistoryWindow::ExportCsv);
    connect(reportButton, &QPushButton::clicked, this, &HistoryWindow::SaveReport);

    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(runs_);
    split->addWidget(checks_);
    split->setStretchFactor(1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(csvButton);
    buttons->addWidget(reportButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split);
    layout->addLayout(buttons);

    // The connection above must already exist: this call fires it, so the check table is filled
    // for the first run before the columns are sized.
    if (!runRecords_.empty())
        runs_->setCurrentCell(0, 0);  // the newest run
    runs_->resizeColumnsToContents(); // now that the tables have the window's font
    checks_->resizeColumnsToContents();
}

void HistoryWindow::ShowRun(int index) {
    // Cleared first, so an index out of range leaves both shown_ and the table empty.
    shown_.clear();
    if (index >= 0 && index < static_cast<int>(runRecords_.size())) {
        HistoryStore::CheckFilter filter;
        filter.runId = runRecords_[static_cast<std::size_t>(index)].id;
        std::string problem;
        store_.Checks(filter, shown_, problem);
        std::reverse(shown_.begin(), shown_.end()); // in the order the run made them
    }
    checks_->setRowCount(static_cast<int>(shown_.size()));
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        std::vector<QString> cells;
        for (const std::string& cell : CheckCells(shown_[i]))
            cells.push_back(ToQString(cell));
        Fill(*checks_, static_cast<int>(i), cells);
        const ChangeMark mark = MarkOfCheck(shown_[i]);
        // Column 4 is the change column, per CheckCells, and Fill has just made its item. An
        // invalid colour means the mark has no tone, and the table's own colour is kept.
        QTableWidgetItem* change = checks_->item(static_cast<int>(i), 4);
        if (ToneColour(mark.tone).isValid())
            change->setForeground(ToneColour(mark.tone));
        change->setToolTip(ToQString(mark.tip));
    }
    // Widths follow each run's texts, since runs differ in address and keyword lengths.
    checks_->resizeColumnsToContents();
}

namespace {

// Asks where to save and writes there what content(text, problem) gives,
// telling how it went; content returns false when there is nothing to write.
template <typename Content>
void SaveToChosenFile(Dialogs& dialogs, const std::string& title, const std::string& filter, const char* extension,
                      const std::string& done, const std::string& failed, Content content) {
    // Nothing is written when the dialog is cancelled, and content is asked for only once a path
    // has been chosen.
    FileDialogRequest request;
    request.save = true;
    request.title = title;
    request.filter = filter;
    request.defaultExtension = extension;
    const std::optional<std::string> path = dialogs.ChooseFile(request);
    if (!path)
        return;
    std::string text, problem;
    if (!content(text, problem)) {
        dialogs.ShowMessage(failed + problem, {}, MessageIcon::Warning);
        return;
    }
    // The chosen path is code page text; it is converted to UTF-8 before the file is replaced.
    const FileResult written = ReplaceFile(GbkToUtf8Text(*path), text);
    if (written)
        dialogs.ShowMessage(*path, done);
    else
        dialogs.ShowMessage(failed + *path + "\r\n" + written.reason, {}, MessageIcon::Warning);
}

} // namespace

// Exports only the chosen run's checks as shown; with no run chosen the file holds just the mark
// and the header line.
void HistoryWindow::ExportCsv() {
    static const std::string title = Cp936("导出历史记录"), filter = Cp936("CSV文件|*.csv|全部文件|*.*"),
                             done = Cp936("导出完毕！"), failed = Cp936("导出失败：");
    SaveToChosenFile(dialogs_, title, filter, "csv", done, failed, [this](std::string& csv, std::string&) {
        csv = ChecksCsv(shown_);
        return true;
    });
}

// The report covers the whole store with an empty filter and is stamped with the current UTC time;
// a false answer from the builder shows its problem after the failure words.
void HistoryWindow::SaveReport() {
    static const std::string title = Cp936("保存排名报告"), filter = Cp936("网页文件|*.html;*.htm|全部文件|*.*"),
                             done = Cp936("保存完毕！"), failed = Cp936("保存失败：");
    SaveToChosenFile(dialogs_, title, filter, "html", done, failed, [this](std::string& html, std::string& problem) {
        return BuildHistoryReport(store_, {}, IsoUtc(std::chrono::system_clock::now()), html, problem);
    });
}

// Keys other than the one CloseOnEscape handles go on to the base widget.
void HistoryWindow::keyPressEvent(QKeyEvent* event) {
    if (!CloseOnEscape(*this, *event))
        QWidget::keyPressEvent(event);
}

} // namespace lilan
