/*
 * Keeps writers in different processes from changing one directory's tables at the same time, and
 * clears away temporary files that interrupted writes left. DirLock objects share a process-wide
 * map from directory to held system lock and nesting depth: the first one for a directory takes
 * the lock, the last one gives it up. The sweeps each hold a DirLock while they list the files,
 * match names, delete, and then flush the directory if anything went.
 */
#include "store/FileLock.h"

#include "common/DirSync.h"
#include "common/DurableReplace.h"
#include "common/Errors.h"
#include "common/OsFiles.h"
#include "common/OsLock.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

namespace store {

namespace {

// depth counts the living DirLock objects of one directory, and lock is set once the first of them
// has succeeded. Erasing the map entry destroys the lock object with it.
struct Held {
    std::unique_ptr<common::OsFolderLock> lock;
    int depth = 0;
};

std::map<QString, Held>& heldLocks()
{
    // A std::map keeps references to its entries valid while other keys come and go, which the
    // DirLock constructor relies on while it waits.
    static std::map<QString, Held> locks;
    return locks;
}

// Another copy holds the lock only for the few milliseconds of a write; waiting longer than
// this means it hangs, and the user gets a message instead of a frozen window.
constexpr auto lockTimeout = std::chrono::seconds(10);

// The six characters a temporary's name ends in (mkostemp's): ASCII letters and digits.
bool isSixLettersOrDigits(QStringView s)
{
    return s.size() == 6 && std::all_of(s.begin(), s.end(), [](QChar c) {
               return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
           });
}

// One of the prefixes (in any letter case) and the six characters. Plain comparisons: a
// pattern compiled for the start-up's few names cost more than the sweeps themselves.
bool isTemporaryOf(const QString& name, const QStringList& prefixes)
{
    for (const QString& p : prefixes)
        if (name.size() == p.size() + 6 && name.startsWith(p, Qt::CaseInsensitive)
            && isSixLettersOrDigits(QStringView(name).last(6)))
            return true;
    return false;
}

} // namespace

DirLock::DirLock(const QString& directory)
{
    // One key per directory however it is spelt, so nesting is recognised.
    key_ = QFileInfo(directory).canonicalFilePath();
    // canonicalFilePath is empty for a directory that does not exist; the absolute path serves as
    // the key then.
    if (key_.isEmpty())
        key_ = QDir(directory).absolutePath();
    // Creates an entry of depth 0 when the directory is not held yet; the catch below must remove
    // it if the lock is not obtained.
    Held& h = heldLocks()[key_];
    if (h.depth > 0) {
        ++h.depth;
        return;
    }
    try {
        auto lock = std::make_unique<common::OsFolderLock>();
        // The steady clock keeps the wait correct when the system time is changed. The deadline is
        // looked at only after a failed attempt, so at least one attempt is made.
        const auto deadline = std::chrono::steady_clock::now() + lockTimeout;
        while (!lock->tryLock(key_)) {
            if (std::chrono::steady_clock::now() > deadline)
                throw common::DatabaseError(QStringLiteral("A PLU táblát egy másik program használja (írja). "
                                                           "Próbálja újra néhány másodperc múlva."));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        h.lock = std::move(lock);
        h.depth = 1;
    } catch (...) {
        // No destructor runs for an object whose constructor throws, so the entry has to be taken
        // out here.
        heldLocks().erase(key_);
        throw;
    }
}

DirLock::~DirLock()
{
    auto it = heldLocks().find(key_);
    if (it == heldLocks().end())
        return;
    // An inner DirLock only lowers the count; the outermost one erases the entry and with it the
    // lock.
    if (--it->second.depth == 0)
        heldLocks().erase(it);
}

QStringList removeStaleTemporaries(const QString& directory, const QStringList& tableBaseNames)
{
    // No age test is needed here: table writers work under this same lock, so while it is held a
    // matching temporary belongs to no write under way.
    DirLock lock(directory);
    QStringList prefixes;
    for (const QString& base : tableBaseNames)
        prefixes << u'.' + base + QStringLiteral(".db.tmp") << u'.' + base + QStringLiteral(".px.tmp");
    QStringList removed;
    const QDir dir(directory);
    // The names start with a dot, so hidden files have to be listed as well.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        if (!isTemporaryOf(name, prefixes))
            continue;
        const QFileInfo info(dir.filePath(name));
        if (info.isSymLink() || !info.isFile())
            continue;
        try {
            common::removeFile(info.filePath());
            removed << name;
        } catch (const common::IoError&) {
            // Left and skipped.
        }
    }
    // One flush after all the deletions makes them durable together.
    if (!removed.isEmpty())
        common::syncDirectory(QDir(directory).absolutePath());
    return removed;
}

QStringList removeStaleFileTemporaries(const QString& directory, const QStringList& fileNames,
                                       std::chrono::seconds minAge)
{
    DirLock lock(directory);
    QStringList prefixes;
    for (const QString& name : fileNames)
        prefixes << u'.' + name + QStringLiteral(".tmp") << name + u'.';
    // A file modified later than this moment is left alone. With a minAge of 60 seconds, one
    // changed 59 seconds ago stays and one changed 61 seconds ago goes.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-minAge.count());
    QStringList removed;
    const QDir dir(directory);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        if (!isTemporaryOf(name, prefixes))
            continue;
        const QFileInfo info(dir.filePath(name));
        if (info.isSymLink() || !info.isFile() || info.lastModified().toUTC() > before)
            continue;
        try {
            common::removeFile(info.filePath());
            removed << name;
        } catch (const common::IoError&) {
            // Left and skipped.
        }
    }
    if (!removed.isEmpty())
        common::syncDirectory(QDir(directory).absolutePath());
    return removed;
}

QStringList removeStaleReplaceTemporaries(const QString& directory, const QStringList& subfolders,
                                          std::chrono::seconds minAge)
{
    DirLock lock(directory);
    // TempFile's names: "." + the target's name + ".tmp" + six letters or digits.
    const auto ours = [](const QString& name) {
        // The minimum keeps chopped within the name when it has fewer than six characters.
        const QStringView rest = QStringView(name).chopped(std::min<qsizetype>(name.size(), 6));
        // The dot, ".tmp" and the six characters make 11, so a longer name has at least one
        // character for the target: ".x.tmpAbC123" has 12 and matches.
        return name.size() > 11 && name.startsWith(u'.') && isSixLettersOrDigits(QStringView(name).last(6))
            && rest.endsWith(QLatin1String(".tmp"));
    };
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-minAge.count());
    QStringList removed;
    // The empty name stands for the directory itself, so one loop serves it and its subfolders.
    for (const QString& sub : QStringList{QString()} + subfolders) {
        const QDir dir(sub.isEmpty() ? directory : QDir(directory).filePath(sub));
        if (!dir.exists())
            continue;
        bool any = false;
        for (const QString& name :
             dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
            const QFileInfo info(dir.filePath(name));
            if (!ours(name) || info.isSymLink() || !info.isFile()
                || info.lastModified().toUTC() > before)
                continue;
            try {
                common::removeFile(info.filePath());
                removed << (sub.isEmpty() ? name : sub + u'/' + name);
                any = true;
            } catch (const common::IoError&) {
                // Left and skipped.
            }
        }
        // Each folder has entries of its own, so each one that lost a file is flushed separately.
        if (any)
            common::syncDirectory(dir.absolutePath());
    }
    return removed;
}

void renameDurable(const QString& from, const QString& to)
{
    common::renameDurably(from, to);
}

} // namespace store
