/*
 * Registers the built-in regular and bold font files once, when the first font is asked for, and
 * builds each requested font from the family name kept from then on.
 */
#include "documents/Fonts.h"

#include <QFontDatabase>
#include <QString>
#include <QStringList>

// Outside any namespace, as the resource's initialiser is.
static void initDocumentFonts()
{
    Q_INIT_RESOURCE(documentfonts);
}

namespace documents {

namespace {

const QString& family()
{
    static const QString name = [] {
        initDocumentFonts();
        QString f;
        for (const char* file :
             {":/documents/fonts/DejaVuSans.ttf", ":/documents/fonts/DejaVuSans-Bold.ttf"}) {
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
            // The family name comes from the first file that loads; the loop still goes on, so
            // that the bold face is registered too.
            if (id >= 0 && f.isEmpty())
                f = QFontDatabase::applicationFontFamilies(id).value(0);
        }
        return f.isEmpty() ? QStringLiteral("DejaVu Sans") : f;
    }();
    return name;
}

} // namespace

QFont documentFont(double pointSize, bool bold)
{
    QFont f(family());
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    f.setKerning(true);
    // Keeps Qt from taking a missing letter from another font.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

} // namespace documents
