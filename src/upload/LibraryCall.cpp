#include "upload/LibraryCall.h"

#include "upload/CallWay.h"

#include <QDir>
#include <QProcess>

namespace upload {

LibraryCall::LibraryCall(const RexonLoader& loader, const QString& articleFile, const QString& outFile)
    : fn_(loader.wcArtic()),
      helper_(loader.helperProgram()),
      library_(loader.fileName()),
      out_(String2BCString(outFile)),
      article_(String2BCString(articleFile))
{}

QString LibraryCall::operator()() const
{
    if (helper_.isEmpty()) {
        try {
            fn_(article_.bytes, out_.bytes);
        } catch (...) {
            // The report (or its absence) tells the outcome.
        }
        return {};
    }
    try {
        // The helper works in this program's working directory, where the library finds
        // KONFIG.TXT and ARTICLE.TXT and leaves RAPORT.TXT.
        QProcess p;
        p.setProgram(helper_);
        // The names' bytes as the arrays hold them, each as the character of the same code: the
        // helper puts exactly these bytes into its own arrays.
        p.setArguments({QDir::toNativeSeparators(library_), QString::fromLatin1(article_.bytes),
                        QString::fromLatin1(out_.bytes)});
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setWorkingDirectory(QDir::currentPath());
        HelperEnd end;
        p.start();
        end.started = p.waitForStarted(-1);
        if (!end.started) {
            end.startError = p.errorString();
            return helperFailure(end, library_, helper_);
        }
        // The transfer takes as long as it takes: the library returns when it is over.
        p.waitForFinished(-1);
        end.crashed = p.exitStatus() == QProcess::CrashExit;
        end.exitCode = uint32_t(p.exitCode());
        end.errorOutput = QString::fromUtf8(p.readAllStandardError());
        return helperFailure(end, library_, helper_);
    } catch (...) {
        HelperEnd end;
        end.startError = QStringLiteral("belső hiba");
        return helperFailure(end, library_, helper_);
    }
}

} // namespace upload
