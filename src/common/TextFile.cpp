#include "common/TextFile.h"

#include "common/Ansi.h"
#include "common/DirSync.h"
#include "common/Errors.h"

#include <QFileInfo>

#include <utility>

namespace common {

namespace {

constexpr qsizetype kFlushAt = 64 * 1024;
constexpr char kCtrlZ = 26;

} // namespace

TextFile TextFile::openRead(const QString& name)
{
    return TextFile(OsFile::open(name, OsFile::Mode::Read), Mode::Read);
}

TextFile TextFile::openWrite(const QString& name)
{
    return TextFile(OsFile::open(name, OsFile::Mode::Write), Mode::Write);
}

TextFile TextFile::openReplace(const QString& name)
{
    const ReplaceTarget t = replaceTargetOf(name);
    if (t.inPlace)
        return openWrite(t.path);
    // As a write in place would: a read-only file is not replaced.
    if (!isWritableOrMissing(t.path))
        throw IoError(IoError::AccessDenied);
    TextFile f(OsFile(), Mode::Write);
    f.temp_ = std::make_unique<TempFile>(t.path);
    f.target_ = t.path;
    return f;
}

TextFile::TextFile(TextFile&& other) noexcept
    : file_(std::move(other.file_)), temp_(std::move(other.temp_)), target_(std::move(other.target_)),
      mode_(other.mode_), buf_(std::move(other.buf_)),
      pos_(other.pos_), loaded_(other.loaded_)
{
}

TextFile& TextFile::operator=(TextFile&& other) noexcept
{
    if (this != &other) {
        this->~TextFile();
        new (this) TextFile(std::move(other));
    }
    return *this;
}

TextFile::~TextFile()
{
    // Never closed: a replacement is dropped and the old file stays.
    temp_.reset();
    if (!file_.isOpen())
        return;
    try {
        if (mode_ == Mode::Write)
            flush();
    } catch (...) {
        // Already failing: the caller sees the error of the step that failed first.
    }
    file_ = OsFile();
}

void TextFile::fill()
{
    if (loaded_)
        return;
    loaded_ = true;
    char chunk[64 * 1024];
    for (;;) {
        const qint64 n = file_.read(chunk, sizeof chunk);
        if (n == 0)
            break;
        buf_.append(chunk, n);
    }
    // The text ends at the first Ctrl-Z.
    const qsizetype z = buf_.indexOf(kCtrlZ);
    if (z >= 0)
        buf_.truncate(z);
}

bool TextFile::atEnd()
{
    fill();
    return pos_ >= buf_.size();
}

QByteArray TextFile::readLineBytes()
{
    fill();
    if (pos_ >= buf_.size())
        return {};
    qsizetype cr = buf_.indexOf('\r', pos_);
    if (cr < 0)
        cr = buf_.size();
    QByteArray line = buf_.mid(pos_, cr - pos_);
    pos_ = cr;
    if (pos_ < buf_.size()) {
        ++pos_; // the CR
        if (pos_ < buf_.size() && buf_[pos_] == '\n')
            ++pos_;
    }
    return line;
}

QString TextFile::readLine()
{
    return fromAnsi(readLineBytes());
}

void TextFile::write(const QString& text)
{
    writeBytes(toAnsi(text));
}

void TextFile::writeBytes(QByteArrayView bytes)
{
    if (buf_.isEmpty() && bytes.size() >= kFlushAt) {
        put(bytes.data(), bytes.size());   // a block as big as the buffer: no copy
        return;
    }
    buf_.append(bytes.data(), bytes.size());
    if (buf_.size() >= kFlushAt)
        flush();
}

void TextFile::writeLn()
{
    writeBytes("\r\n");
}

void TextFile::flush()
{
    // A failed write is not tried again (not even by the destructor): its error is reported.
    const QByteArray pending = std::exchange(buf_, QByteArray());
    put(pending.constData(), pending.size());
}

void TextFile::put(const char* data, qsizetype size)
{
    if (temp_)
        temp_->write(data, size);
    else
        file_.writeAll(data, size);
}

void TextFile::close()
{
    if (temp_) {
        try {
            flush();
            temp_->finish(target_);
            temp_->renameTo(target_);
        } catch (...) {
            temp_.reset();
            throw;
        }
        temp_.reset();
        syncDirectory(QFileInfo(target_).absolutePath());
        return;
    }
    if (!file_.isOpen())
        return;
    if (mode_ == Mode::Write) {
        try {
            flush();
        } catch (...) {
            file_ = OsFile();
            throw;
        }
    }
    file_.close();
}

QByteArray readFirstLineBytes(const QString& name)
{
    TextFile f = TextFile::openRead(name);
    QByteArray line = f.readLineBytes();
    f.close();
    return line;
}

} // namespace common
