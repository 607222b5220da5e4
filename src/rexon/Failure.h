#pragma once
// A transfer that cannot go on: the report's error code and the Hungarian text for the user.
#include <QString>

#include <stdexcept>

namespace rexon {

// Report codes: the second character of the report's status line.
enum class Code : char {
    Success = '0',
    Config = '1', // KONFIG.TXT: port or speed unusable
    Article = '2', // ARTICLE.TXT missing or a line it cannot carry
    Port = '3', // the serial port cannot be opened
    NoAnswer = '4', // the register is silent
    Register = '5', // wrong model or protocol version
    Rejected = '6', // the register refused records
    Transfer = '7', // the line failed or the final memory check failed
    Cancelled = '8',
    Internal = '9',
};

class Failure : public std::runtime_error {
public:
    Failure(Code code, const QString& text) : std::runtime_error(text.toStdString()), code_(code), text_(text)
    {}
    Code code() const { return code_; }
    const QString& text() const { return text_; }

private:
    Code code_;
    QString text_;
};

} // namespace rexon
