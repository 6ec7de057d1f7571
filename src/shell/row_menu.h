#pragma once

#include <QMenu>

#include <functional>

namespace lilan {

// The right-click menu of 列表框. Each action is one Add call; actions that
// need a row are greyed out when the click was not on one.
class RowMenu final : public QMenu {
    Q_OBJECT

public:
    explicit RowMenu(QWidget* parent = nullptr);

    enum class Needs { Row, Nothing };
    QAction* Add(const QString& text, std::function<void(int row)> action, Needs needs = Needs::Row);

    // Shows the menu for row (-1: no row) at a global position.
    void Open(int row, const QPoint& where);

private:
    int row_ = -1;
};

} // namespace lilan
