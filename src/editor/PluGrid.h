#pragma once
// The record grid: whole-row selection (several rows with Shift and Ctrl), no editing in cells, and the click order the window's
// handlers rest on: the current record moves when the button goes down, a cell click is reported
// when it comes up, a title click when it comes up over a title (also after moving a column,
// never after resizing one), and the second press of a double click reports only the double click.
#include "editor/ScanReader.h"

#include <QHeaderView>
#include <QTableView>

namespace editor {

class PluGridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit PluGridHeader(QWidget* parent = nullptr);

signals:
    void titleClicked(int position);
    void doubleClickedTitle();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    bool onHandle(int x) const;
    bool pressed_ = false;
    bool resizing_ = false;
};

class PluGrid : public QTableView {
    Q_OBJECT
public:
    explicit PluGrid(QWidget* parent = nullptr);
    PluGridHeader* header() const { return header_; }
    void keyboardSearch(const QString&) override {}
    void setModel(QAbstractItemModel* model) override;

signals:
    void cellClicked();
    void gridDoubleClicked();
    void titleClicked(int position);
    void deleteRequested(); // Ctrl+Delete
    void cancelRequested(); // Escape
    void openRequested(); // Enter: open the current record
    void barcodeScanned(const QString& code); // a scanner's code and Return (not an Enter)

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    // The current row is drawn as with the focus, always: some systems' inactive highlight is
    // all but the grid's own colour, and the user must see which record a command acts on.
    void initViewItemOption(QStyleOptionViewItem* option) const override;

private:
    PluGridHeader* header_;
    QPersistentModelIndex topBeforeLayout_; // the record at the top while the rows move
    QMetaObject::Connection layoutAbout_, layoutDone_;
    bool pressed_ = false;
    bool pressedOutside_ = false; // the left button went down below the rows
    ScanReader scan_;
};

} // namespace editor
