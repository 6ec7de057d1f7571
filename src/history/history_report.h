#pragma once

#include <string>
#include <vector>

#include "history/history_store.h"

namespace lilan {

// One self-contained HTML page (UTF-8, no outside files or scripts): per
// address a table of its keywords with the current position, the change since
// the check before, the best position and an inline SVG chart of the position
// over time. since (ISO 8601, may be empty) limits the pairs to those checked
// since then and the charts to those checks. False with problem when the
// history cannot be read.
bool BuildHistoryReport(const HistoryStore& store, const std::string& since, const std::string& generatedAt,
                        std::string& html, std::string& problem);

// UTF-8 fields as one CSV line ending in CR LF; a field holding a comma, a
// quote or a line break is quoted.
std::string CsvLine(const std::vector<std::string>& utf8Fields);

} // namespace lilan
