#pragma once

#include <QApplication>

namespace lilan::test {

// The one QApplication of a test or benchmark program: offscreen, with
// test-mode standard paths so that no real settings are touched, and Qt's
// own texts in Chinese as the program has them.
QApplication& OffscreenApp();

} // namespace lilan::test
