#pragma once
// The main window on a table of n records of the realistic list in a temporary working folder, shown and
// active offscreen, for the editor benchmarks. One at a time: the window reaches its table
// through the one data module.
#include "RealisticList.h"
#include "common/OsFiles.h"
#include "editor/FoU.h"
#include "store/aU.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

struct BenchWindow {
    QTemporaryDir dir;
    QString oldDir = QDir::currentPath();
    std::unique_ptr<store::TaF> module;
    std::unique_ptr<TFoF> w;
    int rows;

    explicit BenchWindow(int n) : rows(n)
    {
        QDir::setCurrent(dir.path());
        writeRealisticTable("editor", uint32_t(n));
        // A table last written long ago, as a user's is: a Refresh of the unchanged file then
        // reads nothing (one written just now is read again, as a write in the same tick could
        // hide behind its identity).
        ageTable(3600);
        QTest::qWait(int(common::kChangeTimeSlackNs / 1'000'000) + 10);
        module = std::make_unique<store::TaF>();
        store::aF = module.get();
        module->FormCreate();
        w = std::make_unique<TFoF>();
        w->show();
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w.get()))
            qFatal("window not active");
        QTest::qWait(50);
    }
    // Sets the table's write time this many seconds back: another identity, settled.
    static void ageTable(int seconds)
    {
        QFile f(QStringLiteral("PLU.db"));
        if (!f.open(QIODevice::ReadWrite)
            || !f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-seconds), QFileDevice::FileModificationTime))
            qFatal("cannot set the table's write time");
    }
    ~BenchWindow()
    {
        w.reset();
        module.reset();
        store::aF = nullptr;
        QDir::setCurrent(oldDir);
    }
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;
};
