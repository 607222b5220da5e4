// rexon-helper: calls __WCArtic of a transfer library in a process of its own, for a library
// the program cannot load itself (the register maker's 32-bit Rexon.dll beside the 64-bit
// program). Plain Win32, linked statically: it needs no DLL besides the system's.
//
//   rexon-helper LIBRARY.dll ARTICLE-FILE OUT-FILE
//
// The two file names are the 8-bit names the library gets, each byte as the character of the
// same code.
// Runs in the program's working directory, where the library reads KONFIG.TXT and the article
// file and leaves RAPORT.TXT. The exit code carries the outcome (upload/HelperExit.h).
#include "upload/HelperExit.h"

#include <windows.h>

#include <cwchar>

namespace {

// The library's own calling convention: C, the caller removes the arguments.
using WCArticFn = int(__cdecl*)(char*, char*);

void say(const wchar_t* text)
{
    // UTF-8 on stderr: the program decodes it so, whatever the system's code page.
    char bytes[1024];
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr);
    DWORD written = 0;
    if (n > 1)
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), bytes, DWORD(n - 1), &written, nullptr);
}

void sayError(DWORD code)
{
    wchar_t text[512] = {};
    if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                       512, nullptr)
        == 0)
        _snwprintf(text, 511, L"error %lu", code);
    say(text);
}

// A file-name array: the name's 8-bit characters from the first byte on, then one zero byte;
// the bytes after it carry no meaning. The program passes each byte as the character of the
// same code (U+0000 to U+00FF), so the bytes arrive exactly as it built them, whatever the
// system's code page. False for a name over 255 characters or with any other character.
bool toFileNameArray(const wchar_t* name, char (&array)[256])
{
    ZeroMemory(array, sizeof array);
    for (int i = 0; name[i] != 0; ++i) {
        if (i == 255 || name[i] > 0xFF)
            return false;
        array[i] = char(static_cast<unsigned char>(name[i]));
    }
    return true;
}

// A crash inside the library ends the process with the exception's code, at once: no error
// box for a shop to click away, no debugger, and the program reads the code as a failure.
LONG WINAPI endOnCrash(EXCEPTION_POINTERS*)
{
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(endOnCrash);
    if (argc != 4) {
        say(L"usage: rexon-helper LIBRARY.dll ARTICLE-FILE OUT-FILE");
        return upload::kHelperUsage;
    }
    char outFile[256];
    char articleFile[256];
    if (!toFileNameArray(argv[3], outFile) || !toFileNameArray(argv[2], articleFile)) {
        say(L"file name over 255 characters or not 8-bit");
        return upload::kHelperUsage;
    }
    // The library's own DLLs are looked for beside it first.
    const HMODULE library = LoadLibraryExW(argv[1], nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) {
        sayError(GetLastError());
        return upload::kHelperNoLibrary;
    }
    const auto fn =
        reinterpret_cast<WCArticFn>(reinterpret_cast<void*>(GetProcAddress(library, "__WCArtic")));
    if (!fn)
        return upload::kHelperNoExport;
    fn(articleFile, outFile); // its result is not used: the report tells the outcome
    return upload::kHelperReturned;
}
