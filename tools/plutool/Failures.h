#pragma once
// What a command that throws tells the user: the same words from plutool and its document module.
#include <functional>

namespace plutool {

// Runs the command; a file error or any other exception is written to standard error in
// Hungarian and gives exit status 1.
int runReportingFailures(const std::function<int()>& command);

} // namespace plutool
