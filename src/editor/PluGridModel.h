#pragma once
// The grid's model: reads the rows straight from the table's current order, never a copy, and
// never moves the table's cursor to paint. Title colours are kept per column.
#include <QAbstractTableModel>
#include <QColor>

#include <array>
#include <optional>
#include <vector>

namespace store {
class Table;
} // namespace store

namespace editor {

class PluGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 7;

    explicit PluGridModel(QObject* parent = nullptr);

    void setTable(store::Table* table);
    store::Table* table() const { return table_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The field a column shows, its title and its cell alignment.
    static QString fieldNameOf(int column);
    static QString titleOf(int column);
    static Qt::Alignment alignmentOf(int column);

    // A column's title colour: an explicit colour once set, else the current 3-D light colour.
    QColor titleColour(int column) const;
    bool hasExplicitTitleColour(int column) const { return titleColours_[column].has_value(); }
    void setTitleColour(int column, const QColor& c);

    // Rows are re-read from the table (the record set changed).
    void reload();

private:
    // A new order of the same records: the view keeps what it knows (row heights, the current
    // row, the selection, the scroll position's record) with its rows moved to their records.
    void orderAboutToChange();
    void orderChanged();
    QModelIndexList moving_;
    std::vector<int> movingRecords_;

    store::Table* table_ = nullptr;
    std::array<int, kColumns> fieldIndex_{};
    std::array<std::optional<QColor>, kColumns> titleColours_{};
};

// cl3DLight and clBtnFace of the current palette.
QColor colour3DLight();
QColor colourBtnFace();

} // namespace editor
