// The three edit fields side by side in one window, with a plain field to pass the focus to, and
// the beeps they give counted.
#pragma once

#include "editor/Beep.h"
#include "editor/CurrencyEdit.h"
#include "editor/LimitedEdit.h"
#include "editor/SpinEdit.h"

#include "WindowUse.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>

using editor::CurrencyEdit;
using editor::SpinEdit;

inline void typeText(QWidget* w, const QString& s)
{
    for (QChar ch : s)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

struct EditFieldsHost {
    QWidget host;
    SpinEdit* spin = nullptr;
    CurrencyEdit* cur = nullptr;
    QLineEdit* other = nullptr;
    editor::LimitedEdit* name = nullptr;
    int beeps = 0;

    void leave(QWidget* w)
    {
        w->setFocus();
        other->setFocus();
        QVERIFY(other->hasFocus());
    }
    void setUp()
    {
        auto* lay = new QHBoxLayout(&host);
        spin = new SpinEdit;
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
        QVERIFY(testsupport::clickToFront(host));
        editor::setBeepHook([this] { ++beeps; });
    }
    void tearDown() { editor::setBeepHook({}); }
    void reset()
    {
        // A message the last case raised has given the keyboard back.
        QTRY_VERIFY(host.isActiveWindow());
        other->setFocus();
        spin->clear();
        cur->clearValue();
        beeps = 0;
    }
};
