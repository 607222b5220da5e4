/*
 * Cuts a Markdown text into sections once, when the object is made, and answers later queries from
 * the stored lines and each section's line range. A position in the section list works as a
 * handle: an anchor lookup or a search yields it, and text() turns it back into Markdown.
 */
#include "editor/HelpGuide.h"

#include "editor/PluFinder.h"

#include <QFile>
#include <QRegularExpression>

namespace editor {

// These ids find a part only while its heading still gives the same anchor in anchorOf(); after a
// heading is renamed, indexOf() returns -1 for the old id.
QString helpIdEditing()
{
    return QStringLiteral("termék-felvétele-és-módosítása");
}
QString helpIdUploading()
{
    return QStringLiteral("az-első-feltöltés");
}
QString helpIdFailures()
{
    return QStringLiteral("ha-a-feltöltés-nem-sikerült");
}
QString helpIdDamaged()
{
    return QStringLiteral("ha-a-plu-tábla-sérült");
}

namespace {

QString noReportId()
{
    return QStringLiteral("nincs-jelentés");
}

// "## Title" -> 2; 0 for a line that is no heading.
int headingLevel(const QString& line)
{
    int n = 0;
    while (n < line.size() && line[n] == u'#')
        ++n;
    // The size check comes before line[n], so a bare "##" is no heading. Neither is "#4" without a
    // space, nor a run of seven marks.
    return n > 0 && n <= 6 && n < line.size() && line[n] == u' ' ? n : 0;
}

} // namespace

HelpGuide::HelpGuide(const QString& markdown)
{
    lines_ = markdown.split(u'\n');
    for (QString& l : lines_)
        if (l.endsWith(u'\r'))
            l.chop(1);
    bool inCode = false;
    for (int i = 0; i < lines_.size(); ++i) {
        const QString& line = lines_[i];
        // Inside a code fence a line such as "# note" stays text and opens no section.
        if (line.startsWith(QLatin1String("```"))) {
            inCode = !inCode;
            continue;
        }
        const int level = inCode ? 0 : headingLevel(line);
        if (level == 0)
            continue;
        HelpSection s;
        s.level = level;
        s.title = line.mid(level + 1).trimmed();
        s.id = anchorOf(s.title);
        s.firstLine = i;
        sections_.append(s);
    }
    for (int k = 0; k < sections_.size(); ++k) {
        HelpSection& s = sections_[k];
        s.endLine = k + 1 < sections_.size() ? sections_[k + 1].firstLine : int(lines_.size());
        s.chapterEnd = int(lines_.size());
        for (int j = k + 1; j < sections_.size(); ++j)
            if (sections_[j].level <= s.level) {
                s.chapterEnd = sections_[j].firstLine;
                break;
            }
    }
}

const HelpGuide& HelpGuide::builtIn()
{
    static const HelpGuide guide = [] {
        QFile f(QStringLiteral(":/sugo/kezikonyv.md"));
        f.open(QIODevice::ReadOnly);
        return HelpGuide(QString::fromUtf8(f.readAll()));
    }();
    return guide;
}

// Each space gives its own dash, so "A & B" becomes "a--b".
QString HelpGuide::anchorOf(const QString& title)
{
    QString out;
    for (QChar c : title.toLower()) {
        if (c.isLetterOrNumber() || c == u'-' || c == u'_')
            out += c;
        else if (c == u' ')
            out += u'-';
    }
    return out;
}

int HelpGuide::indexOf(const QString& id) const
{
    // Headings with equal titles share an id; the first one is found.
    for (int i = 0; i < sections_.size(); ++i)
        if (sections_[i].id == id)
            return i;
    return -1;
}

QString HelpGuide::text(int index, bool withSubsections) const
{
    if (index < 0 || index >= sections_.size())
        return {};
    const HelpSection& s = sections_[index];
    const int end = withSubsections ? s.chapterEnd : s.endLine;
    return lines_.mid(s.firstLine, end - s.firstLine).join(u'\n');
}

QList<int> HelpGuide::search(const QString& words) const
{
    const QString needle = foldForSearch(words.simplified());
    QList<int> found;
    // Only a section's own text is tested, so a match in a subsection does not list its chapter.
    // Blank words list every section.
    for (int i = 0; i < sections_.size(); ++i)
        if (needle.isEmpty() || foldForSearch(text(i, false)).contains(needle))
            found.append(i);
    return found;
}

QStringList HelpGuide::links() const
{
    // Joined, so that a link whose text breaks across lines is found whole.
    static const QRegularExpression link(QStringLiteral(R"(\]\(([^)\s]+)\))"));
    QStringList out;
    for (auto it = link.globalMatch(lines_.join(u' ')); it.hasNext();)
        out.append(it.next().captured(1));
    return out;
}

QString HelpGuide::idForOutcome(const QString& outcomeText) const
{
    static const QRegularExpression code(QStringLiteral(R"((?:^|[\r\n])#(\d))"));
    const QRegularExpressionMatch m = code.match(outcomeText);
    if (m.hasMatch()) {
        // The trailing space keeps "#4 " from matching a title that begins with "#42".
        const QString prefix = u'#' + m.captured(1) + u' ';
        for (const HelpSection& s : sections_)
            if (s.title.startsWith(prefix))
                return s.id;
        return helpIdFailures();
    }
    if (outcomeText.contains(QLatin1String("RAPORT.TXT")))
        return noReportId();
    return {};
}

} // namespace editor
