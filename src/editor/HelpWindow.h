#pragma once
// A short Hungarian help: what each command does, where the files are, how the register is
// reached, the keyboard shortcuts. Not modal, so it can stay open beside the main window.
#include <QDialog>

class QTextBrowser;

namespace editor {

class HelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);
    QString plainText() const;

    // The help text (HTML); the working directory is named in it.
    static QString helpHtml(const QString& workDir);

private:
    QTextBrowser* text_;
};

} // namespace editor
