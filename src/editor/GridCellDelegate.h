#pragma once
// The grid's cells painted as the style's own item delegate paints them (background, selection,
// text colour, alignment, elision, focus frame), with the text laid out once a cell: the style's
// item drawing lays each cell's text out three or four times (for its sub-rectangles, its
// elision and its drawing), most of a repaint after a new order.
#include <QStyledItemDelegate>

namespace editor {

class GridCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

} // namespace editor
