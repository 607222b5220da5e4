#include "editor/LimitedEdit.h"

#include "editor/Beep.h"
#include "editor/PasteMenu.h"

#include "common/Ansi.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>

namespace editor {

LimitedEdit::LimitedEdit(QWidget* parent) : QLineEdit(parent)
{
    setAcceptDrops(false);
}

int LimitedEdit::room() const
{
    return limit_ - (text().size() - selectedText().size());
}

void LimitedEdit::insertLimited(const QString& t)
{
    QString piece = t;
    piece.remove(QLatin1Char('\r'));
    piece.remove(QLatin1Char('\n'));
    // Line ends of a copied cell are dropped; any other control character (TAB, NUL, ESC ...)
    // would be stored in the name or barcode and break every later upload: nothing is pasted.
    if (!common::controlCharacterIn(piece).isEmpty()) {
        beep();
        return;
    }
    const int n = room();
    if (n <= 0 || isReadOnly())
        return;
    insert(piece.left(n));
}

void LimitedEdit::keyPressEvent(QKeyEvent* e)
{
    if (e == QKeySequence::Paste) {
        insertLimited(QGuiApplication::clipboard()->text());
        return;
    }
    const QString t = e->text();
    if (!t.isEmpty() && t.at(0).isPrint() && !(e->modifiers() & Qt::ControlModifier)) {
        if (room() < t.size())
            return;
    }
    QLineEdit::keyPressEvent(e);
}

void LimitedEdit::contextMenuEvent(QContextMenuEvent* e)
{
    editor::showMenuWithCheckedPaste(this, e, [this](const QString& text) { insertLimited(text); });
}

} // namespace editor
