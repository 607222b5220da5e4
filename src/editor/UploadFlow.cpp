#include "editor/UploadFlow.h"

#include "common/Errors.h"
#include "editor/HelpGuide.h"
#include "editor/HelpWindow.h"
#include "editor/UploadPreviewDialog.h"
#include "editor/UploadProgress.h"
#include "store/Backups.h"
#include "store/FileLock.h"
#include "store/Table.h"
#include "ui/Activation.h"
#include "ui/CommandButton.h"
#include "ui/Messages.h"
#include "upload/ArticleFile.h"
#include "upload/LastChanges.h"
#include "upload/RexonLoader.h"
#include "upload/UploadLog.h"
#include "upload/UploadPreview.h"
#include "upload/UploadRun.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QWidget>

#include <memory>
#include <optional>

namespace editor {

namespace {

// Shows the preview (or, when nothing changed, asks); true to go on with the upload.
bool confirmUpload(const upload::UploadPreview& preview, QWidget* parent, const DocumentFiles& files)
{
    if (preview.nothingChanged() && preview.basis == upload::Basis::LastUpload) {
        // No list to show; the register may still have been changed at its own keyboard.
        const QString meanwhile =
            preview.changedMeanwhile ? QString::fromUtf8(upload::kChangedMeanwhileText) + u'\n' : QString();
        QMessageBox same(QMessageBox::Question, ui::applicationTitle(),
                         meanwhile + QString::fromUtf8(upload::kNothingChangedText)
                             + QStringLiteral("\nFeltölti mégis?"),
                         QMessageBox::NoButton, parent);
        same.setObjectName(QStringLiteral("nincsValtozas"));
        same.setTextFormat(Qt::PlainText);
        QPushButton* yes = ui::addCommandButton(same, QStringLiteral("&Feltöltés"), QMessageBox::AcceptRole);
        QPushButton* no = ui::addCommandButton(same, QStringLiteral("&Mégsem"), QMessageBox::RejectRole);
        same.setDefaultButton(no);
        same.setEscapeButton(no);
        ui::execModal(same);
        return same.clickedButton() == yes;
    }
    UploadPreviewDialog dialog(preview, parent);
    // Labels for exactly what this upload sends, before it is sent.
    const protocol::Memory sent = upload::sentRecords(preview);
    if (!sent.empty()) {
        dialog.offerLabels([&dialog, &files, sent] {
            LabelsDialog labels(documents::itemsFromArticles(sent), files, &dialog);
            ui::execModal(labels);
        });
    }
    return ui::execModal(dialog) == QDialog::Accepted;
}

} // namespace

QString uploadTable(QWidget* window, store::Table& table, upload::RexonLoader& loader,
                    const DocumentFiles& files, const std::function<void(const QString& part)>& showHelp)
{
    loader.load(); // a missing library is named before anything is written
    // What the register will receive against what it holds, counted before ARTICLE.TXT is
    // replaced (the last one stands in when no copy of the last upload is kept). A record the
    // library cannot carry is left to its run, which reports it in its own words.
    // The register gets the table as it is on disk: another program (plutool, a second window)
    // may have changed it since this window read it. Caught up before the preview, and again,
    // under the folder's lock, before the article file is written; a change in between shows
    // the preview again.
    bool changedMeanwhile = table.catchUpWithDisk();
    std::optional<upload::UploadPreview> preview;
    for (;;) {
        preview = upload::previewTableUpload(table);
        if (preview) {
            preview->changedMeanwhile = changedMeanwhile;
            if (!confirmUpload(*preview, window, files))
                return {};
        }
        store::DirLock lock(QFileInfo(table.filePath()).absolutePath());
        if (table.catchUpWithDisk()) {
            changedMeanwhile = true;
            continue;
        }
        try {
            store::backupTable(table.filePath(), store::BackupReason::Upload);
        } catch (const common::Error& e) {
            throw common::Error(
                QStringLiteral("A PLU tábla biztonsági mentése nem sikerült (%1), ezért a feltöltés elmaradt")
                    .arg(e.text()));
        }
        upload::writeArticleFile(table);
        break;
    }

    // The run sets the previous RAPORT.TXT aside, builds the two file-name arrays and calls the
    // library on a worker thread; this thread keeps painting and shows the progress.
    auto run = std::make_unique<upload::UploadRun>(loader);
    upload::Outcome outcome;
    bool over = false;
    run->start(QString::fromLatin1(upload::kArticleFileName), QStringLiteral("OUT.TXT"));

    UploadProgress progress(run->hasProgress(), run->canCancel(), window);
    QObject::connect(run.get(), &upload::UploadRun::progress, &progress, &UploadProgress::setProgress);
    QObject::connect(run.get(), &upload::UploadRun::waiting, &progress, &UploadProgress::setWaiting);
    QObject::connect(&progress, &UploadProgress::cancelRequested, run.get(), &upload::UploadRun::cancel);
    QObject::connect(run.get(), &upload::UploadRun::finished, &progress, [&](const QString& text, bool ok) {
        outcome = {text, ok};
        over = true;
        progress.finish();
    });
    // The progress window is modal: the help opens as its own child, which stays usable.
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), &progress);
    QObject::connect(f1, &QShortcut::activated, &progress, [&progress] {
        auto* help = new HelpWindow(&progress);
        help->setAttribute(Qt::WA_DeleteOnClose);
        help->showPart(helpIdUploading());
        help->show();
    });
    // The keyboard goes to the progress window (F1, Escape) once it is up.
    QMetaObject::invokeMethod(
        &progress, [&progress] { progress.activateWindow(); }, Qt::QueuedConnection);
    window->repaint();
    ui::execModal(progress);
    if (!over) {
        // The event loop was told to quit during the call: wait for the library to return,
        // then read its report all the same.
        progress.hide();
        run.reset();
        outcome = upload::uzenet();
    }
    // The history never stands in the way of the upload's own message.
    if (outcome.success && preview)
        upload::keepLastChanges(*preview);
    upload::appendUploadLog(upload::logEntryFor(preview.value_or(upload::UploadPreview{}), outcome));
    if (outcome.success) {
        ui::infoWindow(outcome.text, window);
        return {};
    }
    const QString part = HelpGuide::builtIn().idForOutcome(outcome.text);
    if (ui::infoWindowOfferingHelp(outcome.text, window) && showHelp)
        showHelp(part.isEmpty() ? helpIdFailures() : part);
    return part.isEmpty() ? helpIdFailures() : part;
}

} // namespace editor
