#include "settings/beallitU.h"

#include "ModalAnswerer.h"
#include "TempDir.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using testsupport::readAll;
using testsupport::writeAll;

namespace {

const QByteArray kDefaultBytes = "$1\tCOM1:9600:MUX0:1\t5\tTarvo Ilo Vand\r\n";

// Keys as a keyboard sends them: to the window, which hands them to its focus widget.
// Enter and Escape by their keys, every other character with its text.
void type(QWidget* window, const QString& text)
{
    for (QChar c : text) {
        if (c == u'\r')
            QTest::keyClick(window->windowHandle(), Qt::Key_Return);
        else if (c == u'\x1b')
            QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
        else
            QTest::sendKeyEvent(QTest::Click, window->windowHandle(), Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
    }
}

void key(QWidget* window, Qt::Key k, int times = 1)
{
    for (int i = 0; i < times; ++i)
        QTest::keyClick(window->windowHandle(), k);
}

} // namespace

class BeallitFTest : public QObject {
    Q_OBJECT

private:
    // Shows the dialog as the main window does and waits for its activation to have run: the
    // dialog takes the keyboard itself.
    void openDialog(TbeallitF& dlg)
    {
        dlg.open();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QTest::qWait(20);
    }
    // Clicks into a box's edit field, as a user does before typing, and puts the cursor at
    // the end of the text.
    void clickInto(TbeallitF& dlg, QComboBox* box)
    {
        // A message that closed before has given the keyboard back to the dialog.
        QTRY_VERIFY(dlg.isActiveWindow());
        QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), box); // keys go to the combo box itself
        key(&dlg, Qt::Key_End);
    }
    // Empties a box from the keyboard.
    void emptyBox(TbeallitF& dlg, QComboBox* box)
    {
        clickInto(dlg, box);
        key(&dlg, Qt::Key_Backspace, int(box->currentText().size()));
        QCOMPARE(box->currentText(), QString());
    }

private slots:
    void formAndControls()
    {
        TbeallitF dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Beállítás"));
        QCOMPARE(dlg.size(), QSize(177, 132));
        QCOMPARE(dlg.minimumSize(), dlg.maximumSize());
        QVERIFY(dlg.windowFlags().testFlag(Qt::Tool));
        QVERIFY(!dlg.windowFlags().testFlag(Qt::WindowMinMaxButtonsHint));
        QCOMPARE(dlg.palette().color(QPalette::Window), QColor(235, 185, 139));
        QCOMPARE(dlg.font().pixelSize(), 11);
        QCOMPARE(dlg.mentG->text(), QStringLiteral("&Rendben"));
        QCOMPARE(dlg.mentG->geometry(), QRect(51, 96, 75, 25));
        QVERIFY(!dlg.mentG->isDefault());
        QVERIFY(!dlg.mentG->autoDefault());
        QCOMPARE(dlg.portE->geometry(), QRect(50, 16, 77, 21));
        QCOMPARE(dlg.baudE->geometry(), QRect(50, 48, 77, 21));
        QStringList ports;
        for (int i = 0; i < dlg.portE->count(); ++i)
            ports << dlg.portE->itemText(i);
        QCOMPARE(ports,
                 QStringList({"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9", "COM10",
                              "COM11", "COM12"}));
        QStringList speeds;
        for (int i = 0; i < dlg.baudE->count(); ++i)
            speeds << dlg.baudE->itemText(i);
        QCOMPARE(speeds, QStringList({"9600", "19200", "28800"}));
        QCOMPARE(dlg.portE->currentText(), QStringLiteral("portE"));
        QCOMPARE(dlg.baudE->currentText(), QStringLiteral("baudE"));
        QCOMPARE(dlg.mentG->nextInFocusChain(), dlg.portE);
        QCOMPARE(TbeallitF::kivag(QStringLiteral("a\tb:c"), QLatin1Char('\t'), 2), QStringLiteral("b:c"));
    }

    // The boxes draw their text: the edit field with the saved port differs from the same field
    // left empty, by the text's pixels, and the text lies inside the field. Run on Windows with
    // the system's own platform too, where the font chosen for the dialog decides this.
    void boxesShowTheirText()
    {
        testsupport::TempWorkDir dir;
        writeAll(dir.file("KONFIG.TXT"), kDefaultBytes);
        TbeallitF dlg;
        openDialog(dlg);
        QCOMPARE(dlg.portE->currentText(), QStringLiteral("COM1"));
        QCOMPARE(dlg.baudE->currentText(), QStringLiteral("9600"));
        for (QComboBox* box : {dlg.portE, dlg.baudE}) {
            QLineEdit* field = box->lineEdit();
            const QString text = box->currentText();
            const QImage shown = field->grab().toImage();
            TbeallitF::setBoxText(box, QString());
            const QImage empty = field->grab().toImage();
            TbeallitF::setBoxText(box, text);
            QCOMPARE(shown.size(), empty.size());
            QRect drawn;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    if (shown.pixel(x, y) != empty.pixel(x, y))
                        drawn |= QRect(x, y, 1, 1);
            // At least a few pixels wide and tall per character, and not clipped away.
            QVERIFY2(drawn.width() >= 3 * text.size() && drawn.height() >= 5,
                     qPrintable(QStringLiteral("%1: drawn %2x%3 in a %4x%5 field, font %6")
                                    .arg(text)
                                    .arg(drawn.width())
                                    .arg(drawn.height())
                                    .arg(field->width())
                                    .arg(field->height())
                                    .arg(QFontInfo(field->font()).family())));
            QVERIFY(QRect(QPoint(0, 0), shown.size()).contains(drawn));
        }
    }

    void okWithoutChangesWritesNothing()
    {
        testsupport::TempWorkDir dir;
        const QByteArray odd = "$1\tCOM99X:115200:MUX1:2\t7\tOther\r\nsecond line\r\n";
        writeAll(dir.file("KONFIG.TXT"), odd);
        TbeallitF dlg;
        valtozott = true; // left over from an earlier showing: activation clears it
        openDialog(dlg);
        QCOMPARE(dlg.portE->currentText(), QStringLiteral("COM99X")); // longer than 5: shown whole
        QCOMPARE(dlg.baudE->currentText(), QStringLiteral("115200"));
        QVERIFY(!valtozott);
        QCOMPARE(dlg.focusWidget(), dlg.mentG); // first in the tab order
        testsupport::ModalAnswerer answerer;
        QTest::mouseClick(dlg.mentG, Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(answerer.seenTexts(), QStringList());
        QCOMPARE(readAll(dir.file("KONFIG.TXT")), odd);
    }

    void choosingFromTheListIsAChange()
    {
        testsupport::TempWorkDir dir;
        writeAll(dir.file("KONFIG.TXT"), kDefaultBytes);
        TbeallitF dlg;
        openDialog(dlg);
        clickInto(dlg, dlg.portE);
        QVERIFY(!valtozott); // clicking is no change
        key(&dlg, Qt::Key_Down, 2);
        QCOMPARE(dlg.portE->currentText(), QStringLiteral("COM3"));
        QVERIFY(valtozott);
        QTest::mouseClick(dlg.mentG, Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(readAll(dir.file("KONFIG.TXT")), QByteArray("$1\tCOM3:9600:MUX0:1\t5\tTarvo Ilo Vand\r\n"));
    }

    // The combo box's own current item must follow the text the activation shows: otherwise
    // leaving the box "chooses" the shown item and the arrows step from a stale one.
    void focusMovingIsNoChange()
    {
        testsupport::TempWorkDir dir;
        const QByteArray twoLines = "$1\tCOM3:19200:MUX0:1\t5\tTarvo Ilo Vand\r\nsecond line\r\n";
        writeAll(dir.file("KONFIG.TXT"), twoLines);
        TbeallitF dlg;
        openDialog(dlg);
        clickInto(dlg, dlg.portE);
        clickInto(dlg, dlg.baudE);
        QTest::mouseClick(dlg.portE->lineEdit(), Qt::LeftButton);
        key(&dlg, Qt::Key_Tab); // to the speed box, then back to the button
        key(&dlg, Qt::Key_Tab);
        QVERIFY(!valtozott);
        QTest::mouseClick(dlg.mentG, Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(readAll(dir.file("KONFIG.TXT")), twoLines);

        // A later showing with another port: the arrows step from the item shown.
        writeAll(dir.file("KONFIG.TXT"), "$1\tCOM1:9600:MUX0:1\t5\tTarvo Ilo Vand\r\nsecond line\r\n");
        openDialog(dlg);
        clickInto(dlg, dlg.portE);
        key(&dlg, Qt::Key_Down, 2);
        QCOMPARE(dlg.portE->currentText(), QStringLiteral("COM3"));
        key(&dlg, Qt::Key_Up);
        QCOMPARE(dlg.portE->currentText(), QStringLiteral("COM2"));
        QVERIFY(valtozott);
    }

    void arrowsFromATextThatIsNoItem()
    {
        testsupport::TempWorkDir dir;
        writeAll(dir.file("KONFIG.TXT"), "$1\tCOM12:28800:MUX0:1\t5\tTarvo Ilo Vand\r\n");
        TbeallitF dlg;
        openDialog(dlg);
        clickInto(dlg, dlg.baudE);
        key(&dlg, Qt::Key_Down); // at the last item already: nothing to choose
        QCOMPARE(dlg.baudE->currentText(), QStringLiteral("28800"));
        QVERIFY(!valtozott);
        clickInto(dlg, dlg.portE);
        key(&dlg, Qt::Key_Backspace, 2);
        QCOMPARE(dlg.portE->currentText(), QStringLiteral("COM"));
        key(&dlg, Qt::Key_Down); // no item shown: the list is entered at its top
        QCOMPARE(dlg.portE->currentText(), QStringLiteral("COM1"));
        key(&dlg, Qt::Key_PageDown);
        QCOMPARE(dlg.portE->currentText(), QStringLiteral("COM2"));
        QTest::mouseClick(dlg.mentG, Qt::LeftButton);
        QCOMPARE(readAll(dir.file("KONFIG.TXT")), QByteArray("$1\tCOM2:28800:MUX0:1\t5\tTarvo Ilo Vand\r\n"));
    }

    void enterIsNoChange()
    {
        testsupport::TempWorkDir dir;
        writeAll(dir.file("KONFIG.TXT"), "$1\tCOM1:9600:MUX1:2\t7\tOther\r\nsecond\r\n");
        TbeallitF dlg;
        openDialog(dlg);
        // Enter types nothing and chooses nothing, even on a text that is a list item.
        clickInto(dlg, dlg.baudE);
        type(&dlg, "\r");
        clickInto(dlg, dlg.portE);
        type(&dlg, "\r");
        QVERIFY(!valtozott);
        QVERIFY(dlg.isVisible());
        // Typing a digit and deleting it is a change, though the text is the same again.
        clickInto(dlg, dlg.baudE);
        type(&dlg, "1");
        key(&dlg, Qt::Key_Backspace);
        QCOMPARE(dlg.baudE->currentText(), QStringLiteral("9600"));
        QVERIFY(valtozott);
        key(&dlg, Qt::Key_Tab); // to the OK button; Enter there presses it
        QCOMPARE(QApplication::focusWidget(), dlg.mentG);
        type(&dlg, "\r");
        QVERIFY(!dlg.isVisible());
        QCOMPARE(readAll(dir.file("KONFIG.TXT")), kDefaultBytes);
    }

    void portKeyFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        QTest::newRow("small letters raised") << "com3"
                                              << "COM3";
        QTest::newRow("position is not checked") << "om3c"
                                                 << "OM3C";
        QTest::newRow("others discarded") << "x \rCa\x1b/é9"
                                          << "C9";
        QTest::newRow("typing stops at five") << "COM123"
                                              << "COM12";
    }

    // Keys reach the combo box, not its edit field: the filter must hold there, and what
    // it lets through is what OK writes.
    void portKeyFilter()
    {
        QFETCH(QString, typed);
        QFETCH(QString, result);
        testsupport::TempWorkDir dir;
        writeAll(dir.file("KONFIG.TXT"), kDefaultBytes);
        TbeallitF dlg;
        openDialog(dlg);
        emptyBox(dlg, dlg.portE);
        type(&dlg, typed);
        QCOMPARE(dlg.portE->currentText(), result);
        QTest::mouseClick(dlg.mentG, Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(readAll(dir.file("KONFIG.TXT")),
                 "$1\t" + result.toLatin1() + ":9600:MUX0:1\t5\tTarvo Ilo Vand\r\n");
    }

    void inputMethodTextIsFilteredToo()
    {
        testsupport::TempWorkDir dir;
        writeAll(dir.file("KONFIG.TXT"), kDefaultBytes);
        TbeallitF dlg;
        openDialog(dlg);
        emptyBox(dlg, dlg.portE);
        QInputMethodEvent composed;
        composed.setCommitString(QStringLiteral("com3x é"));
        QApplication::sendEvent(QApplication::focusWidget(), &composed);
        QCOMPARE(dlg.portE->currentText(), QStringLiteral("COM3"));
        // The speed box has no filter.
        emptyBox(dlg, dlg.baudE);
        QInputMethodEvent speed;
        speed.setCommitString(QStringLiteral("x 1"));
        QApplication::sendEvent(QApplication::focusWidget(), &speed);
        QCOMPARE(dlg.baudE->currentText(), QStringLiteral("x 1"));
    }

    void keyFilterAsAFunction()
    {
        TbeallitF dlg;
        struct Case {
            char16_t in, out;
        };
        const Case cases[] = {{8, 8},       {u'0', u'0'}, {u'9', u'9'},    {u'C', u'C'}, {u'o', u'O'},
                              {u'm', u'M'}, {u'x', 0},    {u' ', 0},       {13, 0},      {27, 0},
                              {22, 0},      {u'Ó', 0},    {u'c' + 0, u'C'}};
        for (const Case& c : cases) {
            QChar k(c.in);
            dlg.portEKeyPress(dlg.portE, k);
            QCOMPARE(k.unicode(), c.out);
        }
    }

    void speedTakesAnyCharacters()
    {
        testsupport::TempWorkDir dir;
        writeAll(dir.file("KONFIG.TXT"), kDefaultBytes);
        TbeallitF dlg;
        openDialog(dlg);
        emptyBox(dlg, dlg.baudE);
        type(&dlg, "abc");
        QTest::mouseClick(dlg.mentG, Qt::LeftButton);
        QCOMPARE(readAll(dir.file("KONFIG.TXT")), QByteArray("$1\tCOM1:abc:MUX0:1\t5\tTarvo Ilo Vand\r\n"));
    }

    void longTextCanShrinkButNotGrow()
    {
        testsupport::TempWorkDir dir;
        writeAll(dir.file("KONFIG.TXT"), "$1\tCOM1234:9600:MUX0:1\t5\tx\r\n");
        TbeallitF dlg;
        openDialog(dlg);
        QCOMPARE(dlg.portE->currentText(), QStringLiteral("COM1234"));
        clickInto(dlg, dlg.portE);
        type(&dlg, "5");
        QCOMPARE(dlg.portE->currentText(), QStringLiteral("COM1234"));
        key(&dlg, Qt::Key_Backspace);
        type(&dlg, "5");
        QCOMPARE(dlg.portE->currentText(), QStringLiteral("COM123"));
        key(&dlg, Qt::Key_Backspace, 2);
        type(&dlg, "99");
        QCOMPARE(dlg.portE->currentText(), QStringLiteral("COM19"));
    }

    void emptyTextsAreRefused()
    {
        testsupport::TempWorkDir dir;
        writeAll(dir.file("KONFIG.TXT"), kDefaultBytes);
        TbeallitF dlg;
        openDialog(dlg);
        emptyBox(dlg, dlg.portE);
        emptyBox(dlg, dlg.baudE);
        {
            testsupport::ModalAnswerer answerer;
            QTest::mouseClick(dlg.mentG, Qt::LeftButton);
            QCOMPARE(answerer.seenTexts(), QStringList({"errorBox: A portot meg kell adni!"}));
            QVERIFY(dlg.isVisible());
        }
        clickInto(dlg, dlg.portE);
        type(&dlg, "COM2");
        {
            testsupport::ModalAnswerer answerer;
            QTest::mouseClick(dlg.mentG, Qt::LeftButton);
            QCOMPARE(answerer.seenTexts(), QStringList({"errorBox: A sebességet meg kell adni!"}));
            QVERIFY(dlg.isVisible());
        }
        clickInto(dlg, dlg.baudE);
        type(&dlg, " "); // one space is not empty
        QTest::mouseClick(dlg.mentG, Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(readAll(dir.file("KONFIG.TXT")), QByteArray("$1\tCOM2: :MUX0:1\t5\tTarvo Ilo Vand\r\n"));
    }

    void fileDeletedWhileOpen()
    {
        testsupport::TempWorkDir dir;
        writeAll(dir.file("KONFIG.TXT"), kDefaultBytes);
        TbeallitF dlg;
        openDialog(dlg);
        QVERIFY(QFile::remove(dir.file("KONFIG.TXT")));
        clickInto(dlg, dlg.baudE);
        key(&dlg, Qt::Key_Backspace);
        testsupport::ModalAnswerer answerer;
        QTest::mouseClick(dlg.mentG, Qt::LeftButton);
        QCOMPARE(answerer.seenTexts(), QStringList({"errorHandlerBox: File not found."}));
        QVERIFY(dlg.isVisible());
        QVERIFY(valtozott);
        QVERIFY(!QFile::exists(dir.file("KONFIG.TXT")));
        // Usable afterwards: once the file is back, OK writes it.
        writeAll(dir.file("KONFIG.TXT"), kDefaultBytes);
        QTest::mouseClick(dlg.mentG, Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(readAll(dir.file("KONFIG.TXT")), QByteArray("$1\tCOM1:960:MUX0:1\t5\tTarvo Ilo Vand\r\n"));
    }

    void writeProtectedFileKeepsTheDialogOpen()
    {
        testsupport::TempWorkDir dir;
        writeAll(dir.file("KONFIG.TXT"), kDefaultBytes);
        TbeallitF dlg;
        openDialog(dlg);
        // Root may write any plain file: a folder under the name cannot be opened for writing.
        QVERIFY(QFile::remove(dir.file("KONFIG.TXT")));
        QVERIFY(QDir(dir.path()).mkdir("KONFIG.TXT"));
        clickInto(dlg, dlg.portE);
        type(&dlg, "0");
        testsupport::ModalAnswerer answerer;
        QTest::mouseClick(dlg.mentG, Qt::LeftButton);
        QCOMPARE(answerer.seenTexts(), QStringList({"errorHandlerBox: File access denied."}));
        QVERIFY(dlg.isVisible());
    }

    void missingFileAtActivationKeepsTheTexts()
    {
        testsupport::TempWorkDir dir;
        TbeallitF dlg;
        testsupport::ModalAnswerer answerer;
        dlg.open();
        QVERIFY(QTest::qWaitFor([&] { return !answerer.seen().isEmpty(); }));
        QCOMPARE(answerer.seenTexts(), QStringList({"errorHandlerBox: File not found."}));
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.portE->currentText(), QStringLiteral("portE"));
        QCOMPARE(dlg.baudE->currentText(), QStringLiteral("baudE"));
        QVERIFY(!valtozott);
        QTest::mouseClick(dlg.mentG, Qt::LeftButton); // nothing changed: closes, writes nothing
        QVERIFY(!dlg.isVisible());
        QVERIFY(!QFile::exists(dir.file("KONFIG.TXT")));
    }

    void closeButtonAndEscape()
    {
        testsupport::TempWorkDir dir;
        writeAll(dir.file("KONFIG.TXT"), kDefaultBytes);
        TbeallitF dlg;
        openDialog(dlg);
        clickInto(dlg, dlg.portE);
        type(&dlg, "7\x1b");
        QVERIFY(dlg.isVisible()); // no cancel button
        QVERIFY(dlg.close());
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(readAll(dir.file("KONFIG.TXT")), kDefaultBytes);
        // The next showing starts afresh from the file.
        openDialog(dlg);
        QCOMPARE(dlg.portE->currentText(), QStringLiteral("COM1"));
        QVERIFY(!valtozott);
    }

    void modalShowingEndsWithCancel()
    {
        testsupport::TempWorkDir dir;
        writeAll(dir.file("KONFIG.TXT"), "$1\tCOM4:19200:MUX0:1\t5\tTarvo Ilo Vand\r\n");
        TbeallitF dlg;
        QString seenPort;
        QTimer::singleShot(50, &dlg, [&] {
            seenPort = dlg.portE->currentText();
            dlg.mentG->click();
        });
        QTimer::singleShot(5000, &dlg, [&] { dlg.done(42); }); // deadline
        QCOMPARE(dlg.exec(), int(QDialog::Rejected));
        QCOMPARE(seenPort, QStringLiteral("COM4"));
    }
};

QTEST_MAIN(BeallitFTest)
#include "beallitFTest.moc"
