#pragma once
// The system's converters for 8-bit and double-byte code pages, by the names Ansi.cpp uses
// ("windows-1250", "IBM852", "GBK", ...): ICU through Qt on Linux; on Windows, where Qt has no
// ICU, the system's own MultiByteToWideChar / WideCharToMultiByte. Stateless: every call stands
// alone. hasError() tells whether the last call met a byte or character the code page lacks.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringConverter>
#include <QStringView>

#include <memory>

namespace common {

class CodePageDecoder {
public:
    explicit CodePageDecoder(const char* name, QStringConverter::Flags = QStringConverter::Flag::Stateless);
    ~CodePageDecoder();
    QString decode(QByteArrayView bytes); // a byte without a character reads as U+FFFD
    bool hasError() const { return error_; }
    void resetState() { error_ = false; }

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    bool error_ = false;
};

class CodePageEncoder {
public:
    explicit CodePageEncoder(const char* name, QStringConverter::Flags = QStringConverter::Flag::Stateless);
    ~CodePageEncoder();
    QByteArray encode(QStringView text);
    bool hasError() const { return error_; }
    void resetState() { error_ = false; }

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    bool error_ = false;
};

} // namespace common
