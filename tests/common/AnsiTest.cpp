#include "common/Ansi.h"
#include "common/Errors.h"

#include <gtest/gtest.h>

TEST(Ansi, RoundTripsHungarianAndRefusesOthers)
{
    const QString hu = QStringLiteral("ÁÉÍÓÖŐÚÜŰ áéíóöőúüű €");
    EXPECT_EQ(common::fromAnsi(common::toAnsi(hu)), hu);
    EXPECT_TRUE(common::fitsAnsi(hu));
    EXPECT_FALSE(common::fitsAnsi(QStringLiteral("日本")));
    try {
        common::toAnsi(QStringLiteral("ab日"));
        FAIL() << "no error";
    } catch (const common::EncodingError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("日"))) << e.what();
    }
}

TEST(Ansi, DecodesDosCodePage852)
{
    // "Őz" in code page 852: Ő = 0x8A, z = 0x7A.
    EXPECT_EQ(common::fromCodePage("\x8Az", 852), QStringLiteral("Őz"));
    EXPECT_EQ(common::fromCodePage("\xD5z", 1250), QStringLiteral("Őz"));
}

// The encoder and the control-character scan take plain runs four characters at a time: a
// character that needs the table or the refusal, and a control character, are found at every
// position of such a group and in the tail after the last one.
TEST(Ansi, FindsSpecialCharactersAtEveryPositionOfARun)
{
    const QString plain = QStringLiteral("abcdefghij");
    struct Case {
        QChar c;
        QString control;
    };
    const Case controls[] = {{QChar(0), QStringLiteral("NUL")},
                             {QChar(9), QStringLiteral("TAB")},
                             {QChar(31), QStringLiteral("a(z) 31-es kódú karakter")},
                             {QChar(127), QStringLiteral("a(z) 127-es kódú karakter")},
                             {QChar(0x80), QStringLiteral("U+0080")},
                             {QChar(0x90), QStringLiteral("U+0090")},
                             {QChar(0x9F), QStringLiteral("U+009F")}};
    for (qsizetype at = 0; at < plain.size(); ++at) {
        SCOPED_TRACE(at);
        QString hu = plain;
        hu[at] = QChar(u'ő');
        EXPECT_EQ(common::toAnsi(hu), QByteArray("abcdefghij").replace(at, 1, "\xF5"));
        QString foreign = plain;
        foreign[at] = QChar(u'\uFF1F'); // top bit set, no byte in Windows-1250
        EXPECT_THROW(common::toAnsi(foreign), common::EncodingError);
        for (const Case& c : controls) {
            QString s = plain;
            s[at] = c.c;
            EXPECT_EQ(common::controlCharacterIn(s), c.control);
        }
    }
    for (const char16_t u : {u' ', u'~', u'\u00FF', u'\u00A0', u'\u00A1', u'\u8000', u'\uFFFF', u'\u2020'})
        EXPECT_EQ(common::controlCharacterIn(plain + QChar(u) + plain), QString()) << int(u);
}
