#include "editor/GridCellDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

namespace editor {

namespace {

// One line at the given width; its natural width tells whether the text fits.
QTextLine layOut(QTextLayout& layout, int width)
{
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, 0));
    }
    // Manual wrapping: a cell's text is one line; anything after a line separator is not shown.
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    return line;
}

void drawText(QPainter* p, const QStyleOptionViewItem& opt, QStyle* style, const QRect& rect)
{
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
    const QRect textRect = rect.adjusted(margin, 0, -margin, 0);
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(opt.direction);
    textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));

    QTextLayout layout(opt.text, opt.font);
    layout.setTextOption(textOption);
    // Kept shaped past endLayout(): otherwise draw() shapes the text again.
    layout.setCacheEnabled(true);
    QTextLine line = layOut(layout, textRect.width());
    if (!line.isValid())
        return;
    if (line.naturalTextWidth() > textRect.width()) {
        // Too wide (rare in this grid): the elided text is laid out again.
        layout.setText(QFontMetrics(opt.font).elidedText(opt.text, opt.textElideMode, textRect.width()));
        line = layOut(layout, textRect.width());
        if (!line.isValid())
            return;
    }
    const QRect aligned = QStyle::alignedRect(opt.direction, opt.displayAlignment,
                                              QSize(textRect.width(), int(line.height())), textRect);
    layout.draw(p, QPointF(textRect.x(), aligned.top()));
}

} // namespace

void GridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    // What the grid never shows (icons, check boxes, wrapped text, an editor in the cell, the
    // text apart from the selection) is left to the style, and so is a style sheet's look.
    if ((opt.features
         & (QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration
            | QStyleOptionViewItem::WrapText))
        || (opt.state & QStyle::State_Editing) || !opt.showDecorationSelected
        || style->inherits("QStyleSheetStyle")) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    painter->save();
    painter->setClipRect(opt.rect);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, opt.widget);
    if (!opt.text.isEmpty()) {
        QPalette::ColorGroup cg = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (cg == QPalette::Normal && !(opt.state & QStyle::State_Active))
            cg = QPalette::Inactive;
        painter->setPen(opt.palette.color(
            cg, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        drawText(painter, opt, style, opt.rect);
    }
    if (opt.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(opt);
        focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &opt, opt.widget);
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        const QPalette::ColorGroup cg =
            opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        focus.backgroundColor = opt.palette.color(
            cg, opt.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, opt.widget);
    }
    painter->restore();
}

} // namespace editor
