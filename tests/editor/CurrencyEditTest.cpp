// The price field: its forms, typing, a refusal shown until the field is left, pasting checked
// like typing, and a value out of range keeping the focus.
#include "EditFieldsHost.h"

#include "ModalAnswerer.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLocale>
#include <QMenu>

#include <QTest>

// QObject has to come first among the bases, as moc requires. The host brings the fields and the
// beep count; it is set up once for the class and reset before each test and each data row.
class TestCurrencyEdit : public QObject, EditFieldsHost {
    Q_OBJECT

private slots:
    void initTestCase() { setUp(); }
    void cleanupTestCase() { tearDown(); }
    void init() { reset(); }

    void currencyForms()
    {
        const QLocale hu(QLocale::Hungarian, QLocale::Hungary);
        cur->setValue(1500);
        QCOMPARE(cur->text(), hu.toString(1500) + QStringLiteral(" Ft"));
        // The line above would also pass if the locale did not group at all, so the separator is
        // checked for by itself.
        QVERIFY(cur->text() != QStringLiteral("1500 Ft")); // grouped
        QVERIFY(cur->alignment() & Qt::AlignRight);
        cur->setFocus();
        // With the focus the field shows bare digits to edit; grouping and "Ft" come back when it
        // is left, and an emptied field then reads as zero.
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

    // A refused key beeps once and leaves the text alone: "12,5" keeps "12," and still reads as
    // 12. The eighth digit of "12345678" is different, dropped by the length limit without a beep.
    void currencyTyping_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("beeps");
        QTest::addColumn<double>("value");
        QTest::newRow("digits") << "12"
                                << "12" << 0 << 12.0;
        QTest::newRow("no digit after the separator") << "12,5"
                                                      << "12," << 1 << 12.0;
        QTest::newRow("point is the separator") << "7."
                                                << "7," << 0 << 7.0;
        QTest::newRow("minus refused") << "-"
                                       << "" << 1 << 0.0;
        QTest::newRow("letter refused") << "4a"
                                        << "4" << 1 << 4.0;
        QTest::newRow("at most 7 characters") << "12345678"
                                              << "1234567" << 0 << 1234567.0;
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
        const auto interior = [this] {
            // A point a quarter of the way in and halfway down. The text is aligned right and at
            // most four digits long here, so the pixel shows the background and not a digit.
            return cur->grab().toImage().pixelColor(cur->width() / 4, cur->height() / 2);
        };
        const struct {
            QString typed;
            bool refused;
            // In "1.299" the point becomes the separator and the three digits after it are
            // refused, which leaves 1.
            double value;
        } cases[] = {{QStringLiteral("1.299"), true, 1},
                     {QStringLiteral("1299"), false, 1299},
                     {QStringLiteral("5x"), true, 5}};
        for (const auto& c : cases) {
            cur->clearValue();
            cur->setFocus();
            typeText(cur, c.typed);
            QCOMPARE(cur->showsRefusal(), c.refused);
            QCOMPARE(interior() == refusedBase, c.refused);
            QCOMPARE(cur->toolTip(), c.refused ? CurrencyEdit::refusedText() : QString());
            // Leaving clears the mark, the colour and the tip, but the value typed so far stays.
            leave(cur);
            QCOMPARE(cur->value(), c.value);
            QVERIFY(!cur->showsRefusal());
            QVERIFY(interior() != refusedBase);
            QCOMPARE(cur->toolTip(), QString());
        }
    }

    void currencyPasteIsCheckedLikeTyping()
    {
        cur->setFocus();
        typeText(cur, QStringLiteral("12"));
        // A paste is taken whole or not at all: "3a" adds nothing, not even the 3, and beeps once.
        // "34" then goes in at the cursor, after "12".
        QGuiApplication::clipboard()->setText(QStringLiteral("3a"));
        QTest::keyClick(cur, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(cur->text(), QStringLiteral("12"));
        QCOMPARE(beeps, 1);
        QGuiApplication::clipboard()->setText(QStringLiteral("34"));
        QTest::keyClick(cur, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(cur->text(), QStringLiteral("1234"));
    }

    void currencyRangeErrorKeepsTheFocus()
    {
        // Set from code, a value can pass the seven-character limit on typing; that is how the
        // field comes to hold one above 9999999.
        cur->setValue(12345678);
        cur->setFocus();
        QCOMPARE(cur->text(), QStringLiteral("12345678"));
        QCOMPARE(cur->value(), 9999999.0); // reading clamps silently
        // The answerer has to be there before the focus moves, because the move brings up the
        // error box and something must close it.
        testsupport::ModalAnswerer answerer;
        other->setFocus();
        QTRY_COMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen()[0].objectName, QStringLiteral("errorHandlerBox"));
        QCOMPARE(answerer.seen()[0].text, QStringLiteral("Az értéknek 0 és 9999999 között kell lennie."));
        // The focus comes back to the field with the text unchanged, so the user can correct what
        // was entered.
        QTRY_COMPARE(host.focusWidget(), cur);
        QCOMPARE(cur->text(), QStringLiteral("12345678"));
    }
};

int runCurrencyEditTest(int argc, char** argv)
{
    TestCurrencyEdit t;
    return QTest::qExec(&t, argc, argv);
}

#include "CurrencyEditTest.moc"
