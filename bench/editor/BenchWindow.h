#pragma once
// The main window on a table of n records of the realistic list in a temporary working folder, shown and
// active offscreen, for the editor benchmarks. One at a time: the window reaches its table
// through the one data module.
#include "RealisticList.h"
#include "editor/FoU.h"
#include "store/aU.h"

#include <QDir>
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
