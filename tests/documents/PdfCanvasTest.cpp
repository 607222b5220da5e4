// The canvas the documents are drawn on, read back by poppler: the page size and title
// asked for, each text in its box as written, fitted text inside its box.
#include "PdfReader.h"

#include "documents/PdfCanvas.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using documents::PdfCanvas;
using documentstest::pdfInfo;
using documentstest::pdfWords;
using documentstest::Word;

namespace {

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

// The bytes go to one fixed name, so a second call with the same dir would overwrite the first
// file. The QFile closes as it goes out of scope, which puts everything on disk before poppler
// opens the path. The path stays good only while dir lives, because QTemporaryDir deletes its
// contents when destroyed.
QString saved(const QTemporaryDir& dir, const QByteArray& pdf)
{
    const QString path = dir.filePath(QStringLiteral("c.pdf"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pdf);
    return path;
}

// The words poppler found on a page, joined by spaces, and the box around them.
struct Line {
    QString text;
    // The box starts inside out, so the first word's edges replace all four values. If no word
    // matches, it stays that way and right - left is hugely negative, which passes any "not wider
    // than" check; test the text for emptiness before trusting the box.
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
};
Line lineOf(const std::vector<Word>& words, int page, double top, double bottom)
{
    Line l;
    for (const Word& w : words) {
        // A word belongs to the band its vertical middle falls in, so a box that sticks out a
        // little at the top or bottom still counts, while words of a neighbouring line stay out.
        const double middle = (w.top + w.bottom) / 2;
        if (w.page != page || middle < top || middle > bottom)
            continue;
        l.text += (l.text.isEmpty() ? QString() : QStringLiteral(" ")) + w.text;
        l.left = std::min(l.left, w.left);
        l.top = std::min(l.top, w.top);
        l.right = std::max(l.right, w.right);
        l.bottom = std::max(l.bottom, w.bottom);
    }
    return l;
}

} // namespace

TEST(PdfCanvas, PagesOfTheSizeAskedEachTextInItsBoxAsWritten)
{
    QTemporaryDir dir;
    PdfCanvas c(QSizeF(105, 74), u("Árlista – őszi"));
    const QFont f = documents::documentFont(10);
    struct Placed {
        QRectF box;
        int flags;
        const char* text;
    };
    // The boxes span 5 to 15, 25 to 35 and 50 to 60 mm from the top. They must stay apart by more
    // than the slack used below, since lineOf tells the texts apart by height alone.
    const Placed placed[] = {
        {{5, 5, 95, 10}, Qt::AlignLeft | Qt::AlignTop, "Őszibarack ÁRVÍZTŰRŐ tükörfúrógép"},
        {{5, 25, 95, 10}, Qt::AlignRight | Qt::AlignVCenter, "1 299 Ft"},
        {{5, 50, 95, 10}, Qt::AlignHCenter | Qt::AlignBottom, "ő ű Ő Ű"},
    };
    std::vector<double> widths;
    // The widths are measured on the same canvas and font that draw the text, to be compared later
    // with what the reader finds.
    for (const Placed& p : placed) {
        c.text(p.box, p.flags, u(p.text), f);
        widths.push_back(c.textWidth(u(p.text), f));
    }
    const double lineMm = c.lineHeight(f);
    c.newPage();
    c.text(QRectF(10, 60, 50, 8), Qt::AlignLeft | Qt::AlignTop, u("második oldal"), f);
    const QString pdf = saved(dir, c.finish());

    EXPECT_EQ(pdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("2"));
    EXPECT_EQ(pdfInfo(pdf, QStringLiteral("Title")), u("Árlista – őszi"));
    EXPECT_EQ(pdfInfo(pdf, QStringLiteral("Creator")), u("PLU feltöltő"));
    // In whole points, as Qt keeps page sizes.
    const QStringList size = pdfInfo(pdf, QStringLiteral("Page size")).split(u' ');
    // The value reads like "298 x 210 pts", so after the split the width is item 0 and the height
    // item 2. The assertion stops the test before an index can run past a shorter answer.
    ASSERT_GE(size.size(), 3);
    // 105 mm is 297.64 points and 74 mm is 209.76, so rounding to whole points moves each by less
    // than the half point allowed.
    EXPECT_NEAR(size[0].toDouble(), 105 * 72 / 25.4, 0.5);
    EXPECT_NEAR(size[2].toDouble(), 74 * 72 / 25.4, 0.5);

    const std::vector<Word> words = pdfWords(pdf);
    constexpr double kSlack = 0.5; // mm: the reader's boxes are the font's, not the glyphs'
    for (size_t i = 0; i < std::size(placed); ++i) {
        const Placed& p = placed[i];
        SCOPED_TRACE(p.text);
        const Line l = lineOf(words, 0, p.box.top() - kSlack, p.box.bottom() + kSlack);
        // Comparing the joined words shows both that the accented letters survive and that the
        // spaces still part the words.
        EXPECT_EQ(l.text, u(p.text));
        EXPECT_GE(l.left, p.box.left() - kSlack);
        EXPECT_LE(l.right, p.box.right() + kSlack);
        EXPECT_GE(l.top, p.box.top() - kSlack);
        EXPECT_LE(l.bottom, p.box.bottom() + kSlack);
        // Where the alignment puts it.
        EXPECT_NEAR(l.right - l.left, widths[i], kSlack);
        // Each row sets one horizontal and one vertical flag, so two of these six checks run for
        // it.
        if (p.flags & Qt::AlignLeft) {
            EXPECT_NEAR(l.left, p.box.left(), kSlack);
        }
        if (p.flags & Qt::AlignRight) {
            EXPECT_NEAR(l.right, p.box.right(), kSlack);
        }
        if (p.flags & Qt::AlignHCenter) {
            EXPECT_NEAR((l.left + l.right) / 2, p.box.center().x(), kSlack);
        }
        if (p.flags & Qt::AlignTop) {
            EXPECT_NEAR(l.top, p.box.top(), kSlack);
        }
        if (p.flags & Qt::AlignVCenter) {
            EXPECT_NEAR((l.top + l.bottom) / 2, p.box.center().y(), kSlack);
        }
        if (p.flags & Qt::AlignBottom) {
            EXPECT_NEAR(l.bottom, p.box.bottom(), kSlack);
        }
        EXPECT_NEAR(l.bottom - l.top, lineMm, kSlack);
    }
    // Pages count from 0 here, and the band from 0 to 74 covers the whole height of the second
    // page.
    const Line second = lineOf(words, 1, 0, 74);
    EXPECT_EQ(second.text, u("második oldal"));
    EXPECT_NEAR(second.left, 10, kSlack);
    EXPECT_NEAR(second.top, 60, kSlack);
}

TEST(PdfCanvas, FittedTextIsAsLargeAsItsBoxAllowsAndNoSmallerThanAsked)
{
    QTemporaryDir dir;
    PdfCanvas c(QSizeF(100, 100), u("próba"));
    struct Case {
        const char* text;
        bool bold;
        double boxW, boxH, maxPt, minPt;
        // What fitted should return: the largest size, the smallest, or one strictly between the
        // two.
        enum { Max, Between, Min } size;
    };
    const Case cases[] = {
        {"Kenyér", false, 80, 20, 14, 4, Case::Max},
        {"Kenyér", true, 80, 3, 14, 4, Case::Between}, // the height decides
        {"Ementáli sajt szeletelt 100 g WWWW", false, 40, 10, 14, 4, Case::Between},
        {"Ementáli sajt szeletelt 100 g WWWW", true, 40, 10, 14, 4, Case::Between},
        {"Nagyon hosszú név, amely semmiképp sem fér el ekkora dobozban", false, 10, 10, 14, 6, Case::Min},
    };
    // The boxes are stacked with 4 mm between them, starting at 2, 26, 33, 47 and 61 mm, so the
    // last ends at 71 on a page 100 mm high. A new case has to fit in what is left.
    double y = 2;
    std::vector<QRectF> boxes;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        const QFont f = c.fitted(u(k.text), k.bold, k.boxW, k.boxH, k.maxPt, k.minPt);
        EXPECT_EQ(f.bold(), k.bold);
        switch (k.size) {
        case Case::Max: EXPECT_DOUBLE_EQ(f.pointSizeF(), k.maxPt); break;
        case Case::Min: EXPECT_DOUBLE_EQ(f.pointSizeF(), k.minPt); break;
        case Case::Between:
            EXPECT_LT(f.pointSizeF(), k.maxPt);
            EXPECT_GT(f.pointSizeF(), k.minPt);
            // It fits, and not by much: a size a tenth larger would not.
            EXPECT_LE(c.textWidth(u(k.text), f), k.boxW);
            EXPECT_LE(c.lineHeight(f), k.boxH + 0.01);
            // This declaration works without braces only because no case label follows it: a jump
            // past an initialised variable does not compile.
            QFont larger = f;
            larger.setPointSizeF(f.pointSizeF() * 1.1);
            // One side overflowing is enough, as either the width or the height may be what limits
            // the size.
            EXPECT_TRUE(c.textWidth(u(k.text), larger) > k.boxW || c.lineHeight(larger) > k.boxH);
            break;
        }
        const QRectF box(2, y, k.boxW, k.boxH);
        // At the smallest size the text may still be larger than its box, so it is neither drawn
        // nor checked for width.
        if (k.size != Case::Min) {
            c.text(box, Qt::AlignLeft | Qt::AlignVCenter, u(k.text), f);
            boxes.push_back(box);
        }
        y += k.boxH + 4;
    }
    // As the reader sees it: each fitted text inside its box's width.
    const std::vector<Word> words = pdfWords(saved(dir, c.finish()));
    for (const QRectF& box : boxes) {
        const Line l = lineOf(words, 0, box.top(), box.bottom());
        // Without this, a text that is missing altogether would pass the width check with its
        // inside-out box.
        EXPECT_FALSE(l.text.isEmpty());
        EXPECT_LE(l.right - l.left, box.width() + 0.2) << l.text.toStdString();
    }
}
