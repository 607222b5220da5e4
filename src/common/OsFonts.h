#pragma once
// The system's font configuration, started on a thread of its own at the top of main: on Linux
// the first text any window measures waits for fontconfig to parse its configuration files and
// caches (6-8 ms, the same every start), which then overlaps the application object's start.
// The thread calls fontconfig alone (thread-safe) and shares nothing with Qt, which finds the
// configuration ready; wait() before the first widget measures text, or Qt would start a
// second one beside it. Windows: nothing to start.
#include <future>

namespace common {

class FontSystemStart {
public:
    FontSystemStart();
    ~FontSystemStart(); // waits
    FontSystemStart(const FontSystemStart&) = delete;
    FontSystemStart& operator=(const FontSystemStart&) = delete;

    void wait();

private:
    std::future<void> done_;
};

} // namespace common
