/*
 * Builds a PDF in a memory buffer: a painter draws on a writer, which writes into the buffer.
 * Callers give millimetres, and these are converted to device units on the way to the painter.
 * Text is measured against the same writer, so measured and drawn sizes agree. finish closes the
 * chain and ends the canvas's use.
 */
#include "documents/PdfCanvas.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>

#include <algorithm>

namespace documents {

namespace {
constexpr int kResolution = 1200; // dpi: positions to 0.02 mm
} // namespace

PdfCanvas::PdfCanvas(QSizeF pageMm, const QString& title)
{
    buffer_.open(QIODevice::WriteOnly);
    writer_ = std::make_unique<QPdfWriter>(&buffer_);
    writer_->setResolution(kResolution);
    writer_->setTitle(title);
    writer_->setCreator(QStringLiteral("PLU feltöltő"));
    // With no margins, the origin is the paper's corner; ExactMatch keeps the given size from
    // becoming a similar standard one.
    writer_->setPageLayout(
        QPageLayout(QPageSize(pageMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                    QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    unitsPerMm_ = kResolution / 25.4;
    painter_.begin(writer_.get());
}

PdfCanvas::~PdfCanvas()
{
    if (painter_.isActive())
        painter_.end();
}

QByteArray PdfCanvas::finish()
{
    // The painter must end before its writer goes, and the buffer is read after both are done.
    painter_.end();
    writer_.reset();
    return buffer_.data();
}

double PdfCanvas::textWidth(const QString& text, const QFont& f)
{
    return QFontMetricsF(f, writer_.get()).horizontalAdvance(text) / unitsPerMm_;
}

double PdfCanvas::lineHeight(const QFont& f)
{
    return QFontMetricsF(f, writer_.get()).height() / unitsPerMm_;
}

QFont PdfCanvas::fitted(const QString& text, bool bold, double boxWmm, double boxHmm, double maxPt,
                        double minPt)
{
    QFont f = documentFont(maxPt, bold);
    double pt = std::min(maxPt, maxPt * boxHmm / lineHeight(f));
    f.setPointSizeF(pt);
    // Widths do not scale exactly with the size (hinting, kerning): shrink until it fits.
    for (int i = 0; i < 8; ++i) {
        const double w = textWidth(text, f);
        if (w <= boxWmm || pt <= minPt)
            break;
        // Aims slightly under the proportional size: 100 mm of text at 10 pt in an 80 mm box goes
        // to 7.96 pt. Text still too wide at minPt is returned at that size.
        pt = std::max(minPt, pt * boxWmm / w * 0.995);
        f.setPointSizeF(pt);
    }
    return f;
}

void PdfCanvas::text(const QRectF& mm, int flags, const QString& text, const QFont& f)
{
    painter_.setFont(f);
    painter_.setPen(Qt::black);
    painter_.drawText(r(mm), flags, text);
}

} // namespace documents
