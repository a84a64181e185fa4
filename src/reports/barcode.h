#pragma once

#include <QList>
#include <QRectF>
#include <QString>

namespace vorta::reports {

// A bar code as dark rectangles in module units, ready to be scaled into any box.
struct BarcodeShape
{
    QList<QRectF> bars;
    QSizeF size;
    bool twoDimensional = false;
    bool isValid() const { return !size.isEmpty(); }
};

// Encodes text in a symbology: code128, ean13, ean8, upca, code39, qrcode, datamatrix,
// pdf417. An invalid text (a letter in an EAN, say) gives an empty shape and the reason.
BarcodeShape EncodeBarcode(const QString &symbology, const QString &text, QString *error);

} // namespace vorta::reports
