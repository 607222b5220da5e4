#pragma once
// The window program's command line and its working folder.
//
//   plufeltolto                 works in the current folder (a start from a terminal)
//   plufeltolto --data-folder   works in the user's data folder, created when missing (the
//                               desktop entry's and the Start-menu shortcut's start)
//   plufeltolto --version | --help
#include <QString>
#include <QStringList>

namespace app {

struct StartOptions {
    bool version = false;
    bool help = false;
    bool dataFolder = false;
    QString error; // Hungarian; set for an unknown option or a stray argument
};

// arguments[0] is the program. Options of Qt's own (-platform ...) must be removed before, as
// QApplication does; when they are still there, only `version` and `help` are reliable.
StartOptions parseStartOptions(const QStringList& arguments);

QString versionText(); // "plufeltolto 1.2.3"
QString helpText();

// The user's data folder: "PLU feltöltő" in the home folder (Linux) or in Documents (Windows).
QString defaultDataFolder();
// Creates the folder when missing and makes it the working folder. Returns an empty string on
// success, else the Hungarian reason.
QString enterDataFolder(const QString& path);

} // namespace app
