/*
 * Checks the built-in Hungarian guide against its source document and against the places that lead
 * into it: report codes, links and the part ids the program opens. The tests share one guide
 * through guide(), and titleOf turns an id into a heading. Parsing and search are tested on a
 * small text of their own, so changes to the real guide do not affect them.
 */
#include "editor/HelpGuide.h"

#include "rexon/Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using editor::HelpGuide;

namespace {

const HelpGuide& guide()
{
    return HelpGuide::builtIn();
}

// An unknown id gives an empty title, so the calling check fails with its message instead of
// indexing with a negative number.
QString titleOf(const QString& id)
{
    const int i = guide().indexOf(id);
    return i < 0 ? QString() : guide().sections()[i].title;
}

TEST(HelpGuide, TheProgramCarriesTheGuideKeptInTheDocs)
{
    QFile docs(QStringLiteral(PLU_SOURCE_DIR "/docs/hu/kezikonyv.md"));
    ASSERT_TRUE(docs.open(QIODevice::ReadOnly));
    QFile carried(QStringLiteral(":/sugo/kezikonyv.md"));
    ASSERT_TRUE(carried.open(QIODevice::ReadOnly));
    EXPECT_EQ(carried.readAll(), docs.readAll());
    EXPECT_GT(guide().sections().size(), 30);
}

TEST(HelpGuide, EveryReportCodeHasItsPart)
{
    using rexon::Code;
    for (Code c : {Code::Success, Code::Config, Code::Article, Code::Port, Code::NoAnswer, Code::Register,
                   Code::Rejected, Code::Transfer, Code::Cancelled, Code::Internal}) {
        // The value of a code is itself the character shown after the # sign, so it is cast and
        // not converted to decimal.
        const QString digit(QLatin1Char(static_cast<char>(c)));
        // As the window shows a report's line.
        const QString id = guide().idForOutcome(QStringLiteral("Hiba!\r#%1 valami").arg(digit));
        EXPECT_TRUE(titleOf(id).startsWith(u'#' + digit + u' '))
            << digit.toStdString() << " -> " << id.toStdString();
        // Drops the heading line, so a part consisting of its title alone fails.
        EXPECT_FALSE(guide().text(guide().indexOf(id), false).section(u'\n', 1).trimmed().isEmpty());
    }
    EXPECT_EQ(titleOf(guide().idForOutcome(QStringLiteral("Az  RAPORT.TXT file nem nyitható meg!"))),
              QStringLiteral("Nincs jelentés"));
    EXPECT_EQ(guide().idForOutcome(QStringLiteral("Sikeres feltöltés!")), QString());
}

TEST(HelpGuide, EveryLinkAndEveryPartTheProgramOpensResolves)
{
    const QStringList links = guide().links();
    // Keeps the loop below from passing on an empty list.
    EXPECT_GT(links.size(), 15);
    for (const QString& link : links) {
        if (link.startsWith(u'#')) {
            EXPECT_GE(guide().indexOf(link.mid(1)), 0) << "no part " << link.toStdString();
        } else {
            // Other links are paths relative to the guide's folder. The anchor is cut off, and
            // only the file is checked.
            const QString file = QStringLiteral(PLU_SOURCE_DIR "/docs/hu/") + link.section(u'#', 0, 0);
            EXPECT_TRUE(QFileInfo::exists(file)) << "no file " << link.toStdString();
        }
    }
    for (const QString& id : {editor::helpIdEditing(), editor::helpIdUploading(), editor::helpIdFailures(),
                              editor::helpIdDamaged()})
        EXPECT_GE(guide().indexOf(id), 0) << id.toStdString();
    // Anchors are unique, so a link cannot land in the wrong part.
    QStringList ids;
    for (const auto& s : guide().sections()) {
        EXPECT_FALSE(ids.contains(s.id)) << s.id.toStdString();
        ids << s.id;
    }
}

TEST(HelpGuide, AnchorsAsTheDocumentsSiteMakesThem)
{
    // Letters become lower case and keep their accents, spaces become hyphens and punctuation
    // disappears: "Új PLU (Alt+U)" gives "új-plu-altu".
    const std::pair<const char*, const char*> cases[] = {
        {"Az első feltöltés", "az-első-feltöltés"},
        {"#4 A pénztárgép nem válaszol", "4-a-pénztárgép-nem-válaszol"},
        {"Parancssor: plutool", "parancssor-plutool"},
        {"Új PLU (Alt+U)", "új-plu-altu"},
        {"Telepítés Debianra vagy Ubuntura", "telepítés-debianra-vagy-ubuntura"},
    };
    for (const auto& [title, anchor] : cases)
        EXPECT_EQ(HelpGuide::anchorOf(QString::fromUtf8(title)), QString::fromUtf8(anchor));
}

TEST(HelpGuide, PartsAndSearch)
{
    // The line with # inside the code fence is no heading, which leaves four parts. With false the
    // text of a part stops at the next heading, with true it runs on through its subparts.
    const HelpGuide g(QStringLiteral("# Cím\nbevezető\n## Első\negy ŐSZIBARACK\n### Alrész\nkét szó\n"
                                     "```\n# nem cím\n```\n## Második\nhárom\n"));
    ASSERT_EQ(g.sections().size(), 4);
    EXPECT_EQ(g.sections()[1].level, 2);
    EXPECT_EQ(g.text(1, false), QStringLiteral("## Első\negy ŐSZIBARACK"));
    EXPECT_EQ(g.text(1, true),
              QStringLiteral("## Első\negy ŐSZIBARACK\n### Alrész\nkét szó\n```\n# nem cím\n```"));
    struct Case {
        const char* words;
        QList<int> found;
    };
    // The search ignores case and accents, so "oszi" finds "ŐSZIBARACK". A hit counts for the
    // innermost part only: "SZÓ" gives part 2 and not its parent 1. An empty search gives every
    // part.
    const Case cases[] = {{"oszi", {1}}, {"SZÓ", {2}}, {"nem cím", {2}}, {"xyz", {}}, {"", {0, 1, 2, 3}}};
    for (const Case& c : cases)
        EXPECT_EQ(g.search(QString::fromUtf8(c.words)), c.found) << c.words;
}

} // namespace
