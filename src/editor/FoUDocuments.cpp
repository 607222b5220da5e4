// The main window's document commands: shelf labels and the price list.
#include "editor/FoU.h"

#include "editor/DocumentDialogs.h"
#include "editor/PluGrid.h"
#include "store/Table.h"
#include "ui/Activation.h"

#include <QItemSelectionModel>
#include <set>

void TFoF::cimkeGClick()
{
    if (!gombokBe)
        return;
    // The PLUs of the rows selected in the grid.
    std::set<uint32_t> selected;
    store::Table& t = PluT();
    const int plu = t.fieldByName(QStringLiteral("PluSz")).index();
    for (const QModelIndex& row : DBGrid1->selectionModel()->selectedRows())
        if (const auto* v = std::get_if<qint32>(&t.value(row.row(), plu)))
            selected.insert(uint32_t(*v));
    editor::LabelsDialog dialog(t, std::move(selected), documentFiles_, this);
    ui::execModal(dialog);
}

void TFoF::arlistaGClick()
{
    if (!gombokBe)
        return;
    editor::printPriceList(PluT(), documentFiles_, this);
}
