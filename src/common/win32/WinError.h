#pragma once
// The system's error codes are the ones the error texts are written in (2 file not found,
// 3 path not found, 4 too many open files, 5 access denied); only a full disk gets the
// run-time library's own code, so the user reads "Disk full" rather than a number.
#include "common/Errors.h"

#include <QDir>

#include <string>

#include <windows.h>

namespace common {

inline int ioCodeFromWindows(DWORD err)
{
    switch (err) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return IoError::DiskFull;
    default: return int(err);
    }
}

[[noreturn]] inline void throwLastError()
{
    throw IoError(ioCodeFromWindows(GetLastError()));
}

inline std::wstring wide(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

} // namespace common
