// Start-up as the program does it, ending at the first paint of the grid after the table was
// opened; prints the milliseconds since the wall-clock time (ns) given as the first argument.
// "--make N" writes a PLU.db of N records of the realistic list into the working directory instead.
#include "RealisticList.h"
#include "common/OsFonts.h"
#include "editor/FoU.h"
#include "editor/PluGrid.h"
#include "store/aU.h"
#include "ui/Application.h"
#include "ui/Messages.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {
long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// With PLU_STARTUP_PHASES set, the time of each step since the start goes to stderr.
void phase(const char* what, long long startNs)
{
    if (qEnvironmentVariableIsSet("PLU_STARTUP_PHASES"))
        std::fprintf(stderr, "%8.2f ms  %s\n", (nowNs() - startNs) / 1e6, what);
}

class PaintWatch : public QObject {
public:
    PaintWatch(TFoF* w, long long startNs) : w_(w), startNs_(startNs) {}
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && w_->activated() && !done_) {
            done_ = true;
            const long long now = nowNs();
            std::printf("%.2f\n", (now - startNs_) / 1e6);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(o, e);
    }

private:
    TFoF* w_;
    long long startNs_;
    bool done_ = false;
};
} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--make") == 0) {
        QCoreApplication app(argc, argv);
        writeRealisticTable("start-up", uint32_t(std::atoi(argv[2])));
        return 0;
    }
    const long long startNs = argc >= 2 ? std::atoll(argv[1]) : 0;
    phase("main", startNs);
    common::FontSystemStart fonts;
    ui::Application app(argc, argv);
    phase("application", startNs);
    ui::installHungarianTranslations(app);
    phase("translations", startNs);
    const QLocale system = QLocale::system();
    QLocale::setDefault(system.language() == QLocale::C ? QLocale(QLocale::Hungarian, QLocale::Hungary)
                                                        : system);
    auto module = std::make_unique<store::TaF>();
    module->startReading();
    fonts.wait();
    phase("fonts ready", startNs);
    auto w = std::make_unique<TFoF>();
    phase("main window made", startNs);
    store::aF = module.get();
    ui::guarded([] { store::aF->FormCreate(); });
    phase("table read", startNs);
    PaintWatch watch(w.get(), startNs);
    w->DBGrid1->viewport()->installEventFilter(&watch);
    w->showCentred();
    phase("shown", startNs);
    const int rc = app.exec();
    w.reset();
    module.reset();
    store::aF = nullptr;
    return rc;
}
