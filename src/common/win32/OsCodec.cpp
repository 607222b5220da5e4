/*
 * Converts between bytes in a legacy code page and QString through the Win32 conversion calls.
 * Decoder and encoder each turn a charset name into a code page number once, at construction, and
 * ask Windows for the output length before converting. Input that does not fit raises error_,
 * which no call here lowers again.
 */
#include "common/OsCodec.h"

#include <cstring>

#include <windows.h>

namespace common {

namespace {

UINT codePageOf(const char* name)
{
    if (std::strcmp(name, "IBM437") == 0)
        return 437;
    if (std::strcmp(name, "IBM850") == 0)
        return 850;
    if (std::strcmp(name, "IBM852") == 0)
        return 852;
    if (std::strcmp(name, "windows-1252") == 0)
        return 1252;
    if (std::strcmp(name, "GBK") == 0)
        return 936;
    // Any name not listed above, a misspelt one included, ends up as Windows-1250.
    return 1250;
}

// One character (or a double-byte pair) that the code page does not define reads as U+FFFD.
QString decodeLenient(UINT cp, QByteArrayView bytes)
{
    QString out;
    for (qsizetype i = 0; i < bytes.size();) {
        bool done = false;
        // One byte is tried before two, because a lead byte alone is refused: in GBK, C4 E3 fails
        // at length 1 and gives U+4F60 at length 2. If both fail, only one byte is skipped, so the
        // next one can still start a character.
        for (int len = 1; len <= 2 && i + len <= bytes.size() && !done; ++len) {
            wchar_t w[4];
            const int n = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes.data() + i, len, w, 4);
            if (n == 1) {
                out += QChar(char16_t(w[0]));
                i += len;
                done = true;
            }
        }
        if (!done) {
            out += QChar::ReplacementCharacter;
            ++i;
        }
    }
    return out;
}

} // namespace

struct CodePageDecoder::Impl {
    UINT cp;
};

CodePageDecoder::CodePageDecoder(const char* name, QStringConverter::Flags) : d_(new Impl{codePageOf(name)})
{}

CodePageDecoder::~CodePageDecoder() = default;

QString CodePageDecoder::decode(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return {};
    const int n =
        MultiByteToWideChar(d_->cp, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()), nullptr, 0);
    if (n <= 0) {
        // The strict pass refuses the whole text for one bad byte, so the caller gets both the
        // error and a readable result.
        error_ = true;
        return decodeLenient(d_->cp, bytes);
    }
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(d_->cp, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()), w.data(), n);
    return QString::fromStdWString(w);
}

struct CodePageEncoder::Impl {
    UINT cp;
};

CodePageEncoder::CodePageEncoder(const char* name, QStringConverter::Flags) : d_(new Impl{codePageOf(name)})
{}

CodePageEncoder::~CodePageEncoder() = default;

QByteArray CodePageEncoder::encode(QStringView text)
{
    if (text.isEmpty())
        return {};
    const auto* w = reinterpret_cast<const wchar_t*>(text.utf16());
    BOOL usedDefault = FALSE;
    // No best fit: a character the code page lacks is an error, never a look-alike.
    const int n = WideCharToMultiByte(d_->cp, WC_NO_BEST_FIT_CHARS, w, int(text.size()), nullptr, 0, nullptr,
                                      &usedDefault);
    if (n <= 0) {
        error_ = true;
        return {};
    }
    QByteArray out(n, Qt::Uninitialized);
    usedDefault = FALSE;
    WideCharToMultiByte(d_->cp, WC_NO_BEST_FIT_CHARS, w, int(text.size()), out.data(), n, nullptr,
                        &usedDefault);
    // Characters the code page lacks come out as its default character, so the bytes are returned
    // even when the error is set.
    error_ = error_ || usedDefault;
    return out;
}

} // namespace common
