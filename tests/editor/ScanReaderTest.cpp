// Telling a scanner's code from typing: the length of a code and the gaps between its keys.
#include "editor/ScanReader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Feeds `keys` (digits, 'x' for another key, '\r' for Return) `gap` ms apart; the last
// Return's answer.
std::optional<QString> feed(const std::string& keys, std::uint64_t gap, std::uint64_t lastGap)
{
    editor::ScanReader r;
    std::uint64_t t = 1000;
    std::optional<QString> got;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        t += (i + 1 == keys.size()) ? lastGap : gap;
        if (keys[i] == '\r')
            got = r.enter(t);
        else if (keys[i] == 'x')
            r.other();
        else
            r.digit(QChar(keys[i]), t);
    }
    return got;
}

TEST(ScanReader, CodesAndTyping)
{
    const struct {
        const char* keys;
        std::uint64_t gap, lastGap;
        const char* code; // nullptr: no scan
    } cases[] = {
        {"5998200451236\r", 3, 3, "5998200451236"},
        {"12345670\r", 3, 3, "12345670"}, // EAN-8
        {"1234567\r", 3, 3, nullptr}, // too short for a code
        {"59982004512360\r", 3, 3, nullptr}, // 14 digits
        {"5998200451236\r", 35, 35, "5998200451236"},
        {"5998200451236\r", 36, 3, nullptr}, // a person's pace
        {"5998200451236\r", 3, 36, nullptr}, // Return typed afterwards
        {"59982x00451236\r", 3, 3, "00451236"}, // another key starts anew
        {"\r", 3, 3, nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<QString> got = feed(c.keys, c.gap, c.lastGap);
        if (c.code)
            EXPECT_EQ(got.value_or(QStringLiteral("(none)")), QString::fromLatin1(c.code)) << c.keys;
        else
            EXPECT_FALSE(got.has_value()) << c.keys << " gave " << got->toStdString();
    }
}

// A run after a pause starts at the first digit of the run: an earlier digit typed by hand
// before the scanner is not part of the code.
TEST(ScanReader, APauseStartsANewRun)
{
    editor::ScanReader r;
    r.digit(u'9', 100);
    std::uint64_t t = 1000;
    for (QChar c : QStringLiteral("5998200451236"))
        r.digit(c, t += 2);
    EXPECT_EQ(r.enter(t + 2).value_or(QString()), QStringLiteral("5998200451236"));
    EXPECT_FALSE(r.enter(t + 4).has_value()); // a second Return is no scan
}

} // namespace
