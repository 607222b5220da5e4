/*
 * Gives the outcomes of an upload their Hungarian text, their report code and a statement of what
 * the register holds afterwards. situationText is the one table of fixed situations; failureText
 * fills a text's placeholders through fill(), and failure() joins text and code into an exception.
 * Refusals by the register take another way: refusal() builds its sentence around the fragment
 * from reasonText and does not use the table. Placeholders are numbered by position, so a changed
 * text and the argument lists of its callers must stay in step.
 */
#include "rexon/FailureTexts.h"

namespace rexon {

using protocol::Reason;
using protocol::Rejection;

// Returns the text with its placeholders still in it. The third value and the wording go together:
// each OldList text here says that the register's PLUs have not changed, so a change to one needs
// a change to the other.
SituationText situationText(Situation s)
{
    switch (s) {
    // The configuration and article file situations concern the input files, so they use
    // NotApplicable and their texts say nothing of the register's list.
    case Situation::ConfigUnreadable:
        return {Code::Config,
                QStringLiteral("A KONFIG.TXT nem olvasható: %1. Állítsa be a portot és a "
                               "sebességet!"),
                Holds::NotApplicable};
    case Situation::ArticleUnreadable:
        return {Code::Article, QStringLiteral("Az ARTICLE.TXT nem olvasható: %1."), Holds::NotApplicable};
    // Filled by bad() in ArticleList.cpp: line number, PLU, reason. The reason is a fragment that
    // continues the sentence after the colon, so it comes without a capital or a full stop.
    case Situation::ArticleBadLine:
        return {Code::Article,
                QStringLiteral("Hibás sor az ARTICLE.TXT fájlban (%1. sor, PLU %2): %3. Javítsa "
                               "a terméket, majd töltse fel újra!"),
                Holds::NotApplicable};
    // %1 is the PLU, %2 the line where it came first, %3 the line that repeats it.
    case Situation::ArticleDuplicate:
        return {Code::Article,
                QStringLiteral("A(z) %1 PLU kétszer szerepel az ARTICLE.TXT fájlban (%2. és %3. "
                               "sor)."),
                Holds::NotApplicable};
    // The placeholders do not stand in numeric order: %1 is the register's label, %2 the size of
    // the list, %3 what the register can store. The report code is the one refusal() uses.
    case Situation::TooManyRecords:
        return {Code::Rejected,
                QStringLiteral("A lista %2 PLU-t tartalmaz, de a pénztárgép (%1) legfeljebb %3 "
                               "PLU-t tud tárolni; a pénztárgép PLU-i nem változtak. Töröljön "
                               "PLU-kat, majd töltse fel újra!"),
                Holds::OldList};
    case Situation::WriteError:
        return {Code::Port,
                QStringLiteral("Írási hiba a soros vonalon (%1); a pénztárgép PLU-i nem "
                               "változtak. Ellenőrizze a kábelt és a port beállítását!"),
                Holds::OldList};
    case Situation::ReadError:
        return {Code::Port,
                QStringLiteral("Olvasási hiba a soros vonalon (%1); a pénztárgép PLU-i nem "
                               "változtak. Ellenőrizze a kábelt és a port beállítását!"),
                Holds::OldList};
    // Silence has a code of its own. The next three situations are about a register that does send
    // something, so they count as Transfer, and their advice differs from this one's.
    case Situation::NoAnswer:
        return {Code::NoAnswer,
                QStringLiteral("Nincs válasz a pénztárgéptől (%1); a pénztárgép PLU-i nem "
                               "változtak. Ellenőrizze, hogy a pénztárgép be van-e kapcsolva, a "
                               "kábel csatlakozik-e, és a beállított port és sebesség egyezik-e "
                               "a pénztárgépével, majd próbálja újra!"),
                Holds::OldList};
    case Situation::NotAnswering:
        return {Code::Transfer,
                QStringLiteral("A pénztárgép nem a kérdésekre válaszol (%1): a válaszai nem "
                               "ehhez a feltöltéshez tartoznak; a pénztárgép PLU-i nem "
                               "változtak. Kapcsolja ki és be a pénztárgépet, majd próbálja "
                               "újra!"),
                Holds::OldList};
    // Takes the same two arguments as AnswersAmiss, the label and the time allowed in seconds, but
    // the cause differs: here answers arrive damaged, so the advice is about cable and speed;
    // there they arrive but answer something else, so the advice is to restart the register.
    case Situation::NoisyLine:
        return {Code::Transfer,
                QStringLiteral("A soros vonal zajos (%1): a pénztárgép válaszol, de a válaszai "
                               "hibásan érkeznek, így a feltöltés a kiszabott %2 másodperc alatt "
                               "sem sikerült; a pénztárgép PLU-i nem változtak. Ellenőrizze a "
                               "kábelt, és hogy a beállított sebesség egyezik-e a "
                               "pénztárgépével; ha igen, válasszon kisebb sebességet!"),
                Holds::OldList};
    case Situation::AnswersAmiss:
        return {Code::Transfer,
                QStringLiteral("A pénztárgép válaszol, de nem arra, amit a feltöltő kérdez (%1), "
                               "így a feltöltés a kiszabott %2 másodperc alatt sem sikerült; a "
                               "pénztárgép PLU-i nem változtak. Kapcsolja ki és be a "
                               "pénztárgépet, majd próbálja újra!"),
                Holds::OldList};
    // Raised by DataWindow when a data frame sent 16 times would have to go out again. It does not
    // depend on the time limit that NoisyLine names.
    case Situation::TooNoisy:
        return {Code::Transfer,
                QStringLiteral("A soros vonal túl zajos (%1): az adatok ismételt küldés után sem "
                               "jutottak át; a pénztárgép PLU-i nem változtak. Ellenőrizze a "
                               "kábelt, vagy válasszon kisebb sebességet!"),
                Holds::OldList};
    case Situation::UnreadableHello:
        return {Code::Register,
                QStringLiteral("A pénztárgép érthetetlen választ adott (%1); a pénztárgép PLU-i "
                               "nem változtak."),
                Holds::OldList};
    // %1 is the version of the register's program, %2 the one this uploader was made for. No port
    // label is among them.
    case Situation::WrongVersion:
        return {Code::Register,
                QStringLiteral("A pénztárgép programja (%1. változat) nem ehhez a feltöltőhöz "
                               "készült (%2. változat); a pénztárgép PLU-i nem változtak. Kérje "
                               "a szerviz segítségét!"),
                Holds::OldList};
    // %1 is the model the register reports, %2 the one in KONFIG.TXT.
    case Situation::WrongModel:
        return {Code::Register,
                QStringLiteral("A pénztárgép típusa (%1) nem az, amelyik a KONFIG.TXT-ben "
                               "szerepel (%2); a pénztárgép PLU-i nem változtak. Ellenőrizze, jó "
                               "pénztárgéphez csatlakozik-e!"),
                Holds::OldList};
    case Situation::Cancelled:
        return {Code::Cancelled,
                QStringLiteral("A feltöltést megszakították; a pénztárgép PLU-i nem változtak."),
                Holds::OldList};
    case Situation::FramesMissing:
        return {Code::Transfer,
                QStringLiteral("A pénztárgép nem kapott meg minden adatot (%1); a pénztárgép "
                               "PLU-i nem változtak. Próbálja újra!"),
                Holds::OldList};
    case Situation::RegisterAborted:
        return {Code::Transfer,
                QStringLiteral("A pénztárgép megszakította a feltöltést (%1); a pénztárgép PLU-i "
                               "nem változtak. Próbálja újra!"),
                Holds::OldList};
    case Situation::RestartedTwice:
        return {Code::Transfer,
                QStringLiteral("A pénztárgép újraindult a feltöltés közben (%1), az újrakezdés "
                               "után is; a pénztárgép PLU-i nem változtak. Ellenőrizze a "
                               "pénztárgépet és a kábelt, majd próbálja újra!"),
                Holds::OldList};
    // No placeholder here, nor in Cancelled and UnexpectedUnknown: arguments passed with these
    // would not appear in the text.
    case Situation::StillDiffers:
        return {Code::Transfer,
                QStringLiteral("A pénztárgép memóriája a feltöltés után sem egyezett az "
                               "ARTICLE.TXT tartalmával; a pénztárgép PLU-i nem változtak. "
                               "Töltse fel újra!"),
                Holds::OldList};
    case Situation::CommitRefused:
        return {Code::Transfer,
                QStringLiteral("A pénztárgép nem fogadta el a véglegesítést (%1); a pénztárgép "
                               "PLU-i nem változtak. Próbálja újra!"),
                Holds::OldList};
    case Situation::CommitNotExecuted:
        return {Code::Transfer,
                QStringLiteral("A pénztárgép nem hajtotta végre a véglegesítést (%1); a "
                               "pénztárgép PLU-i nem változtak. Kapcsolja ki és be a "
                               "pénztárgépet, majd próbálja újra!"),
                Holds::OldList};
    case Situation::StorageFailed:
        return {Code::Transfer,
                QStringLiteral("A pénztárgép nem tudta eltárolni a PLU-kat (%1); a pénztárgép "
                               "PLU-i nem változtak. Próbálja újra!"),
                Holds::OldList};
    // The register reported success but still has the old list, hence OldList. StoredDiffering
    // below is the case where its memory matches neither the old list nor the new one.
    case Situation::NotStored:
        return {Code::Transfer,
                QStringLiteral("A pénztárgép jelezte, hogy eltárolta az új PLU-kat, de a "
                               "memóriájában a régi lista maradt (%1); a pénztárgép PLU-i nem "
                               "változtak. Kapcsolja ki és be a pénztárgépet, majd töltse fel "
                               "újra!"),
                Holds::OldList};
    case Situation::StoredDiffering:
        return {Code::Transfer,
                QStringLiteral("A pénztárgép tárolta a PLU-kat, de a tartalma eltér az "
                               "ARTICLE.TXT-étől (%1): a memóriájában sem a régi, sem az új lista "
                               "van. Töltse fel újra!"),
                Holds::Differs};
    // The commit went unanswered, so either list may be in place. The text must not claim that the
    // PLUs are unchanged; it sends the user to the next upload, which finds out.
    case Situation::CommitUnanswered:
        return {Code::Transfer,
                QStringLiteral("A pénztárgép nem válaszolt a véglegesítésre (%1), ezért nem "
                               "tudni, eltárolta-e az új PLU-kat: a pénztárgépen a régi vagy az "
                               "új lista van. A következő feltöltés ezt "
                               "ellenőrzi: töltse fel újra, amint a pénztárgép válaszol!"),
                Holds::Unknown};
    case Situation::Unexpected:
        return {Code::Internal,
                QStringLiteral("Váratlan hiba a feltöltés közben (%1); a pénztárgép PLU-i nem "
                               "változtak."),
                Holds::OldList};
    case Situation::UnexpectedUnknown:
        return {Code::Internal,
                QStringLiteral("Váratlan hiba a feltöltés közben; a pénztárgép PLU-i nem "
                               "változtak."),
                Holds::OldList};
    }
    // Reached only by a value that no case names. Nothing is known about the register then, so the
    // text makes no claim about its PLUs and the state is Unknown. Without a default label,
    // compilers can warn about an enumerator that has no case.
    return {Code::Internal, QStringLiteral("Váratlan hiba a feltöltés közben."), Holds::Unknown};
}

namespace {

// One pass, so that an argument's own "%n" is never taken for a placeholder.
QString fill(const QString& text, const QStringList& args)
{
    QString out;
    out.reserve(text.size() + 64);
    // A placeholder is "%" and one digit from 1 to 9, so "%12" means the first argument followed
    // by a "2".
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('%') && i + 1 < text.size() && text[i + 1] >= QLatin1Char('1')
            && text[i + 1] <= QLatin1Char('9')) {
            const int n = text[i + 1].digitValue();
            // A number with no argument behind it stays in the text as written: "%2" with a single
            // argument comes out as "%2".
            if (n <= args.size()) {
                // An empty label in parentheses (no port known) leaves no empty "()" behind.
                if (args[n - 1].isEmpty() && out.endsWith(QLatin1String(" (")) && i + 2 < text.size()
                    && text[i + 2] == QLatin1Char(')')) {
                    // The " (" already written is taken back and the ")" skipped: "vonalon (%1);"
                    // with an empty label becomes "vonalon;". Here i moves to the ")" and the loop
                    // steps past it.
                    out.chop(2);
                    i += 2;
                    continue;
                }
                out += args[n - 1];
                // Skips the digit; the loop's own step takes care of the "%".
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

} // namespace

QString failureText(Situation s, const QStringList& args)
{
    return fill(situationText(s).text, args);
}

// Returns the exception and leaves the throw to the caller. Failure carries code and text only, so
// a caller that also needs to know what the register holds has to ask situationText.
Failure failure(Situation s, const QStringList& args)
{
    return Failure(situationText(s).code, failureText(s, args));
}

// Gives a fragment, not a sentence: refusal() sets it between a colon and a full stop. Chained
// arg() calls will do here because the inserted values are numbers and cannot contain a
// placeholder themselves.
QString reasonText(const Rejection& r, int departments)
{
    switch (r.reason) {
    case Reason::Plu:
        return QStringLiteral("a PLU-szám (%1) érvénytelen (1–%2)").arg(r.value).arg(protocol::kMaxPlu);
    case Reason::Vat: return QStringLiteral("az ÁFA-kulcs (%1) érvénytelen (1–5, azaz A–E)").arg(r.value);
    case Reason::Department:
        // With no department set, the general text would give the senseless range "1–0", so this
        // case has its own wording.
        if (departments <= 0)
            return QStringLiteral("a gyüjtő (%1) nincs beállítva: a pénztárgépen nincs egy gyüjtő "
                                  "sem beállítva")
                .arg(r.value);
        return QStringLiteral("a gyüjtő (%1) nincs beállítva a pénztárgépen (1–%2)")
            .arg(r.value)
            .arg(departments);
    case Reason::Price:
        return QStringLiteral("az ár (%1) érvénytelen (0–%2 Ft)").arg(r.value).arg(protocol::kMaxPrice);
    case Reason::Decimals: return QStringLiteral("a tizedesjegyek száma (%1) érvénytelen (0–3)").arg(r.value);
    case Reason::Barcode: return QStringLiteral("a vonalkód nem legfeljebb 13 számjegyből áll");
    case Reason::Name:
        return QStringLiteral("a név túl hosszú (%1 karakter, legfeljebb %2)")
            .arg(r.value)
            .arg(protocol::kMaxNameBytes);
    case Reason::Malformed: return QStringLiteral("a pénztárgép hibásnak találta az adatot");
    // Leaves the switch for the general text at the end, which also serves a reason value that no
    // case names.
    case Reason::Refused: break;
    }
    return QStringLiteral("a pénztárgép nem fogadta el");
}

// first may be null when no single record is known; the sentence then names no PLU. count is the
// total, with the first one included.
Failure refusal(const Rejection* first, int count, int departments)
{
    // The PLU is padded to five digits, 42 as "00042". The reason goes in last, so nothing inside
    // it is taken for a placeholder.
    QString text = first ? QStringLiteral("A pénztárgép elutasította a(z) %1 PLU-t: %2.")
                               .arg(first->plu, 5, 10, QLatin1Char('0'))
                               .arg(reasonText(*first, departments))
                         : QStringLiteral("A pénztárgép elutasított PLU-kat.");
    // Added from two refusals on; with one, the sentence above has already told everything.
    if (count > 1)
        text += QStringLiteral(" Összesen %1 PLU-t utasított el (lásd OUT.TXT).").arg(count);
    text += QStringLiteral(" A pénztárgép PLU-i nem változtak. Javítsa a terméket, majd töltse "
                           "fel újra!");
    return Failure(Code::Rejected, text);
}

// The first number is what the register holds in total, the other two what this upload changed.
// With 120, 5 and 2 the text says 120 PLUs on the register, 5 sent, 2 deleted.
QString successText(int registerCount, int sent, int deleted)
{
    return QStringLiteral("Sikeres feltöltés: a pénztárgépen %1 PLU van (küldve %2, törölve %3).")
        .arg(registerCount)
        .arg(sent)
        .arg(deleted);
}

// Takes no arguments because no outcome is known yet when it is written, and it does not say
// whether the register's PLUs have changed.
QString unfinishedText()
{
    // Written before anything goes out, so it stays when the call dies or when the final
    // report cannot be written (a full disk): it must say both, and how to learn the outcome.
    return QStringLiteral(
        "A feltöltés nem fejeződött be, vagy a végső jelentés nem volt írható (megtelt a lemez, "
        "vagy írásvédett a munkakönyvtár?). Szabadítson fel helyet, majd töltse fel újra: a "
        "feltöltés megnézi, mit tárol a pénztárgép, és csak a különbséget küldi.");
}

} // namespace rexon
