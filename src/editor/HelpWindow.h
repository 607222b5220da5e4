#pragma once
// The Hungarian user guide in a window: its parts in a tree, a search line that keeps the parts
// holding the words typed, and the chosen part. Not modal, so it can stay open beside the main
// window.
#include <QDialog>

class QLabel;
class QLineEdit;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

namespace editor {

class HelpGuide;

class HelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows the part with this anchor (the guide's start when there is none).
    void showPart(const QString& id);
    QString currentPart() const { return current_; }
    // What the window shows: the working folder and the part's text.
    QString plainText() const;

private:
    void filter(const QString& words);
    // Selects the first place of the shown part that holds the words.
    void markFirst(const QString& words);
    void followLink(const QUrl& url);

    const HelpGuide& guide_;
    QLabel* folder_;
    QLineEdit* search_;
    QTreeWidget* parts_;
    QTextBrowser* text_;
    QList<QTreeWidgetItem*> items_; // one per part of the guide, in its order
    QString current_;
};

} // namespace editor
