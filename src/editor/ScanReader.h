#pragma once
// Tells a barcode scanner from a typist in the grid: a scanner types a whole code (8 to 13
// digits: EAN-8, UPC-A, EAN-13) and Return, each key within a few milliseconds of the one
// before; a person takes far longer between keys. Fed with each key and its time.
#include <QString>

#include <cstdint>
#include <optional>

namespace editor {

class ScanReader {
public:
    static constexpr int kMinDigits = 8;
    static constexpr int kMaxDigits = 13;
    // The longest gap between two keys of one scan. A person typing very fast still leaves
    // 60 ms or more between keys; scanners send theirs within a few ms.
    static constexpr std::uint64_t kMaxGapMs = 35;

    // A digit key at `ms` (a key's timestamp).
    void digit(QChar c, std::uint64_t ms);
    // Return at `ms`: the code scanned, when the digits before it were one scan.
    std::optional<QString> enter(std::uint64_t ms);
    // Any other key ends what was collected.
    void other() { digits_.clear(); }

private:
    bool inTime(std::uint64_t ms) const { return !digits_.isEmpty() && ms - last_ <= kMaxGapMs; }
    QString digits_;
    std::uint64_t last_ = 0;
};

} // namespace editor
