// The main window with 8179 records, offscreen: title clicks that re-sort (the first name-order
// sort, and flips between orders already sorted once), a Save into the
// full table and a resize, each timed from the input to the finished repaint.
#include "BenchWindow.h"
#include "common/NameOrder.h"
#include "editor/FoU.h"
#include "editor/LimitedEdit.h"
#include "editor/PluGrid.h"
#include "store/aU.h"
#include "ui/Application.h"

#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <numeric>
#include <vector>

namespace {

struct Window : BenchWindow {
    explicit Window(int n) : BenchWindow(n) {}
    QPoint title(int position) const
    {
        auto* h = w->DBGrid1->header();
        const int logical = h->logicalIndex(position);
        return {h->sectionViewportPosition(logical) + h->sectionSize(logical) / 2, h->height() / 2};
    }
};

// One window at a time: the window reaches its table through the one data module.
// Destroyed by main while the application object still exists: a window outliving it crashes
// the process at exit.
std::unique_ptr<Window> win;

Window& window(int rows = 8179)
{
    if (!win || win->rows != rows) {
        win.reset();
        win = std::make_unique<Window>(rows);
    }
    return *win;
}

void BM_TitleClickResorts8179(benchmark::State& state)
{
    Window& win = window();
    QWidget* hv = win.w->DBGrid1->header()->viewport();
    int position = 1;
    for (auto _ : state) {
        QTest::mouseClick(hv, Qt::LeftButton, {}, win.title(position));
        win.w->repaint();
        position = 1 - position;
    }
    if (!win.w->activated())
        state.SkipWithError("window not activated");
}
BENCHMARK(BM_TitleClickResorts8179)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(21)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The floor of the first name sort: the sort keys of the names built and the rows sorted by
// them, as the table does, with no window, no table and no repaint.
std::vector<int> keysAndSort(const std::vector<QString>& names)
{
    std::vector<QByteArray> keys;
    keys.reserve(names.size());
    for (const QString& n : names)
        keys.push_back(common::nameSortKey(n));
    std::vector<int> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[a].compare(keys[b]) < 0; });
    return order;
}

// The names in key order, the order a click starts from (names already in name order would
// sort in a third of the time); empty when the table is not the full one.
std::vector<QString> namesInKeyOrder(Window& win)
{
    store::Table& t = win.module->PluT;
    if (!t.indexName().isEmpty())
        QTest::mouseClick(win.w->DBGrid1->header()->viewport(), Qt::LeftButton, {}, win.title(0));
    std::vector<QString> names;
    if (!t.indexName().isEmpty())
        return names;
    for (t.first(); !t.eof(); t.next())
        names.push_back(win.module->PluTnev->asString());
    if (names.size() != 8179)
        names.clear();
    return names;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Process CPU time in milliseconds.
double cpuMs()
{
    return 1000.0 * double(std::clock()) / CLOCKS_PER_SEC;
}

// The first name-order sort after the records were read: each iteration starts in key order
// with the records just re-read (no name-order sort keys), then the name title is clicked.
// Each iteration also runs the floor (keys and sort of the same names) just before the click:
// the counters are the medians of both in CPU time and their ratio, side by side under the
// same load.
void BM_TitleClickFirstSort8179(benchmark::State& state)
{
    Window& win = window();
    QWidget* hv = win.w->DBGrid1->header()->viewport();
    store::Table& t = win.module->PluT;
    const std::vector<QString> names = namesInKeyOrder(win);
    if (names.empty())
        state.SkipWithError("not the full table in key order");
    std::vector<double> clicks, floors;
    int age = 7200;
    for (auto _ : state) {
        state.PauseTiming();
        if (!t.indexName().isEmpty())
            QTest::mouseClick(hv, Qt::LeftButton, {}, win.title(0));
        // Another write time: the Refresh reads the file again and the sort keys are gone.
        const int reads = t.fileReads();
        BenchWindow::ageTable(++age);
        QTest::qWait(int(common::kChangeTimeSlackNs / 1'000'000) + 10);
        t.refresh();
        if (t.fileReads() != reads + 1)
            state.SkipWithError("the records were not read again");
        win.w->repaint();
        const double f0 = cpuMs();
        benchmark::DoNotOptimize(keysAndSort(names).data());
        floors.push_back(cpuMs() - f0);
        state.ResumeTiming();
        const double c0 = cpuMs();
        QTest::mouseClick(hv, Qt::LeftButton, {}, win.title(1));
        win.w->repaint();
        clicks.push_back(cpuMs() - c0);
    }
    if (t.indexName().isEmpty())
        state.SkipWithError("the name title did not sort by name");
    state.counters["click_ms"] = median(clicks);
    state.counters["floor_ms"] = median(floors);
    state.counters["ratio"] = median(floors) > 0 ? median(clicks) / median(floors) : 0;
}
BENCHMARK(BM_TitleClickFirstSort8179)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(21)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The floor alone, in a tight loop.
void BM_NameKeysAndSort8179(benchmark::State& state)
{
    const std::vector<QString> names = namesInKeyOrder(window());
    if (names.empty())
        state.SkipWithError("not the full table in key order");
    for (auto _ : state)
        benchmark::DoNotOptimize(keysAndSort(names).data());
}
BENCHMARK(BM_NameKeysAndSort8179)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(21)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_SaveIntoFullTable(benchmark::State& state)
{
    Window& win = window(static_cast<int>(state.range(0)));
    win.w->rendez(0);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        win.module->PluT.setCurrentRow(win.rows / 2);
        win.w->modositGClick();
        win.w->nevE->setText(QStringLiteral("mentés %1").arg(++n));
        state.ResumeTiming();
        win.w->mentG->click();
        win.w->repaint();
    }
    if (gombokBe != true)
        state.SkipWithError("save did not return to browse");
}
BENCHMARK(BM_SaveIntoFullTable)
    ->Arg(8179)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(21)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_Resize8179(benchmark::State& state)
{
    Window& win = window(static_cast<int>(state.range(0)));
    bool big = false;
    for (auto _ : state) {
        big = !big;
        win.w->resize(big ? QSize(800, 600) : QSize(640, 480));
        QCoreApplication::processEvents();
        win.w->repaint();
    }
}
// 100 rows fill the window at both sizes: beside 8179 they show what the table's size adds.
BENCHMARK(BM_Resize8179)
    ->Arg(8179)
    ->Arg(100)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(41)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The table's own durable write (Post of one changed record), without the window.
void BM_PostOnly(benchmark::State& state)
{
    Window& win = window(static_cast<int>(state.range(0)));
    store::Table& t = win.module->PluT;
    int n = 0;
    for (auto _ : state) {
        t.setCurrentRow(win.rows / 2);
        t.edit();
        t.fieldByName(QStringLiteral("nev")).setAsString(QStringLiteral("post %1").arg(++n));
        t.post();
    }
}
BENCHMARK(BM_PostOnly)
    ->Arg(8179)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(21)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    ui::Application app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Hungarian, QLocale::Hungary));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    win.reset();
    return 0;
}
