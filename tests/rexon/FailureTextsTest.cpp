// The catalogue of the transfer library's texts, by situation.
#include "rexon/FailureTexts.h"

#include <gtest/gtest.h>

using rexon::Code;
using rexon::Holds;
using rexon::Situation;

namespace {

// One row of the catalogue check: the situation and arguments that go in, and what must come out.
// Rows are filled by position, so the order of these fields has to match the table in the test
// below.
struct Case {
    Situation situation;
    // Only labels the trace when a check fails; it is not compared with anything.
    const char* name;
    Code code;
    // Checked twice: against the catalogue's own entry, and through the text, which must carry the
    // "nem változtak" sentence for OldList and must lack it for the other values.
    Holds holds;
    // Order matters, as the first argument fills the first place: {"2", "4"} has to read "(2.
    // változat)" for the register and "(4. változat)" for the uploader.
    QStringList args;
    const char* mustSay; // a piece of the text with its arguments in place
};

} // namespace

// The rows are written by hand and nothing walks the enum, so a new Situation is covered only once
// it has a row here.
TEST(FailureTexts, EachSituationHasItsCodeItsArgumentsAndSaysWhatTheRegisterHolds)
{
    const QString port = QStringLiteral("COM1, 9600");
    const Case cases[] = {
        {Situation::ConfigUnreadable,
         "config",
         Code::Config,
         Holds::NotApplicable,
         {"zárolva"},
         "A KONFIG.TXT nem olvasható: zárolva."},
        {Situation::ArticleUnreadable,
         "article",
         Code::Article,
         Holds::NotApplicable,
         {"nincs"},
         "Az ARTICLE.TXT nem olvasható: nincs."},
        {Situation::ArticleBadLine,
         "bad line",
         Code::Article,
         Holds::NotApplicable,
         {"17", "00042", "az ár negatív (-5)"},
         "(17. sor, PLU 00042): az ár negatív (-5)."},
        {Situation::ArticleDuplicate,
         "duplicate",
         Code::Article,
         Holds::NotApplicable,
         {"42", "3", "9"},
         "A(z) 42 PLU kétszer szerepel az ARTICLE.TXT fájlban (3. és 9. sor)."},
        {Situation::WriteError,
         "write",
         Code::Port,
         Holds::OldList,
         {port},
         "Írási hiba a soros vonalon (COM1, 9600)"},
        {Situation::ReadError,
         "read",
         Code::Port,
         Holds::OldList,
         {port},
         "Olvasási hiba a soros vonalon (COM1, 9600)"},
        {Situation::NoAnswer,
         "silent",
         Code::NoAnswer,
         Holds::OldList,
         {port},
         "Nincs válasz a pénztárgéptől (COM1, 9600)"},
        {Situation::NotAnswering,
         "stray",
         Code::Transfer,
         Holds::OldList,
         {port},
         "A pénztárgép nem a kérdésekre válaszol (COM1, 9600)"},
        {Situation::NoisyLine,
         "noisy",
         Code::Transfer,
         Holds::OldList,
         {port, "42"},
         "a kiszabott 42 másodperc alatt"},
        {Situation::TooNoisy, "too noisy", Code::Transfer, Holds::OldList, {port}, "túl zajos (COM1, 9600)"},
        {Situation::UnreadableHello,
         "garbled hello",
         Code::Register,
         Holds::OldList,
         {port},
         "érthetetlen választ adott (COM1, 9600)"},
        {Situation::WrongVersion,
         "version",
         Code::Register,
         Holds::OldList,
         {"2", "4"},
         "(2. változat) nem ehhez a feltöltőhöz készült (4. változat)"},
        {Situation::WrongModel,
         "model",
         Code::Register,
         Holds::OldList,
         {"RX-2", "RX-1"},
         "A pénztárgép típusa (RX-2) nem az, amelyik a KONFIG.TXT-ben szerepel (RX-1)"},
        {Situation::Cancelled, "cancel", Code::Cancelled, Holds::OldList, {}, "megszakították"},
        {Situation::FramesMissing,
         "frames missing",
         Code::Transfer,
         Holds::OldList,
         {port},
         "nem kapott meg minden adatot (COM1, 9600)"},
        {Situation::RegisterAborted,
         "aborted",
         Code::Transfer,
         Holds::OldList,
         {port},
         "A pénztárgép megszakította a feltöltést (COM1, 9600)"},
        {Situation::RestartedTwice, "restarted", Code::Transfer, Holds::OldList, {port}, "újraindult"},
        {Situation::StillDiffers, "still differs", Code::Transfer, Holds::OldList, {}, "sem egyezett"},
        {Situation::CommitRefused,
         "commit refused",
         Code::Transfer,
         Holds::OldList,
         {port},
         "nem fogadta el a véglegesítést (COM1, 9600)"},
        {Situation::CommitNotExecuted,
         "commit not executed",
         Code::Transfer,
         Holds::OldList,
         {port},
         "nem hajtotta végre a véglegesítést (COM1, 9600)"},
        {Situation::StorageFailed,
         "storage",
         Code::Transfer,
         Holds::OldList,
         {port},
         "nem tudta eltárolni a PLU-kat (COM1, 9600)"},
        {Situation::NotStored,
         "said stored, holds the old",
         Code::Transfer,
         Holds::OldList,
         {port},
         "de a memóriájában a régi lista maradt (COM1, 9600)"},
        {Situation::StoredDiffering,
         "stored, differs",
         Code::Transfer,
         Holds::Differs,
         {port},
         "tárolta a PLU-kat, de a tartalma eltér"},
        {Situation::AnswersAmiss,
         "answers amiss",
         Code::Transfer,
         Holds::OldList,
         {port, "30"},
         "nem arra, amit a feltöltő kérdez (COM1, 9600), így a feltöltés a kiszabott 30 másodperc"},
        {Situation::TooManyRecords,
         "over capacity",
         Code::Rejected,
         Holds::OldList,
         {port, "300", "100"},
         "A lista 300 PLU-t tartalmaz, de a pénztárgép (COM1, 9600) legfeljebb 100 PLU-t"},
        {Situation::UnexpectedUnknown,
         "unexpected, unknown",
         Code::Internal,
         Holds::OldList,
         {},
         "Váratlan hiba a feltöltés közben;"},
        {Situation::CommitUnanswered,
         "commit unanswered",
         Code::Transfer,
         Holds::Unknown,
         {port},
         "nem tudni, eltárolta-e"},
        {Situation::Unexpected,
         "unexpected",
         Code::Internal,
         Holds::OldList,
         {"bad_alloc"},
         "Váratlan hiba a feltöltés közben (bad_alloc)"},
    };
    for (const Case& c : cases) {
        // The checks below don't stop the loop, so several rows can fail in one run; the trace
        // tells them apart.
        SCOPED_TRACE(c.name);
        const rexon::Failure f = rexon::failure(c.situation, c.args);
        EXPECT_EQ(f.code(), c.code);
        // The state of the register's list is read from the catalogue entry, which needs no
        // arguments, while the code above comes from the built failure.
        EXPECT_EQ(rexon::situationText(c.situation).holds, c.holds);
        // The expected pieces are narrow literals with accented letters, so they are decoded as
        // UTF-8 before the search.
        EXPECT_TRUE(f.text().contains(QString::fromUtf8(c.mustSay))) << f.text().toStdString();
        // A place left without its argument would still show as "%2", for example. This works
        // because no argument in the table contains a percent sign itself.
        EXPECT_FALSE(f.text().contains(QLatin1Char('%'))) << f.text().toStdString();
        // A failure that left the register's list as it was says so, in one wording.
        EXPECT_EQ(f.text().contains(QStringLiteral("a pénztárgép PLU-i nem változtak")),
                  c.holds == Holds::OldList)
            << f.text().toStdString();
    }
}

// Filling the places one after another would fail here: once "COM%2" is in, the next step takes
// its "%2" for a place and gives "COM7". The arguments have to go in together.
TEST(FailureTexts, AnArgumentsOwnPercentSignsStayAsTheyAre)
{
    const QString text =
        rexon::failureText(Situation::NoisyLine, {QStringLiteral("COM%2"), QStringLiteral("7")});
    // The closing parenthesis is part of the search, so it also shows that nothing was put in or
    // cut off after the "%2".
    EXPECT_TRUE(text.contains(QStringLiteral("(COM%2)"))) << text.toStdString();
    // The real second place must still get its value, so the percent sign in the first argument
    // has not shifted the numbering.
    EXPECT_TRUE(text.contains(QStringLiteral("kiszabott 7 másodperc"))) << text.toStdString();
}

// No port known (a line opened by the caller): the text leaves the parentheses out.
TEST(FailureTexts, AnEmptyPortLabelLeavesNoEmptyParentheses)
{
    // The label is passed as an empty string, not left out, so the number of arguments stays the
    // same as with a known port.
    for (Situation s : {Situation::NoAnswer, Situation::WriteError, Situation::NotAnswering}) {
        const QString text = rexon::failureText(s, {QString()});
        EXPECT_FALSE(text.contains(QStringLiteral("()"))) << text.toStdString();
        // Taking out just the "()" in the middle of a sentence would leave the spaces from both
        // sides of it next to each other.
        EXPECT_FALSE(text.contains(QStringLiteral("  "))) << text.toStdString();
    }
    // Covers what the two searches above miss: a single space left standing before the semicolon.
    EXPECT_TRUE(rexon::failureText(Situation::NoAnswer, {QString()})
                    .startsWith(QStringLiteral("Nincs válasz a pénztárgéptől; ")));
}

TEST(FailureTexts, ARefusalNamesTheFirstRecordItsReasonAndTheCount)
{
    // Department 13 is one past the 12 that most rows allow. The rows point to this record, so it
    // has to outlive the table.
    const protocol::Rejection dept{42, protocol::Reason::Department, 13};
    struct Case {
        // Null when no single record can be named; the text then says only that PLUs were refused.
        const protocol::Rejection* first;
        int count;
        // Upper end of the range in the text: 12 gives "(1–12)", while 0 must give a wording
        // without a range.
        int departments;
        const char* mustSay;
        bool saysCount;
    };
    // A lone refusal that is named needs no total, so count 1 expects no "Összesen"; 40 does, and
    // so does 3 without a named record. PLU 42 is expected padded to five digits, as 00042.
    const Case cases[] = {
        {&dept, 1, 12,
         "A pénztárgép elutasította a(z) 00042 PLU-t: a gyüjtő (13) nincs beállítva "
         "a pénztárgépen (1–12).",
         false},
        {&dept, 40, 12, "Összesen 40 PLU-t utasított el", true},
        {nullptr, 3, 12, "A pénztárgép elutasított PLU-kat.", true},
        // A register that states no departments: no range "(1–0)".
        {&dept, 1, 0, "a gyüjtő (13) nincs beállítva: a pénztárgépen nincs egy gyüjtő sem", false},
    };
    for (const Case& c : cases) {
        const rexon::Failure f = rexon::refusal(c.first, c.count, c.departments);
        EXPECT_FALSE(f.text().contains(QStringLiteral("1–0"))) << f.text().toStdString();
        EXPECT_EQ(f.code(), Code::Rejected);
        EXPECT_TRUE(f.text().contains(QString::fromUtf8(c.mustSay))) << f.text().toStdString();
        // Compared as equal, so a total that appears for a single refusal fails just like one that
        // is missing.
        EXPECT_EQ(f.text().contains(QStringLiteral("Összesen")), c.saysCount);
        // Here the sentence starts with a capital "A", unlike the lower-case piece searched for in
        // the catalogue test. The search is case-sensitive, so the two can't be swapped.
        EXPECT_TRUE(f.text().contains(QStringLiteral("A pénztárgép PLU-i nem változtak")));
    }
}
