#include "editor/PluGrid.h"

#include "editor/GridCellDelegate.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace editor {

PluGridHeader::PluGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setSectionsMovable(true);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Interactive);
    setStretchLastSection(false);
}

bool PluGridHeader::onHandle(int x) const
{
    const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    const int visual = visualIndexAt(x);
    if (visual < 0) {
        // Right of the last title: the last separator still resizes within the grip.
        const int last = logicalIndex(count() - 1);
        const int edge = sectionViewportPosition(last) + sectionSize(last);
        return x >= edge && x < edge + grip;
    }
    const int logical = logicalIndex(visual);
    const int start = sectionViewportPosition(logical);
    const int end = start + sectionSize(logical);
    return (x < start + grip && visual > 0) || x >= end - grip;
}

void PluGridHeader::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        pressed_ = true;
        resizing_ = onHandle(e->position().toPoint().x());
    }
    QHeaderView::mousePressEvent(e);
}

void PluGridHeader::mouseReleaseEvent(QMouseEvent* e)
{
    QHeaderView::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    if (resizing_)
        return;
    const int visual = visualIndexAt(e->position().toPoint().x());
    if (visual >= 0 && rect().contains(e->position().toPoint()))
        emit titleClicked(visual);
}

void PluGridHeader::mouseDoubleClickEvent(QMouseEvent* e)
{
    // No resize-to-contents on a separator: a double click anywhere on the titles is the grid's
    // double click, and its release reports the title click again.
    if (e->button() != Qt::LeftButton)
        return;
    pressed_ = true;
    resizing_ = onHandle(e->position().toPoint().x());
    emit doubleClickedTitle();
}

void PluGrid::initViewItemOption(QStyleOptionViewItem* option) const
{
    QTableView::initViewItemOption(option);
    option->state |= QStyle::State_Active;
}

PluGrid::PluGrid(QWidget* parent) : QTableView(parent), header_(new PluGridHeader(this))
{
    setHorizontalHeader(header_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Shift and Ctrl select several rows (for the bulk change); a plain click or arrow key
    // selects just the current row, as before.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(true);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setItemDelegate(new GridCellDelegate(this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    connect(header_, &PluGridHeader::titleClicked, this, &PluGrid::titleClicked);
    connect(header_, &PluGridHeader::doubleClickedTitle, this, &PluGrid::gridDoubleClicked);
}

void PluGrid::setModel(QAbstractItemModel* m)
{
    disconnect(layoutAbout_);
    disconnect(layoutDone_);
    QTableView::setModel(m);
    if (!m)
        return;
    // A new order of the rows leaves the record at the top where it was; the window then brings
    // the current record into view if that moved it away.
    layoutAbout_ = connect(m, &QAbstractItemModel::layoutAboutToBeChanged, this,
                           [this] { topBeforeLayout_ = indexAt(QPoint(0, 0)); });
    layoutDone_ = connect(m, &QAbstractItemModel::layoutChanged, this, [this] {
        if (topBeforeLayout_.isValid())
            scrollTo(topBeforeLayout_, QAbstractItemView::PositionAtTop);
        topBeforeLayout_ = QPersistentModelIndex();
    });
}

void PluGrid::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        pressed_ = true;
        pressedOutside_ = !indexAt(e->position().toPoint()).isValid();
        if (pressedOutside_) {
            // Below the last row: the view's own handling would clear the selection on the
            // release and leave the current record without its row highlight.
            setFocus(Qt::MouseFocusReason);
            return;
        }
        QTableView::mousePressEvent(e);
    } else if (e->button() != Qt::RightButton) {
        QTableView::mousePressEvent(e);
    }
    // The right button leaves the current record where it is (it opens the pop-up menu).
}

void PluGrid::mouseReleaseEvent(QMouseEvent* e)
{
    const bool outside = e->button() == Qt::LeftButton && pressedOutside_;
    if (!outside)
        QTableView::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    pressedOutside_ = false;
    if (outside)
        return;
    if (indexAt(e->position().toPoint()).isValid())
        emit cellClicked();
}

void PluGrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    pressed_ = true; // its release reports the cell click again
    emit gridDoubleClicked();
}

void PluGrid::keyPressEvent(QKeyEvent* e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const QString text = e->text();
    const bool digit = text.size() == 1 && text[0] >= u'0' && text[0] <= u'9'
        && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (digit)
        scan_.digit(text[0], e->timestamp());
    else if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter)
        scan_.other();
    switch (e->key()) {
    case Qt::Key_Insert: return;
    case Qt::Key_Delete:
        if (ctrl)
            emit deleteRequested();
        return;
    case Qt::Key_Escape: emit cancelRequested(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (const std::optional<QString> code = scan_.enter(e->timestamp())) {
            emit barcodeScanned(*code);
            return;
        }
        if (currentIndex().isValid())
            emit openRequested();
        return;
    case Qt::Key_Home:
    case Qt::Key_End: {
        // Whole-row grid: Home and End go to the first and last record.
        if (!model() || model()->rowCount() == 0)
            return;
        const int row = e->key() == Qt::Key_Home ? 0 : model()->rowCount() - 1;
        const int col = currentIndex().isValid() ? currentIndex().column() : 0;
        setCurrentIndex(model()->index(row, col));
        return;
    }
    default: QTableView::keyPressEvent(e);
    }
}

} // namespace editor
