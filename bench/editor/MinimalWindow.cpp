// The floor of the window's start-up: a process that shows one empty Qt Widgets window and
// nothing else; prints the milliseconds from the wall-clock time (ns) given as the first
// argument to the window's first paint. "--text" as the second argument puts one line of text
// in it: the font system's start, which any window that shows text pays, is in that figure.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
class Window : public QWidget {
public:
    explicit Window(long long startNs) : startNs_(startNs) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (done_)
            return;
        done_ = true;
        const long long now =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        std::printf("%.2f\n", (now - startNs_) / 1e6);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

private:
    long long startNs_;
    bool done_ = false;
};
} // namespace

int main(int argc, char** argv)
{
    const long long startNs = argc >= 2 ? std::atoll(argv[1]) : 0;
    // With PLU_STARTUP_PHASES set, the time main was reached goes to stderr.
    if (std::getenv("PLU_STARTUP_PHASES"))
        std::fprintf(stderr, "%8.2f ms  main\n",
                     (std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count()
                      - startNs)
                         / 1e6);
    QApplication app(argc, argv);
    Window w(startNs);
    w.resize(640, 480);
    if (argc >= 3 && std::strcmp(argv[2], "--text") == 0)
        (new QLabel(QStringLiteral("PLU feltöltő"), &w))->move(20, 20);
    w.show();
    return app.exec();
}
