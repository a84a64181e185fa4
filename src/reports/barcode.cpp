#include "reports/barcode.h"

#include <QHash>
#include <memory>
#include <zint.h>

namespace vorta::reports {

// Turns a symbology name and a text into a BarcodeShape. The zint library encodes the text and
// renders it as vector rectangles, which are copied out in zint's own units together with the
// overall size. An unknown name, empty text or an encoder failure each returns an empty shape,
// which isValid reports as false.
BarcodeShape EncodeBarcode(const QString &symbology, const QString &text, QString *error)
{
    // Keys are lowercase because the lookup lowercases the name; the bool marks two-dimensional
    // codes, whose modules the painter keeps square.
    static const QHash<QString, std::pair<int, bool>> kinds = {
        {QStringLiteral("code128"), {BARCODE_CODE128, false}},
        {QStringLiteral("ean13"), {BARCODE_EANX, false}},
        {QStringLiteral("ean8"), {BARCODE_EANX, false}},
        {QStringLiteral("upca"), {BARCODE_UPCA, false}},
        {QStringLiteral("code39"), {BARCODE_CODE39, false}},
        {QStringLiteral("qrcode"), {BARCODE_QRCODE, true}},
        {QStringLiteral("datamatrix"), {BARCODE_DATAMATRIX, true}},
        {QStringLiteral("pdf417"), {BARCODE_PDF417, true}},
    };
    BarcodeShape shape;
    const auto kind = kinds.constFind(symbology.toLower());
    if (kind == kinds.constEnd()) {
        if (error)
            *error = QStringLiteral("Unknown bar code type %1").arg(symbology);
        return shape;
    }
    // Empty text clears *error and returns an invalid shape, so a caller that prints the error
    // prints nothing.
    if (text.isEmpty()) {
        if (error)
            *error = QString();
        return shape;
    }
    // The deleter frees the symbol on every return path, including encoder failures.
    std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> symbol(ZBarcode_Create(),
                                                                 ZBarcode_Delete);
    symbol->symbology = kind->first;
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0; // the text line is drawn with the template's font
    const QByteArray data = text.toUtf8();
    const int rc = ZBarcode_Encode(
        symbol.get(), reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()));
    // Codes below ZINT_ERROR are warnings and still count as success; a failed vector render or a
    // missing vector also reports the text zint left in errtxt.
    if (rc >= ZINT_ERROR || ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR
        || !symbol->vector) {
        if (error)
            *error = QStringLiteral("Bar code \"%1\": %2")
                         .arg(text, QString::fromLatin1(symbol->errtxt));
        return shape;
    }
    for (const zint_vector_rect *r = symbol->vector->rectangles; r; r = r->next)
        shape.bars << QRectF(r->x, r->y, r->width, r->height);
    shape.size = QSizeF(symbol->vector->width, symbol->vector->height);
    shape.twoDimensional = kind->second;
    return shape;
}

} // namespace vorta::reports
