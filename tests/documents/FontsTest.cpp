// The fonts go into the PDF with it, so a reader without them shows the same text.
#include "documents/Documents.h"

#include <gtest/gtest.h>

using namespace documents;

namespace {

TEST(Documents, FontsAreEmbedded)
{
    const QByteArray pdf =
        labelsPdf({{1, QStringLiteral("Őszibarack ŰŐűő"), 1, 100, {}}}, defaultLabelTemplate(), 1);
    EXPECT_TRUE(pdf.contains("/FontFile2")) << "a TrueType font program in the file";
    EXPECT_TRUE(pdf.contains("DejaVuSans"));
}

} // namespace
