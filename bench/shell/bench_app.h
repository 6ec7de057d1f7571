#pragma once

#include <QApplication>

namespace lilan::bench {

// The one QApplication of a benchmark program: offscreen, with test-mode
// standard paths so that no real settings are touched.
QApplication& BenchApp();

} // namespace lilan::bench
