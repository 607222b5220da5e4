// The name field: its limit binds typing and pasting, never a loaded value, and a pasted control
// character is refused.
#include "EditFieldsHost.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>

#include <QTest>

class TestLimitedEdit : public QObject, EditFieldsHost {
    Q_OBJECT

private slots:
    void initTestCase() { setUp(); }
    void cleanupTestCase() { tearDown(); }
    void init() { reset(); }

    void limitBindsTypingAndPastingNotLoading()
    {
        auto* edit = new editor::LimitedEdit(&host);
        edit->setInputLimit(5);
        edit->setText(QStringLiteral("hosszú szöveg")); // a longer stored value stays whole
        QCOMPARE(edit->text(), QStringLiteral("hosszú szöveg"));
        edit->setText(QStringLiteral("abc"));
        edit->show();
        edit->setFocus();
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
        for (QAction* a : menu->actions())
            if (a->text().endsWith(QStringLiteral("\tCtrl+V")))
                paste = a;
        QVERIFY(paste);
        paste->trigger();
        menu->close();
        QCOMPARE(edit->text(), QStringLiteral("abc12"));
        delete edit;
    }

    void namePasteRefusesControlCharacters()
    {
        struct Case {
            QString clip;
            QString expected;
            int beeps;
        };
        const Case cases[] = {
            {QStringLiteral("körte\r\n"), QStringLiteral("körte"), 0}, // a copied cell's line end
            {QStringLiteral("alma\tkörte"), QString(), 1},
            {QStringLiteral("al") + QChar(0) + QStringLiteral("ma"), QString(), 1},
            {QStringLiteral("a\x1B"
                            "b"),
             QString(), 1},
            {QStringLiteral("a\x1A"
                            "b"),
             QString(), 1},
            {QStringLiteral("a\x7F"
                            "b"),
             QString(), 1},
        };
        for (const Case& c : cases) {
            name->clear();
            name->setFocus();
            beeps = 0;
            QGuiApplication::clipboard()->setText(c.clip);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(name->text(), c.expected);
            QCOMPARE(beeps, c.beeps);
        }
    }
};

int runLimitedEditTest(int argc, char** argv)
{
    TestLimitedEdit t;
    return QTest::qExec(&t, argc, argv);
}

#include "LimitedEditTest.moc"
