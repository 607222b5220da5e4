/*
 * Drives a stepped number field, a forint field and a length-limited text field with key, paste
 * and focus events in one shown window, and checks the text, value and beeps that result. The
 * window is built once in initTestCase and its fields are shared, so init moves the focus away and
 * resets them before each test function and each data row. The fields report a refusal through the
 * beep hook, which counts into a member for as long as the tests run. A method ending in _data
 * supplies the rows that QTest feeds one by one to its namesake.
 */
#include "ModalAnswerer.h"
#include "editor/Beep.h"
#include "editor/CurrencyEdit.h"
#include "editor/LimitedEdit.h"
#include "editor/SpinEdit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

using editor::CurrencyEdit;
using editor::SpinEdit;

namespace {

// Each character goes out as a press and release carrying only its text, with an unknown key code,
// so letters such as ő need no matching key. Shortcuts need a real key code, which is why the
// paste tests use keyClick instead.
void typeText(QWidget* w, const QString& s)
{
    for (QChar ch : s)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

} // namespace

class TestEditWidgets : public QObject {
    Q_OBJECT
    QWidget host;
    // The pointers are null until initTestCase runs, and from then on the widgets belong to host.
    SpinEdit* spin = nullptr;
    CurrencyEdit* cur = nullptr;
    QLineEdit* other = nullptr;
    editor::LimitedEdit* name = nullptr;
    int beeps = 0;

    // Takes the focus to w and away again, so w gets a focus-out even if the caller never focused
    // it. Corrections to a field's text happen on that event.
    void leave(QWidget* w)
    {
        w->setFocus();
        other->setFocus();
        QVERIFY(other->hasFocus());
    }

private slots:
    void initTestCase()
    {
        // A layout built on host makes each added widget a child of host, which deletes it, so the
        // bare new calls need no matching delete.
        auto* lay = new QHBoxLayout(&host);
        spin = new SpinEdit;
        // Four characters still admit numbers up to 9999, so the length limit alone does not keep
        // typed text within 8179. The range is applied on leaving the field.
        spin->setRange(1, 8179);
        spin->setMaxLength(4);
        cur = new CurrencyEdit;
        other = new QLineEdit;
        name = new editor::LimitedEdit;
        name->setInputLimit(18);
        lay->addWidget(name);
        lay->addWidget(spin);
        lay->addWidget(cur);
        lay->addWidget(other);
        // A widget has the keyboard focus only in an active window. Without this wait the setFocus
        // calls would send no focus events and the tests would depend on timing.
        host.show();
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        editor::setBeepHook([this] { ++beeps; });
    }
    // The hook captures this, so it has to go before the test object does.
    void cleanupTestCase() { editor::setBeepHook({}); }
    void init()
    {
        // A message box raised by an earlier test can leave the window inactive.
        if (!host.isActiveWindow()) {
            host.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&host));
        }
        // The order matters: leaving a field may rewrite its text, so the fields are emptied after
        // the focus has moved, and the count is zeroed last so that nothing done here is charged
        // to the test.
        other->setFocus();
        spin->clear();
        cur->clearValue();
        beeps = 0;
    }

    // A refused character beeps, while one beyond the length limit is dropped silently. For "1a2"
    // the 1 is kept, the a beeps once and the 2 is kept, giving "12". Signs are accepted in any
    // number while typing.
    void spinTyping_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("beeps");
        QTest::newRow("digits") << "12" << "12" << 0;
        QTest::newRow("letter refused") << "1a2" << "12" << 1;
        QTest::newRow("signs accepted") << "+-5" << "+-5" << 0;
        QTest::newRow("space refused") << "1 " << "1" << 1;
        QTest::newRow("at most 4 characters") << "12345" << "1234" << 0;
    }
    void spinTyping()
    {
        QFETCH(QString, typed);
        spin->setFocus();
        typeText(spin, typed);
        QTEST(spin->text(), "text");
        QTEST(beeps, "beeps");
    }

    // Text that is no number reads as the minimum, 1, and is left as it stands. A number reads as
    // typed and is clamped only on leaving: 9000 reads 9000, then becomes "8179". A number in
    // range keeps its spelling, so "+5" keeps its plus sign.
    void spinReadAndLeave_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("read");
        QTest::addColumn<QString>("afterLeaving");
        QTest::newRow("empty reads the minimum, stays empty") << "" << 1 << "";
        QTest::newRow("a sign alone") << "-" << 1 << "-";
        QTest::newRow("reading never clamps") << "9000" << 9000 << "8179";
        QTest::newRow("zero becomes the minimum") << "0" << 0 << "1";
        QTest::newRow("in range stays") << "17" << 17 << "17";
        QTest::newRow("plus sign") << "+5" << 5 << "+5";
    }
    void spinReadAndLeave()
    {
        QFETCH(QString, typed);
        spin->setFocus();
        typeText(spin, typed);
        // Read before leaving, since leaving can change the text the value comes from.
        QTEST(spin->value(), "read");
        leave(spin);
        QTEST(spin->text(), "afterLeaving");
    }

    // Setting a value in code clamps at once, unlike typing. Stepping stops at either end of the
    // range and does not wrap round.
    void spinSetAndStep()
    {
        spin->setValue(9000);
        QCOMPARE(spin->text(), QStringLiteral("8179"));
        spin->setValue(0);
        QCOMPARE(spin->text(), QStringLiteral("1"));
        spin->setValue(2.5);   // rounded half to even
        QCOMPARE(spin->text(), QStringLiteral("2"));
        spin->setFocus();
        QTest::keyClick(spin, Qt::Key_Up);
        QCOMPARE(spin->value(), 3);
        spin->setValue(8179);
        QTest::keyClick(spin, Qt::Key_Up);
        QCOMPARE(spin->value(), 8179);
        spin->setValue(1);
        QTest::keyClick(spin, Qt::Key_Down);
        QCOMPARE(spin->value(), 1);
    }

    // With a limit of 5 and "abc" in the field there is room for two more: typing "dEF" gives
    // "abcdE", and pasting "12345" gives "abc12" both by shortcut and by menu.
    void limitBindsTypingAndPastingNotLoading()
    {
        auto* edit = new editor::LimitedEdit(&host);
        edit->setInputLimit(5);
        edit->setText(QStringLiteral("hosszú szöveg"));   // a longer stored value stays whole
        QCOMPARE(edit->text(), QStringLiteral("hosszú szöveg"));
        edit->setText(QStringLiteral("abc"));
        edit->show();
        edit->setFocus();
        // Puts the cursor behind the text without selecting it, so that the input is appended.
        edit->end(false);
        typeText(edit, QStringLiteral("dEF"));
        QCOMPARE(edit->text(), QStringLiteral("abcdE"));
        edit->setText(QStringLiteral("abc"));
        edit->end(false);
        QGuiApplication::clipboard()->setText(QStringLiteral("12345"));
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("abc12"));
        edit->setText(QStringLiteral("abc"));
        edit->end(false);
        QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(2, 2), edit->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(edit, &ev);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QAction* paste = nullptr;
        // The entry is found by the shortcut that follows the tab in its text, so the test does
        // not depend on the language of the label.
        for (QAction* a : menu->actions())
            if (a->text().endsWith(QStringLiteral("\tCtrl+V")))
                paste = a;
        QVERIFY(paste);
        paste->trigger();
        menu->close();
        QCOMPARE(edit->text(), QStringLiteral("abc12"));
        delete edit;
    }

    // Without the focus the field shows grouped digits and the currency, with it the bare digits.
    // An empty field becomes "0 Ft" on leaving. A negative amount can be set in code although
    // typing a minus is refused.
    void currencyForms()
    {
        const QLocale hu(QLocale::Hungarian, QLocale::Hungary);
        cur->setValue(1500);
        QCOMPARE(cur->text(), hu.toString(1500) + QStringLiteral(" Ft"));
        // The comparison above would also hold if the locale did not group, so grouping is checked
        // by itself.
        QVERIFY(cur->text() != QStringLiteral("1500 Ft"));   // grouped
        QVERIFY(cur->alignment() & Qt::AlignRight);
        cur->setFocus();
        QCOMPARE(cur->text(), QStringLiteral("1500"));
        cur->clearValue();
        QCOMPARE(cur->text(), QString());
        leave(cur);
        QCOMPARE(cur->text(), QStringLiteral("0 Ft"));
        cur->setValue(-2500);
        QCOMPARE(cur->text(), QStringLiteral("-") + hu.toString(2500) + QStringLiteral(" Ft"));
        // A damaged price at the end of the 64-bit range is shown, not negated past it.
        QCOMPARE(editor::formatForint(-9223372036854775808.0),
                 QStringLiteral("-") + hu.toString(9223372036854775808ull) + QStringLiteral(" Ft"));
    }

    // The separator may be typed but no digit after it: "12,5" leaves "12,", beeps once and reads
    // 12. A point is turned into a comma.
    void currencyTyping_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("beeps");
        QTest::addColumn<double>("value");
        QTest::newRow("digits") << "12" << "12" << 0 << 12.0;
        QTest::newRow("no digit after the separator") << "12,5" << "12," << 1 << 12.0;
        QTest::newRow("point is the separator") << "7." << "7," << 0 << 7.0;
        QTest::newRow("minus refused") << "-" << "" << 1 << 0.0;
        QTest::newRow("letter refused") << "4a" << "4" << 1 << 4.0;
        QTest::newRow("at most 7 characters") << "12345678" << "1234567" << 0 << 1234567.0;
    }
    void currencyTyping()
    {
        QFETCH(QString, typed);
        cur->setFocus();
        typeText(cur, typed);
        QTEST(cur->text(), "text");
        QTEST(beeps, "beeps");
        QTEST(cur->value(), "value");
    }

    // A refused key leaves its mark on the field until the field is left: "1.299" keeps 1 Ft,
    // and the typist sees it before moving on.
    void currencyShowsRefusalUntilLeft()
    {
        const QColor refusedBase(255, 200, 200);
        // Samples the background at a quarter of the width, where the short right-aligned text
        // does not reach.
        const auto interior = [this] {
            return cur->grab().toImage().pixelColor(cur->width() / 4, cur->height() / 2);
        };
        // In "1.299" the point becomes a comma and the three digits after it are refused, which
        // leaves "1," with the value 1.
        const struct { QString typed; bool refused; double value; } cases[] = {
            {QStringLiteral("1.299"), true, 1}, {QStringLiteral("1299"), false, 1299},
            {QStringLiteral("5x"), true, 5}};
        for (const auto& c : cases) {
            cur->clearValue();
            cur->setFocus();
            typeText(cur, c.typed);
            QCOMPARE(cur->showsRefusal(), c.refused);
            QCOMPARE(interior() == refusedBase, c.refused);
            QCOMPARE(cur->toolTip(), c.refused ? CurrencyEdit::refusedText() : QString());
            leave(cur);
            QCOMPARE(cur->value(), c.value);
            QVERIFY(!cur->showsRefusal());
            QVERIFY(interior() != refusedBase);
            QCOMPARE(cur->toolTip(), QString());
        }
    }

    // A paste is taken whole or not at all: "3a" adds nothing, not even its 3, and beeps once
    // however many characters it has.
    void currencyPasteIsCheckedLikeTyping()
    {
        cur->setFocus();
        typeText(cur, QStringLiteral("12"));
        QGuiApplication::clipboard()->setText(QStringLiteral("3a"));
        QTest::keyClick(cur, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(cur->text(), QStringLiteral("12"));
        QCOMPARE(beeps, 1);
        QGuiApplication::clipboard()->setText(QStringLiteral("34"));
        QTest::keyClick(cur, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(cur->text(), QStringLiteral("1234"));
    }

    void namePasteRefusesControlCharacters()
    {
        struct Case { QString clip; QString expected; int beeps; };
        // The literals after an escape are split because b is a hex digit and would otherwise
        // become part of the escape.
        const Case cases[] = {
            {QStringLiteral("körte\r\n"), QStringLiteral("körte"), 0},   // a copied cell's line end
            {QStringLiteral("alma\tkörte"), QString(), 1},
            {QStringLiteral("al") + QChar(0) + QStringLiteral("ma"), QString(), 1},
            {QStringLiteral("a\x1B" "b"), QString(), 1},
            {QStringLiteral("a\x1A" "b"), QString(), 1},
            {QStringLiteral("a\x7F" "b"), QString(), 1},
        };
        for (const Case& c : cases) {
            name->clear();
            name->setFocus();
            // init runs once for the whole function, so the count has to be zeroed for every case.
            beeps = 0;
            QGuiApplication::clipboard()->setText(c.clip);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(name->text(), c.expected);
            QCOMPARE(beeps, c.beeps);
        }
    }

    void currencyRangeErrorKeepsTheFocus()
    {
        cur->setValue(12345678);
        cur->setFocus();
        QCOMPARE(cur->text(), QStringLiteral("12345678"));
        QCOMPARE(cur->value(), 9999999.0);   // reading clamps silently
        // Has to exist before the focus moves, because leaving the field is what raises the
        // message.
        testsupport::ModalAnswerer answerer;
        other->setFocus();
        QTRY_COMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen()[0].objectName, QStringLiteral("errorHandlerBox"));
        QCOMPARE(answerer.seen()[0].text, QStringLiteral("Az értéknek 0 és 9999999 között kell lennie."));
        // Asks for the focus widget within the window, which does not depend on the window being
        // active again. It is polled because the focus may come back only after the message has
        // closed.
        QTRY_COMPARE(host.focusWidget(), cur);
        QCOMPARE(cur->text(), QStringLiteral("12345678"));
    }
};

// The caller must have created the QApplication already, since the test object holds a widget.
// Returns 0 when all tests pass.
int runEditWidgetsTest(int argc, char** argv)
{
    TestEditWidgets t;
    return QTest::qExec(&t, argc, argv);
}

#include "EditWidgetsTest.moc"
