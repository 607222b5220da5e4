#pragma once
// The document commands (labels, pricelist) live in a module of their own, loaded only when
// such a command runs: they need Qt Gui and its font stack, which every other command would
// otherwise pay for at start-up. This header is the contract between plutool and the module.
#include <cstring>

namespace plutool {

inline constexpr char kDocumentModuleName[] = "plutool-documents";
// int plutoolDocumentsMain(int argc, char** argv): the whole command, its application made
// inside; returns the exit status.
inline constexpr char kDocumentMainSymbol[] = "plutoolDocumentsMain";
// const char* plutoolDocumentsVersion(): the version it was built as; a module of another
// build is not run.
inline constexpr char kDocumentVersionSymbol[] = "plutoolDocumentsVersion";

using DocumentMainFn = int (*)(int, char**);
using DocumentVersionFn = const char* (*)();

inline bool isDocumentCommand(const char* command)
{
    return command && (std::strcmp(command, "labels") == 0 || std::strcmp(command, "pricelist") == 0);
}

// In plutool: loads the module and runs the command through it. A module that is missing,
// will not load or belongs to another build is said in Hungarian (exit status 1).
int runDocumentModule(int argc, char** argv);

} // namespace plutool
