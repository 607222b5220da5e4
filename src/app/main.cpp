// Start-up: the command line (--version and --help answer without a display; --data-folder
// chooses the working folder for a desktop start), the font system's start begun, the
// application object, Hungarian texts, the locale, the table's read begun, the transfer library
// (when there), the main window and the data module (the settings dialog is made when first
// opened), then the message loop.
#include "app/StartOptions.h"
#include "common/Errors.h"
#include "common/OsFonts.h"
#include "common/OsLock.h"
#include "common/UserLocale.h"
#include "editor/FoU.h"
#include "store/aU.h"
#include "ui/Application.h"
#include "ui/Messages.h"
#include "upload/RexonLoader.h"

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    {
        QStringList raw;
        for (int i = 0; i < argc; ++i)
            raw << QString::fromLocal8Bit(argv[i]);
        const app::StartOptions early = app::parseStartOptions(raw);
        if (early.version || early.help) {
            const QString text = early.version ? app::versionText() + u'\n' : app::helpText();
            std::fputs(text.toUtf8().constData(), stdout);
            return 0;
        }
    }

    // The font system starts beside the application object: the window's first text needs it.
    common::FontSystemStart fonts;
    ui::Application app(argc, argv);
    ui::installHungarianTranslations(app);
    common::applyUserLocale();

    const app::StartOptions options = app::parseStartOptions(app.arguments());
    if (!options.error.isEmpty()) {
        std::fputs((options.error + QStringLiteral("\nSegítség: plufeltolto --help\n")).toUtf8().constData(),
                   stderr);
        return 2;
    }
    common::announceRunningProgram();
    // Everything the program keeps lies in its working folder; a desktop start gets its own.
    if (options.dataFolder) {
        if (const QString problem = app::enterDataFolder(app::defaultDataFolder()); !problem.isEmpty()) {
            ui::showError(problem + QStringLiteral("\n\nA program ezért nem indul el"));
            return 1;
        }
    }

    // The table is read on a thread of its own while the library is loaded and the window built.
    auto dataModule = std::make_unique<store::TaF>();
    dataModule->startReading();

    // Without the transfer library the list can still be edited: only the upload is refused,
    // with the library's place, when it is asked for.
    upload::RexonLoader rexon;
    try {
        rexon.load();
    } catch (const common::Error&) {
    }

    fonts.wait();
    auto mainWindow = std::make_unique<TFoF>();
    mainWindow->setLoader(&rexon);
    store::aF = dataModule.get();
    ui::guarded([] { store::aF->FormCreate(); });

    mainWindow->showCentred();
    const int rc = app.exec();

    mainWindow.reset(); // with the settings dialog, when it was opened
    dataModule.reset(); // closes the table if it is still open
    store::aF = nullptr;
    return rc;
}
