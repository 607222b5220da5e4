#include "settings/beallitU.h"

#include "settings/KonfigFile.h"
#include "ui/FormFont.h"
#include "ui/Messages.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

TbeallitF* beallitF = nullptr;
bool valtozott = false;

namespace {

constexpr int kTypingLimit = 5;

// The list item that reads exactly as text, or -1.
int itemIndex(const QComboBox* box, const QString& text)
{
    return box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void setupBox(QComboBox* box, const QStringList& items, const QString& initialText)
{
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert); // Enter neither adds nor picks an item
    box->setCompleter(nullptr); // no inline completion: what is typed is what stands
    box->addItems(items);
    for (int i = 0; i < box->count(); ++i)
        box->setItemData(i, QSize(box->width(), 13), Qt::SizeHintRole);
    // The limit follows the text: a longer text set by the program stays whole and can be
    // shortened, never lengthened; a text within the limit can grow to it.
    QObject::connect(box->lineEdit(), &QLineEdit::textChanged, box, [box](const QString& text) {
        box->lineEdit()->setMaxLength(std::max<int>(kTypingLimit, int(text.size())));
        // The combo box's own current item follows the text shown. Otherwise it reconciles a
        // stale item when the focus leaves (and reports that as the user's choice), and the
        // arrow keys step from an item nobody sees.
        const int shown = itemIndex(box, text);
        if (shown >= 0 && shown != box->currentIndex())
            box->setCurrentIndex(shown); // same text: the edit field is left alone
    });
    TbeallitF::setBoxText(box, initialText);
}

} // namespace

TbeallitF::TbeallitF(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("beallitF"));
    setWindowTitle(QStringLiteral("Beállítás"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(177, 132);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(235, 185, 139));
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(ui::formFontPixels(11));

    // Created in tab order: the OK button first, so it has the focus at the first showing.
    mentG = new QPushButton(QStringLiteral("&Rendben"), this);
    mentG->setObjectName(QStringLiteral("mentG"));
    mentG->setGeometry(51, 96, 75, 25);
    // Neither default nor cancel button: Enter acts only on the button while it has the focus.
    mentG->setAutoDefault(false);
    mentG->setDefault(false);
    mentG->installEventFilter(this);

    portE = new QComboBox(this);
    portE->setObjectName(QStringLiteral("portE"));
    portE->setGeometry(50, 16, 77, 21);
    QStringList ports;
    for (int i = 1; i <= 12; ++i)
        ports << QStringLiteral("COM%1").arg(i);
    setupBox(portE, ports, QStringLiteral("portE"));

    baudE = new QComboBox(this);
    baudE->setObjectName(QStringLiteral("baudE"));
    baudE->setGeometry(50, 48, 77, 21);
    setupBox(baudE, {QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("28800")},
             QStringLiteral("baudE"));

    // Keys reach the combo box, which hands them to its edit field without that field's
    // filters; both are watched, so the filter holds whichever way a key arrives.
    for (QComboBox* box : {portE, baudE}) {
        box->installEventFilter(this);
        box->lineEdit()->installEventFilter(this);
    }

    setTabOrder(mentG, portE);
    setTabOrder(portE, baudE);

    connect(mentG, &QPushButton::clicked, this, [this] { ui::guarded([this] { mentGClick(mentG); }); });
    // Only the user's changes count: edits in the edit field and items chosen from the list.
    for (QComboBox* box : {portE, baudE}) {
        connect(box->lineEdit(), &QLineEdit::textEdited, this, [this, box] { portEChange(box); });
        connect(box, &QComboBox::activated, this, [this, box] { portEChange(box); });
    }
}

QString TbeallitF::kivag(const QString& text, QChar separator, int fieldNumber)
{
    return settings::kivag(text, separator, fieldNumber);
}

void TbeallitF::setBoxText(QComboBox* box, const QString& text)
{
    // The current item first (it puts its own text into the field), then the limit and the
    // text itself.
    box->setCurrentIndex(itemIndex(box, text));
    box->lineEdit()->setMaxLength(std::max<int>(kTypingLimit, int(text.size())));
    box->setEditText(text);
}

void TbeallitF::stepBox(QComboBox* box, int delta)
{
    const int shown = itemIndex(box, box->currentText());
    // From a text that is no item, either arrow enters the list at its first item.
    const int next = shown < 0 ? 0 : std::clamp(shown + delta, 0, box->count() - 1);
    if (next == shown || box->count() == 0)
        return;
    box->setCurrentIndex(next);
    portEChange(box); // chosen from the list with the arrow keys
}

void TbeallitF::FormActivate(QObject*)
{
    valtozott = false;
    const QString line = settings::readKonfigLine();
    const QString field2 = kivag(line, QLatin1Char('\t'), 2);
    setBoxText(portE, kivag(field2, QLatin1Char(':'), 1));
    setBoxText(baudE, kivag(field2, QLatin1Char(':'), 2));
}

void TbeallitF::portEChange(QObject*)
{
    valtozott = true;
}

void TbeallitF::portEKeyPress(QObject*, QChar& key)
{
    const char16_t c = key.unicode();
    if (c == 8 || (c >= u'0' && c <= u'9') || c == u'C' || c == u'M' || c == u'O')
        return;
    if (c == u'c' || c == u'm' || c == u'o')
        key = key.toUpper();
    else
        key = QChar(0);
}

void TbeallitF::mentGClick(QObject*)
{
    if (portE->currentText().isEmpty()) {
        ui::errorBox(QStringLiteral("A portot meg kell adni!"), this);
        return;
    }
    if (baudE->currentText().isEmpty()) {
        ui::errorBox(QStringLiteral("A sebességet meg kell adni!"), this);
        return;
    }
    if (valtozott)
        settings::writeKonfigLine(portE->currentText(), baudE->currentText());
    reject();
}

void TbeallitF::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return; // restored from minimised, not a new showing
    if (QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    // Activation runs once per showing, once the dialog is visible. A tool window is shown
    // without being activated on Windows: it takes the keyboard here, or the keys typed next
    // still go to the main window.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            return;
        activateWindow();
        ui::guarded([this] { FormActivate(this); });
    });
}

void TbeallitF::keyPressEvent(QKeyEvent* event)
{
    // No cancel button: Escape does not close the dialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

namespace {

// The character a key press types, as a character code: Ctrl+letter gives its control code.
QChar typedChar(const QKeyEvent* e)
{
    const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (mods == Qt::ControlModifier && e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z)
        return QChar(char16_t(e->key() - Qt::Key_A + 1));
    if (e->text().size() != 1)
        return QChar(0);
    switch (e->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete: return QChar(0); // navigation and editing keys, not characters
    default: return e->text().at(0);
    }
}

} // namespace

bool TbeallitF::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mentG) {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* ke = static_cast<QKeyEvent*>(event);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            mentG->click();
            return true;
        }
        return false;
    }

    QComboBox* box = nullptr;
    for (QComboBox* b : {portE, baudE})
        if (watched == b || watched == b->lineEdit())
            box = b;
    if (!box || forwarding_)
        return QDialog::eventFilter(watched, event);

    if (event->type() == QEvent::Wheel && watched == box) {
        const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
        if (dy != 0)
            stepBox(box, dy > 0 ? -1 : 1);
        return true;
    }

    if (event->type() == QEvent::InputMethod && box == portE) {
        // Text composed by an input method is typed too: each character passes the filter.
        auto* ime = static_cast<QInputMethodEvent*>(event);
        const QString committed = ime->commitString();
        QString kept;
        for (QChar c : committed) {
            portEKeyPress(portE, c);
            if (!c.isNull())
                kept += c;
        }
        if (kept == committed)
            return false;
        QInputMethodEvent replaced(ime->preeditString(), ime->attributes());
        replaced.setCommitString(kept, ime->replacementStart(), ime->replacementLength());
        forwarding_ = true;
        QCoreApplication::sendEvent(watched, &replaced);
        forwarding_ = false;
        return true;
    }

    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* ke = static_cast<QKeyEvent*>(event);
    const bool ctrlOrAlt = ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier);

    switch (ke->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter neither types into a box nor chooses its item.
        return true;
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        if (ctrlOrAlt)
            break; // Alt+Down opens the list
        stepBox(box, ke->key() == Qt::Key_Up || ke->key() == Qt::Key_PageUp ? -1 : 1);
        return true;
    default: break;
    }

    if (box != portE)
        return QDialog::eventFilter(watched, event);
    const QChar typed = typedChar(ke);
    if (typed.isNull())
        return false;
    QChar key = typed;
    portEKeyPress(portE, key);
    if (key.isNull())
        return true;
    if (key != typed) {
        QKeyEvent replaced(QEvent::KeyPress, ke->key(), ke->modifiers(), QString(key), ke->isAutoRepeat(),
                           ushort(ke->count()));
        forwarding_ = true;
        QCoreApplication::sendEvent(watched, &replaced);
        forwarding_ = false;
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
