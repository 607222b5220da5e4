// The main window's grid: the grid's current row follows the table's cursor and back, and a
// title click sorts by PLU number or by name.
#include "editor/FoU.h"

#include "editor/PluGrid.h"
#include "editor/PluGridModel.h"
#include "store/Table.h"

#include <QHeaderView>
#include <QItemSelectionModel>

// ---- grid -----------------------------------------------------------------------------------

void TFoF::bindGrid()
{
    if (bound_)
        return;
    store::Table& t = PluT();
    bound_ = true;
    DataSource1->setTable(&t);
    connect(&t, &store::Table::currentRowChanged, this, &TFoF::syncGridToTable);
    connect(&t, &store::Table::rowsReset, this, [this] { finderStale_ = true; });
    connect(&t, &store::Table::orderChanged, this, [this] { finderStale_ = true; });
}

void TFoF::syncGridToTable()
{
    if (syncing_ || !DataSource1->table())
        return;
    syncing_ = true;
    const int row = DataSource1->table()->currentRow();
    if (row >= 0 && row < DataSource1->rowCount()) {
        const int col = DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().column() : 0;
        const QModelIndex idx = DataSource1->index(row, col);
        // Already there (the grid moved the cursor, or the rows moved with their records): the
        // selection stays as the user made it; setting the index again would redo it.
        if (DBGrid1->currentIndex().row() != row)
            DBGrid1->setCurrentIndex(idx);
        DBGrid1->scrollTo(idx);
    } else {
        DBGrid1->selectionModel()->clear();
    }
    syncing_ = false;
}

void TFoF::gridCurrentChanged(int row)
{
    if (syncing_ || row < 0 || !DataSource1->table())
        return;
    store::Table& t = *DataSource1->table();
    if (t.active() && t.currentRow() != row)
        t.setCurrentRow(row);
}

// ---- sorting --------------------------------------------------------------------------------

QColor TFoF::titleColourAt(int position) const
{
    return DataSource1->titleColour(DBGrid1->header()->logicalIndex(position));
}

void TFoF::setTitleColourAt(int position, const QColor& c)
{
    DataSource1->setTitleColour(DBGrid1->header()->logicalIndex(position), c);
}

void TFoF::DBGrid1TitleClick(int position)
{
    if (gombokBe)
        rendez(position);
}

void TFoF::rendez(int position)
{
    const QColor unsorted = titleColourAt(5).toRgb();
    if (position == 0) {
        PluT().setIndexName(QString());
        setTitleColourAt(0, editor::colourBtnFace());
        setTitleColourAt(1, unsorted);
    } else if (position == 1) {
        PluT().setIndexName(QStringLiteral("nevidx"));
        setTitleColourAt(0, unsorted);
        setTitleColourAt(1, editor::colourBtnFace());
    }
    PluT().refresh();
}
