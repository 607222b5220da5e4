#pragma once
// Every text the transfer library reports, by situation: the report code and the Hungarian
// wording live here once, whichever part of the library meets the situation.
#include "protocol/Messages.h"
#include "rexon/Failure.h"

#include <QString>
#include <QStringList>

namespace rexon {

enum class Situation {
    // The connection file and the article file.
    ConfigUnreadable, // %1 why
    ArticleUnreadable, // %1 why
    ArticleBadLine, // %1 line number, %2 PLU, %3 what is wrong
    ArticleDuplicate, // %1 PLU, %2 first line, %3 second line
    TooManyRecords, // %1 port, %2 records, %3 the register's capacity
    // The port.
    WriteError, // %1 port
    ReadError, // %1 port
    // The register does not answer, or not as asked.
    NoAnswer, // %1 port
    NotAnswering, // %1 port: good frames, none answering what was asked
    NoisyLine, // %1 port, %2 seconds: answers that arrive spoilt
    AnswersAmiss, // %1 port, %2 seconds: answers, but not what was asked
    TooNoisy, // %1 port: a data frame sent too often
    // The register's program.
    UnreadableHello, // %1 port
    WrongVersion, // %1 register's version, %2 ours
    WrongModel, // %1 register's model, %2 KONFIG.TXT's
    // The session.
    Cancelled,
    FramesMissing, // %1 port
    RegisterAborted, // %1 port
    RestartedTwice, // %1 port
    StillDiffers, // the full replacement's check differed too
    CommitRefused, // %1 port
    CommitNotExecuted, // %1 port
    StorageFailed,
    // After the commit went out.
    NotStored, // %1 port: said it stored, proves it holds the old list
    StoredDiffering, // %1 port: proves it holds neither the old list nor the new
    CommitUnanswered, // %1 port
    Unexpected, // %1 what
    UnexpectedUnknown,
};

// What the register holds after a failure in this situation, as the text says it.
enum class Holds { OldList, Differs, Unknown, NotApplicable };

struct SituationText {
    Code code;
    QString text; // with %1, %2, ... where the arguments go
    Holds holds;
};
SituationText situationText(Situation s);

// The text with its arguments put in (an argument's own "%1" stays as it is).
QString failureText(Situation s, const QStringList& args = {});
Failure failure(Situation s, const QStringList& args = {});

// A refused record's reason, for the report.
QString reasonText(const protocol::Rejection& r, int departments);
// The report of refused records: the first one with its reason, and how many in all.
Failure refusal(const protocol::Rejection* first, int count, int departments);

QString successText(int registerCount, int sent, int deleted);
QString unfinishedText();

} // namespace rexon
