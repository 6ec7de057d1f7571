/*
 * A context menu whose actions run with the row last passed to Open. Open greys out the
 * row-needing actions when that row is negative.
 */
#include "shell/row_menu.h"

namespace lilan {

RowMenu::RowMenu(QWidget* parent) : QMenu(parent) {}

QAction* RowMenu::Add(const QString& text, std::function<void(int row)> action, Needs needs) {
    QAction* item = addAction(text);
    // The action's data holds whether it needs a row. Open reads it back to decide the enabled
    // state.
    item->setData(needs == Needs::Row);
    connect(item, &QAction::triggered, this, [this, action = std::move(action)] { action(row_); });
    return item;
}

void RowMenu::Open(int row, const QPoint& where) {
    row_ = row;
    for (QAction* item : actions())
        item->setEnabled(item->isVisible() && (row >= 0 || !item->data().toBool()));
    popup(where);
}

} // namespace lilan
