#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "history/history_store.h"

class QTableWidget;

namespace lilan {

class ShellDialogs;

// "历史记录": every run (window and batch command alike), and for the chosen
// run its checks with their change against the check before; exports the
// shown checks as CSV and saves the HTML report.
class HistoryWindow final : public QWidget {
    Q_OBJECT

public:
    HistoryWindow(const HistoryStore& store, ShellDialogs& dialogs, QWidget* parent = nullptr);

    QTableWidget& RunTable() { return *runs_; }
    QTableWidget& CheckTable() { return *checks_; }
    void ExportCsv();
    void SaveReport();

protected:
    void keyPressEvent(QKeyEvent* event) override; // Escape closes

private:
    void ShowRun(int index);

    const HistoryStore& store_;
    ShellDialogs& dialogs_;
    std::vector<HistoryStore::RunRecord> runRecords_;
    std::vector<HistoryStore::CheckRecord> shown_; // the chosen run's checks, in its row order
    QTableWidget* runs_ = nullptr;
    QTableWidget* checks_ = nullptr;
};

// The checks as CSV: UTF-8 with a byte-order mark (so spreadsheets read the
// Chinese), a header line, CR LF line ends, fields quoted where needed.
std::string ChecksCsv(const std::vector<HistoryStore::CheckRecord>& checks);

} // namespace lilan
