#pragma once
// Answers the modal windows a test opens: every short while it looks for the active modal
// widget, and once that has the keyboard, records its caption, text and name and presses the
// next planned button (or closes it).
// A window nobody can answer is closed at the deadline and recorded as such, so a test fails
// instead of hanging.
#include <QObject>
#include <QStringList>
#include <QTimer>

namespace testsupport {

struct SeenBox {
    QString objectName;
    QString title;
    QString text;
    bool forced = false; // nobody could answer it: closed at the deadline
    QStringList buttons; // a message box's button captions, Alt letter marks included
};

class ModalAnswerer : public QObject {
    Q_OBJECT
public:
    // answers: button texts to press, in order; when they run out, the default button.
    explicit ModalAnswerer(QStringList answers = {}, int deadlineMs = 5000);
    const QList<SeenBox>& seen() const { return seen_; }
    // The boxes seen as "objectName: text", for comparing a whole run at once.
    QStringList seenTexts() const;

private:
    void poll();
    QTimer timer_;
    QStringList answers_;
    QList<SeenBox> seen_;
    int deadlineMs_;
    QObject* current_ = nullptr;
    qint64 since_ = 0;
};

} // namespace testsupport
