#pragma once
// One family of error types. what() is always the exact text the user sees (UTF-8).
#include <QString>
#include <optional>
#include <stdexcept>

namespace common {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

// Input/output failure of a file, carrying the run-time library's error code.
class IoError : public Error {
public:
    explicit IoError(int code) : Error(textFor(code)), code_(code) {}
    int code() const { return code_; }

    enum Code {
        FileNotFound = 2,
        InvalidFilename = 3,
        TooManyOpenFiles = 4,
        AccessDenied = 5,
        ReadBeyondEnd = 100,
        DiskFull = 101,
        InvalidNumericInput = 106
    };
    static QString textFor(int code);
    // POSIX only (posix/ErrnoCode.cpp): the code above that an errno stands for; nullopt when
    // none does.
    static std::optional<int> codeFromErrno(int err);
    // The error for an errno: one of the codes above, else "I/O error N" with the errno's own
    // number (never another code's text, though the numbers may coincide).
    static IoError fromErrno(int err);
    static QString textForErrno(int err) { return fromErrno(err).text(); }
    [[noreturn]] static void throwErrno(int err) { throw fromErrno(err); }

private:
    IoError(int code, const QString& text) : Error(text), code_(code) {}
    int code_;
};

// A path that is neither a regular file nor a character device (a FIFO, a socket, a block
// device): never opened, since opening or writing it could wait forever. The text names it.
class NotRegularFileError : public Error {
public:
    explicit NotRegularFileError(const QString& path);
};

// Errors of the table layer, worded as the database engine words them.
class DatabaseError : public Error {
public:
    using Error::Error;
};

// Post refused a record whose key another record holds.
class KeyViolation : public DatabaseError {
public:
    KeyViolation() : DatabaseError(QStringLiteral("Key violation")) {}
};

// A text that cannot be written in the file's 8-bit code page.
class EncodingError : public Error {
public:
    using Error::Error;
};

} // namespace common
