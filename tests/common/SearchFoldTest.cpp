// The one folding of texts for searches: case and accents of Hungarian letters dropped.
#include "common/SearchFold.h"

#include <gtest/gtest.h>

TEST(FoldForSearch, DropsCaseAndAccentsOfHungarianLetters)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"ŐSZIBARACK", "oszibarack"}, {"Árvíztűrő tükörfúrógép", "arvizturo tukorfurogep"},
        {"ÉÍÓÖŐÚÜŰ", "eiooouuu"},     {"o\u030B", "o"}, // ő typed as o and a combining double acute
        {"Cola 0,5 l", "cola 0,5 l"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(common::foldForSearch(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}
