#pragma once
// 8-bit text files by a name relative to the working directory.
//
// Reading: a line ends at CR, and an LF right after it belongs to the line end; a lone LF is
// an ordinary character; byte 26 or the end of the file ends the text; a line read beyond the
// end is empty. Writing: Windows-1250 text and CRLF line ends, buffered, flushed by close().
// A file opened with openReplace is written through the durable replace (DurableReplace.h):
// beside its target, taking its place only at close(); until then (and after any failure)
// the old file stays as it was. Reading never waits on a FIFO or a device (OsFile::open).
// Every failure is an IoError of the step that failed. The destructor closes a file that is
// still open (on an exception path) without throwing, keeping what was already written.
#include "common/DurableReplace.h"
#include "common/OsFiles.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <utility>

namespace common {

class TextFile {
public:
    static TextFile openRead(const QString& name); // the file must exist
    static TextFile openWrite(const QString& name); // creates or truncates
    static TextFile openReplace(const QString& name);

    TextFile(TextFile&& other) noexcept;
    TextFile& operator=(TextFile&& other) noexcept;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    ~TextFile();

    // Reading.
    QByteArray readLineBytes();
    // The same without a copy: a view into the text, valid while the file is open.
    QByteArrayView readLineView();
    QString readLine(); // decoded from Windows-1250
    bool atEnd(); // no more text (end of file or byte 26)

    // Writing.
    void write(const QString& text); // throws EncodingError for characters outside Windows-1250
    void writeBytes(QByteArrayView bytes);
    void writeLn(); // CR LF
    void writeLine(const QString& text)
    {
        write(text);
        writeLn();
    }

    void close(); // flushes; a failed flush or close throws its IoError
    bool isOpen() const { return file_.isOpen() || replacement_; }

private:
    enum class Mode { Read, Write };
    TextFile(OsFile file, Mode mode) : file_(std::move(file)), mode_(mode) {}
    void fill();
    void flush();
    void put(const char* data, qsizetype size);

    OsFile file_;
    std::unique_ptr<Replacement> replacement_; // openReplace: the new contents until close()
    Mode mode_ = Mode::Read;
    QByteArray buf_;
    qsizetype pos_ = 0;
    bool loaded_ = false;
};

// Reads a whole small file's first lines the same way, for callers that need only a line or two.
QByteArray readFirstLineBytes(const QString& name);

} // namespace common
