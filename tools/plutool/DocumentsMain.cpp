// The document module's entry: a GUI application (fonts need one, a window never), then the
// command, as plutool's main does for the others.
#include "DocumentCommands.h"
#include "DocumentModule.h"
#include "Failures.h"

#include "common/BuildInfo.h"
#include "common/OsConsole.h"
#include "common/UserLocale.h"

#include <QGuiApplication>

#include <type_traits>

#if defined(_WIN32)
#define PLUTOOL_DOCUMENTS_EXPORT extern "C" __declspec(dllexport)
#else
#define PLUTOOL_DOCUMENTS_EXPORT extern "C" __attribute__((visibility("default")))
#endif

PLUTOOL_DOCUMENTS_EXPORT const char* plutoolDocumentsVersion()
{
    return common::kVersion;
}

PLUTOOL_DOCUMENTS_EXPORT int plutoolDocumentsMain(int argc, char** argv)
{
    static_assert(std::is_same_v<decltype(&plutoolDocumentsMain), plutool::DocumentMainFn>);
    static_assert(std::is_same_v<decltype(&plutoolDocumentsVersion), plutool::DocumentVersionFn>);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    common::useUtf8Console();
    common::applyUserLocale(); // the same texts as the window
    const QStringList args = QCoreApplication::arguments();
    return plutool::runReportingFailures(
        [&args] { return plutool::runDocumentCommand(args.value(1), args.mid(2)); });
}
