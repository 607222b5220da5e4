#include "ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

namespace testsupport {

ModalAnswerer::ModalAnswerer(QStringList answers, int deadlineMs)
    : answers_(std::move(answers)), deadlineMs_(deadlineMs)
{
    connect(&timer_, &QTimer::timeout, this, &ModalAnswerer::poll);
    timer_.start(20);
}

QStringList ModalAnswerer::seenTexts() const
{
    QStringList out;
    for (const SeenBox& b : seen_)
        out << b.objectName + QStringLiteral(": ") + b.text;
    return out;
}

void ModalAnswerer::poll()
{
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible())
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (w != current_) {
        current_ = w;
        since_ = now;
    }
    auto* box = qobject_cast<QMessageBox*>(w);
    // Answered once it has the keyboard, as a person sees it: a box closed before the window
    // system's activation of it came through would be handed the keyboard after it was gone.
    if (box && QApplication::activeWindow() == w) {
        QAbstractButton* press = box->defaultButton();
        if (!answers_.isEmpty()) {
            const QString want = answers_.takeFirst();
            press = nullptr;
            // By the caption as shown, without its Alt letter's mark.
            for (QAbstractButton* b : box->buttons())
                if (QString(b->text()).remove(u'&') == want)
                    press = b;
        }
        if (!press && !box->buttons().isEmpty() && answers_.isEmpty())
            press = box->buttons().first();
        if (press) {
            QStringList captions;
            for (QAbstractButton* b : box->buttons())
                captions << b->text();
            seen_.append({box->objectName(), box->windowTitle(), box->text(), false, captions});
            press->click();
            current_ = nullptr;
            return;
        }
    }
    if (now - since_ > deadlineMs_) {
        seen_.append({w->objectName(), w->windowTitle(), box ? box->text() : QString(), true, {}});
        if (auto* d = qobject_cast<QDialog*>(w))
            d->reject();
        else
            w->close();
        current_ = nullptr;
    }
}

} // namespace testsupport
