#pragma once
// A PDF in memory drawn in millimetres, and text fitted into a box.
#include "documents/Fonts.h"

#include <QBuffer>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QRectF>
#include <QSizeF>

#include <memory>

namespace documents {

class PdfCanvas {
public:
    PdfCanvas(QSizeF pageMm, const QString& title);
    ~PdfCanvas();
    QPainter& painter() { return painter_; }
    void newPage() { writer_->newPage(); }
    QByteArray finish();

    double u(double mm) const { return mm * unitsPerMm_; }
    QRectF r(const QRectF& mm) const { return QRectF(u(mm.x()), u(mm.y()), u(mm.width()), u(mm.height())); }

    // Width and height of text in mm.
    double textWidth(const QString& text, const QFont& f);
    double lineHeight(const QFont& f);
    // The largest size up to maxPt at which the text fits the box (not below minPt).
    QFont fitted(const QString& text, bool bold, double boxWmm, double boxHmm, double maxPt,
                 double minPt = 4);
    void text(const QRectF& mm, int flags, const QString& text, const QFont& f);

private:
    QBuffer buffer_;
    std::unique_ptr<QPdfWriter> writer_;
    QPainter painter_;
    double unitsPerMm_ = 1;
};

} // namespace documents
