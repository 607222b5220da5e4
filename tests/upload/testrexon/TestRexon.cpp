// A transfer library of our own for the helper's tests, built for x86_64 (run under wine64)
// and for i686 (checked as a file only), exporting the undecorated __WCArtic.
// It counts the records ("$" lines) of the article file named by its first argument and
// leaves RAPORT.TXT:
//   line 1: "TestRexon <first name>|<second name>|<records>|<arrays apart>"
//   line 2: "#0 <records> PLU", or what TEST_REXON asks for:
//     TEST_REXON=fail   "#7 Nincs kapcsolat"
//     TEST_REXON=crash  a successful report, then a write through a null pointer
//     TEST_REXON=exit   no report: the process ends with code 3, as abort() would
// "arrays apart" is 1 when the two arguments lie at least 256 bytes apart, as two whole
// file-name arrays do.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" __declspec(dllexport) int __cdecl __WCArtic(char* articleFile, char* outFile)
{
    const char* mode = std::getenv("TEST_REXON");
    const std::string_view m = mode ? mode : "";
    if (m == "exit")
        ExitProcess(3);
    int records = 0;
    if (FILE* in = std::fopen(articleFile, "rb")) {
        char line[512];
        while (std::fgets(line, sizeof line, in))
            records += line[0] == '$';
        std::fclose(in);
    }
    const long long apart = articleFile > outFile ? articleFile - outFile : outFile - articleFile;
    FILE* out = std::fopen("RAPORT.TXT", "wb");
    if (!out)
        return 1;
    std::fprintf(out, "TestRexon %s|%s|%d|%d\r\n", articleFile, outFile, records, apart >= 256 ? 1 : 0);
    if (m == "fail")
        std::fprintf(out, "#7 Nincs kapcsolat\r\n");
    else
        std::fprintf(out, "#0 %d PLU\r\n", records);
    std::fclose(out);
    if (m == "crash")
        *static_cast<volatile int*>(nullptr) = 1;
    return 0;
}
