/*
 * Shows the model as a flat, read-only table in which whole rows are selected, with a delegate
 * that draws the change column's marks each in its tone's colour. A plain Delete key and any
 * double click become signals for the window to act on. QtResultsList carries the logic's list
 * calls over to the model and view. Selecting a row first announces pending rows, because the view
 * cannot index a row the model has not yet reported.
 */
#include "shell/results_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

#include "shell/change_column.h"
#include "shell/qt_text.h"

namespace lilan {
namespace {

// Paints each keyword's mark in its own colour, one space apart.
class ChangeDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the item's background and selection without text, then writes each mark plus a space,
    // moving the left edge right by that text's width; a tone with no valid colour falls back to
    // the palette text colour, which itself depends on selection.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        // Without clearing, the style would also draw the model's joined display text under the
        // coloured marks.
        item.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
        // A model other than ResultsModel gets only the background.
        const auto* model = qobject_cast<const ResultsModel*>(index.model());
        if (model == nullptr)
            return;
        const bool selected = option.state & QStyle::State_Selected;
        const QColor plain = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
        painter->save();
        // Clipping to the text rectangle cuts off marks that overflow the cell.
        painter->setClipRect(room);
        for (const ChangeMark& mark : model->ChangeMarks(index.row())) {
            const QString text = ToQString(mark.text) + u' ';
            const QColor colour = ToneColour(mark.tone);
            painter->setPen(colour.isValid() ? colour : plain);
            painter->drawText(room, Qt::AlignLeft | Qt::AlignVCenter, text);
            room.setLeft(room.left() + option.fontMetrics.horizontalAdvance(text));
        }
        painter->restore();
    }
};

} // namespace

ResultsView::ResultsView(QWidget* parent) : QTreeView(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true); // keeps scrolling through 100,000 rows cheap
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection); // several rows can be deleted at once
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    setIconSize(QSize(24, 24));
    header()->setStretchLastSection(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The view is the delegate's parent and so owns it.
    setItemDelegateForColumn(kChangeColumn, new ChangeDelegate(this));
}

// Sorted because selectedRows follows selection order; selecting row 7 and then row 2 still yields
// {2, 7}.
std::vector<int> ResultsView::SelectedRows() const {
    std::vector<int> rows;
    if (selectionModel() != nullptr)
        for (const QModelIndex& index : selectionModel()->selectedRows())
            rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ResultsView::keyPressEvent(QKeyEvent* event) {
    // Only Delete with no modifier is taken over; any other key, including Delete with a modifier,
    // goes to the tree view.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        emit deletePressed();
        return;
    }
    QTreeView::keyPressEvent(event);
}

int ResultsView::SelectedRow() const {
    if (selectionModel() == nullptr)
        return -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty())
        return -1;
    const QModelIndex current = currentIndex();
    // The current row wins when it is selected; otherwise the first entry of selectedRows, which
    // need not be the lowest row.
    return current.isValid() && selectionModel()->isRowSelected(current.row()) ? current.row() : rows.first().row();
}

void ResultsView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base handling runs first, and the signal follows even when the click hit no row.
    QTreeView::mouseDoubleClickEvent(event);
    emit doubleClickedAnywhere();
}

void QtResultsList::SelectRow(int row) {
    // Out-of-range rows are ignored, since the model could not supply a valid index for them.
    if (row < 0 || row >= model_.RowCount())
        return;
    model_.AnnouncePendingRows();
    const QModelIndex index = model_.index(row, 0);
    view_.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view_.scrollTo(index);
}

void QtResultsList::Focus() {
    view_.setFocus(Qt::OtherFocusReason);
}

} // namespace lilan
