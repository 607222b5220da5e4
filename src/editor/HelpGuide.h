#pragma once
// The Hungarian user guide (docs/hu/kezikonyv.md, built into the program) cut into its parts by
// their headings. No widgets: the help window shows what this finds.
#include <QList>
#include <QString>
#include <QStringList>

namespace editor {

struct HelpSection {
    int level = 0; // 1 for "#", 2 for "##", 3 for "###"
    QString title; // the heading's text
    QString id; // the heading's anchor, as links in the guide name it
    int firstLine = 0; // the heading's line
    int endLine = 0; // the line after its own text (before the next heading)
    int chapterEnd = 0; // the line after its subsections (before the next heading of its level)
};

class HelpGuide {
public:
    explicit HelpGuide(const QString& markdown);
    // The guide the program carries.
    static const HelpGuide& builtIn();

    const QList<HelpSection>& sections() const { return sections_; }
    int indexOf(const QString& id) const; // -1 when no heading has that anchor
    // The part's text as Markdown: its own text alone, or with its subsections.
    QString text(int index, bool withSubsections) const;
    // The parts whose own text holds `words` (letter case and accents ignored).
    QList<int> search(const QString& words) const;
    // Every link target in the guide, in order.
    QStringList links() const;

    // A heading's anchor: small letters, spaces as '-', punctuation dropped, accents kept.
    static QString anchorOf(const QString& title);

    // The part for an upload's outcome text: the part of its report code ("#4 …"), the part
    // for a missing report, or empty when the text names neither.
    QString idForOutcome(const QString& outcomeText) const;

private:
    QStringList lines_;
    QList<HelpSection> sections_;
};

// The parts the program opens by itself.
QString helpIdEditing(); // entering and changing a product
QString helpIdUploading(); // the upload, step by step
QString helpIdFailures(); // what a failed upload's code means
QString helpIdDamaged(); // a damaged table, and restoring it

} // namespace editor
