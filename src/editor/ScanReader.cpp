#include "editor/ScanReader.h"

namespace editor {

void ScanReader::digit(QChar c, std::uint64_t ms)
{
    // A digit after a pause starts a new run; a run too long for a code is no scan.
    if (!inTime(ms))
        digits_.clear();
    digits_.append(c);
    if (digits_.size() > kMaxDigits + 1)
        digits_.remove(0, 1);
    last_ = ms;
}

std::optional<QString> ScanReader::enter(std::uint64_t ms)
{
    const bool scan = inTime(ms) && digits_.size() >= kMinDigits && digits_.size() <= kMaxDigits;
    const QString code = digits_;
    digits_.clear();
    if (!scan)
        return std::nullopt;
    return code;
}

} // namespace editor
