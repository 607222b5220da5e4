#pragma once
// The upload history FELTOLTES.LOG in the working folder: one line per upload, Windows-1250,
// CRLF, tab-separated: time, port, speed, new/changed/deleted counts, outcome, the report's
// first line. Bounded: past kUploadLogMaxBytes (or the bound given) the file becomes FELTOLTES.LOG.1 (replacing an
// older one) and a new file starts. Writing it never stops or fails an upload.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace upload {

struct Outcome;
struct UploadPreview;

inline constexpr const char* kUploadLogName = "FELTOLTES.LOG";
inline constexpr qint64 kUploadLogMaxBytes = 256 * 1024;

struct UploadLogEntry {
    QDateTime time;
    QString port, speed;
    int added = 0, changed = 0, removed = 0;
    bool success = false;
    QString outcome; // the verdict shown to the user
    QString reportFirstLine;
};

// The entry of an upload just finished: port and speed from KONFIG.TXT, the report's first
// line from RAPORT.TXT (empty when they cannot be read).
UploadLogEntry logEntryFor(const UploadPreview& preview, const Outcome& outcome,
                           const QString& dir = QStringLiteral("."));

// One line of the file, without its line end; tabs and line breaks inside fields become
// spaces, characters Windows-1250 lacks become "?".
QByteArray logLine(const UploadLogEntry& e);

// Appends the line through a durable replace, rotating first when the file is full. False
// (and nothing thrown) when it could not be written.
bool appendUploadLog(const UploadLogEntry& e, const QString& dir = QStringLiteral("."),
                     qint64 maxBytes = kUploadLogMaxBytes);

// The lines of the log (the rotated file's too), newest first, each split into its fields.
std::vector<QStringList> readUploadLog(const QString& dir = QStringLiteral("."));

} // namespace upload
