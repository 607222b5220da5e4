// A transfer library for the window's upload tests, steered by FAKEREXON.TXT in the working
// directory (key=value lines):
//   report=TEXT        RAPORT.TXT to leave, "\r" and "\n" written as escapes; none when absent
//   cancelReport=TEXT  the report to leave instead when the call was cancelled
//   hold=1             keep the call running until a file RELEASE appears (or a cancel)
//   lateStart=MS       wait MS milliseconds before the call clears its cancel flag, as a call
//                      does that starts after the user has already cancelled
//   progress=D/T       the progress query's first answer; while held, one more record is
//                      sent every 20 ms up to T
//   silent=MS          while held, the register's silence the waiting query reports
// Every call appends "article|out|old report present" to CALLS.TXT.
// Built twice: with FAKE_REXON_EXTRAS it also exports the progress query and the cancel.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::atomic<int> g_done{0};
std::atomic<int> g_total{0};
std::atomic<bool> g_cancel{false};
std::atomic<int> g_silent{0};

std::map<std::string, std::string> readControl()
{
    std::map<std::string, std::string> m;
    std::ifstream in("FAKEREXON.TXT", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            m[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return m;
}

std::string unescape(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'r' || s[i + 1] == 'n')) {
            out += s[i + 1] == 'r' ? '\r' : '\n';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

} // namespace

FAKE_EXPORT int __WCArtic(const char* articleFile, const char* outFile)
{
    auto control = readControl();
    if (control.count("lateStart"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(control["lateStart"])));
    g_cancel = false;
    g_done = 0;
    g_total = 0;
    {
        std::ofstream calls("CALLS.TXT", std::ios::binary | std::ios::app);
        calls << articleFile << '|' << outFile << '|' << (std::filesystem::exists("RAPORT.TXT") ? 1 : 0)
              << '\n';
    }
    if (control.count("progress")) {
        const std::string& p = control["progress"];
        g_done = std::stoi(p.substr(0, p.find('/')));
        g_total = std::stoi(p.substr(p.find('/') + 1));
    }
    if (control.count("silent"))
        g_silent = std::stoi(control["silent"]);
    if (control["hold"] == "1") {
        // A deadline, so that a test that never releases fails instead of hanging.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (int tick = 1;
             !std::filesystem::exists("RELEASE") && !g_cancel && std::chrono::steady_clock::now() < until;
             ++tick) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (tick % 2 == 0 && g_done < g_total)
                ++g_done;
        }
    }
    g_silent = 0;
    const char* key = g_cancel && control.count("cancelReport") ? "cancelReport" : "report";
    if (control.count(key)) {
        std::ofstream report("RAPORT.TXT", std::ios::binary | std::ios::trunc);
        report << unescape(control[key]);
    }
    return 0;
}

#ifdef FAKE_REXON_EXTRAS
FAKE_EXPORT void RexonProgress(int* done, int* total)
{
    *done = g_done;
    *total = g_total;
}

FAKE_EXPORT void RexonWaiting(int* silentMs)
{
    *silentMs = g_silent;
}

FAKE_EXPORT void RexonCancel(void)
{
    g_cancel = true;
}
#endif
