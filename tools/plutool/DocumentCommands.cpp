/*
 * Carries the labels and pricelist commands from their command-line words to a finished PDF. Each
 * command first takes its known options out of args, so that what is left must be the file name,
 * and settles every argument before any table is opened. The rows then become documents::Item
 * values, from the table or, for labels, also from the upload preview or the record of the last
 * upload, and go to the PDF writer. While a table is read, store::aF points at a local TaF, and it
 * is reset to null afterwards. Status 2 means a wrong command line, 1 a failure in the work
 * itself.
 */
#include "DocumentCommands.h"

#include "documents/Documents.h"
#include "store/Table.h"
#include "store/aU.h"
#include "upload/LastChanges.h"
#include "upload/UploadPreview.h"

#include "common/Errors.h"
#include "common/OsConsole.h"
#include "common/PluRules.h"

#include <QDate>
#include <QFileInfo>

#include <cstdio>
#include <exception>

namespace plutool {

namespace {

void out(const QString& text)
{
    common::writeOut(text.toUtf8().toStdString());
}

// Hands the status back, so that a caller can report and leave in one statement. Status 2 also
// adds the pointer to --help.
int fail(const QString& text, int status = 1)
{
    common::writeErr((text + u'\n').toUtf8().toStdString());
    if (status == 2)
        common::writeErr("Segítség: plutool --help\n");
    return status;
}

// The value after an option, removed with it from args; `missing` when the option is absent.
std::optional<QString> takeValue(QStringList& args, const char* option, bool* bad)
{
    // Just the first occurrence is taken. With "--start 2 --start 3" the second pair stays in
    // args, and fileArgumentProblem then refuses it as an unknown option.
    const qsizetype i = args.indexOf(QString::fromLatin1(option));
    if (i < 0)
        return std::nullopt;
    // The option is the last word, so there is no value to take. The flag is set here and never
    // cleared, which lets one flag serve a whole row of calls.
    if (i + 1 >= args.size()) {
        *bad = true;
        return std::nullopt;
    }
    const QString v = args[i + 1];
    args.remove(i, 2);
    return v;
}

// What is left after the known options must be exactly one file name.
QString fileArgumentProblem(const QStringList& args, const char* command)
{
    // Options are looked at before the count, so a mistyped one is named in the message instead of
    // being blamed on the number of files.
    for (const QString& a : args)
        if (a.startsWith(u'-'))
            return QStringLiteral("Ismeretlen kapcsoló: %1").arg(a);
    if (args.size() != 1)
        return QStringLiteral("A %1 parancs egy PDF fájlnevet vár.").arg(QLatin1String(command));
    // An empty text means that args holds exactly one file name, so args[0] may be used.
    return {};
}

// Any std::exception becomes a message and false, so that a caller whose table did not open still
// reaches the line that resets store::aF.
bool openTable(store::TaF& taf)
{
    try {
        taf.FormCreate(store::TaF::Missing::Create);
        taf.PluT.open();
        return true;
    } catch (const std::exception& e) {
        fail(QStringLiteral("A PLU tábla nem nyitható meg: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

std::optional<uint32_t> pluNumber(const QString& s)
{
    // toUInt also refuses an empty text and a minus sign, so a missing end of a range comes out as
    // no number.
    bool ok = false;
    const uint v = s.toUInt(&ok);
    if (!ok || v < uint(plu::kMinNumber) || v > uint(plu::kMaxNumber))
        return std::nullopt;
    return v;
}

int labels(QStringList args)
{
    // Listing the sheets stands alone: it needs neither a file name nor a table, and any other
    // word beside it is an error. Each line is a name, a tab and a description.
    if (args.removeAll(QStringLiteral("--templates")) > 0) {
        if (!args.isEmpty())
            return fail(QStringLiteral("A labels --templates nem vár más paramétert."), 2);
        QString text;
        for (const documents::LabelTemplate& t : documents::labelTemplates())
            text += QStringLiteral("%1\t%2\n").arg(t.name, t.description);
        out(text);
        return 0;
    }
    bool bad = false;
    const auto templateName = takeValue(args, "--template", &bad);
    const auto start = takeValue(args, "--start", &bad);
    const auto plu = takeValue(args, "--plu", &bad);
    const auto department = takeValue(args, "--department", &bad);
    const bool pending = args.removeAll(QStringLiteral("--pending")) > 0;
    const bool lastUpload = args.removeAll(QStringLiteral("--last-upload")) > 0;
    if (bad)
        return fail(QStringLiteral("Egy kapcsoló után hiányzik az érték."), 2);
    if (pending && lastUpload)
        return fail(QStringLiteral("A --pending és a --last-upload közül csak az egyik adható meg."), 2);
    // Must come after all the options have been removed, or their names and values would be taken
    // for file names.
    if (const QString problem = fileArgumentProblem(args, "labels"); !problem.isEmpty())
        return fail(problem, 2);
    const QString file = args[0];

    // The sheet is settled before --start is checked, because its number of places is the upper
    // limit of the position.
    const documents::LabelTemplate* sheet = &documents::defaultLabelTemplate();
    if (templateName) {
        sheet = documents::findLabelTemplate(*templateName);
        if (!sheet)
            return fail(QStringLiteral("Ismeretlen címkeív: %1 (a lehetőségek: plutool labels --templates)")
                            .arg(*templateName),
                        2);
    }
    int position = 1;
    if (start) {
        bool ok = false;
        position = start->toInt(&ok);
        if (!ok || position < 1 || position > sheet->perPage())
            return fail(
                QStringLiteral("A kezdő hely 1 és %1 között lehet ezen az íven.").arg(sheet->perPage()), 2);
    }
    documents::ItemFilter filter;
    if (plu) {
        // "120" gives one piece, and both ends become 120; "100-199" gives two. "100-" has an
        // empty second end and "1-2-3" has three pieces, so both are refused, as is a reversed
        // range such as "199-100".
        const QStringList ends = plu->split(u'-');
        const auto from = pluNumber(ends.value(0));
        const auto to = ends.size() == 1 ? from : ends.size() == 2 ? pluNumber(ends[1]) : std::nullopt;
        if (!from || !to || *from > *to)
            return fail(
                QStringLiteral(
                    "A --plu értéke egy PLU szám vagy egy tartomány (például 100-199), %1 és %2 között.")
                    .arg(plu::kMinNumber)
                    .arg(plu::kMaxNumber),
                2);
        filter.pluFrom = from;
        filter.pluTo = to;
    }
    if (department) {
        bool ok = false;
        const int d = department->toInt(&ok);
        if (!ok || d < 1 || d > 12)
            return fail(QStringLiteral("A gyüjtő 1 és 12 közötti szám."), 2);
        filter.department = d;
    }

    std::vector<documents::Item> items;
    // The record of the last upload is enough by itself, so this way opens no table.
    if (lastUpload) {
        const auto last = upload::readLastChanges();
        // Status 1, not 2: the command line is right, there is just no record to print from.
        if (!last)
            return fail(QStringLiteral("Nincs adat az utolsó sikeres feltöltés változásairól (%1).")
                            .arg(QString::fromLatin1(upload::kLastChangesName)));
        items = documents::itemsFromArticles(*last);
    } else {
        store::TaF taf;
        // The global points at a local object here, so it must not outlive this block.
        store::aF = &taf;
        const bool opened = openTable(taf);
        if (opened) {
            // The preview compares the table with what the last upload left, and sentRecords picks
            // the records out of it; nothing is sent to the register.
            if (pending)
                items = documents::itemsFromArticles(
                    upload::sentRecords(upload::previewUpload(upload::tableArticles(taf.PluT))));
            else
                items = documents::itemsFromTable(taf.PluT);
        }
        // Reset ahead of the early return, so that a table that failed to open leaves no pointer
        // behind either.
        store::aF = nullptr;
        if (!opened)
            return 1;
    }
    // The filter works on all three sources alike, so --plu and --department can be combined with
    // --pending or --last-upload. If it leaves nothing, no PDF is written.
    items = documents::filterItems(std::move(items), filter);
    if (items.empty())
        return fail(QString::fromUtf8(documents::kNothingToPrintText));
    // The first label goes to the given position, and nextPosition in the outcome is the value to
    // give as --start when the same sheet is used again.
    const documents::LabelsOutcome o = documents::writeLabelsPdf(file, items, *sheet, position);
    out(QStringLiteral("%1: %2 címke, %3 oldal (%4); a következő szabad hely: %5.\n")
            .arg(file)
            .arg(o.labels)
            .arg(o.pages)
            .arg(sheet->name)
            .arg(o.nextPosition));
    // A warning only: the status fail returns is dropped, and the command still ends with 0.
    if (o.withoutBarcode > 0)
        fail(QStringLiteral("Figyelem: %1 termék vonalkódja nem érvényes EAN-13, a címkéjén nincs vonalkód.")
                 .arg(o.withoutBarcode));
    return 0;
}

int priceList(QStringList args)
{
    const bool byName = args.removeAll(QStringLiteral("--by-name")) > 0;
    if (const QString problem = fileArgumentProblem(args, "pricelist"); !problem.isEmpty())
        return fail(problem, 2);
    store::TaF taf;
    store::aF = &taf;
    std::vector<documents::Item> items;
    const bool opened = openTable(taf);
    if (opened) {
        // The index is switched after opening and before the rows are read, since the items are
        // taken in the table's current order.
        if (byName)
            taf.PluT.setIndexName(QStringLiteral("nevidx"));
        items = documents::itemsFromTable(taf.PluT);
    }
    store::aF = nullptr;
    if (!opened)
        return 1;
    if (items.empty())
        return fail(QString::fromUtf8(documents::kNothingToPrintText));
    const int pages = documents::writePriceListPdf(args[0], items, QDate::currentDate());
    out(QStringLiteral("%1: %2 termék, %3 oldal.\n").arg(args[0]).arg(items.size()).arg(pages));
    return 0;
}

} // namespace

int runDocumentCommand(const QString& command, QStringList args)
{
    // Any name but "labels" runs the price list; plutool's main sends just these two names to the
    // module.
    return command == QStringLiteral("labels") ? labels(std::move(args)) : priceList(std::move(args));
}

} // namespace plutool
