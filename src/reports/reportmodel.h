#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QString>
#include <stdexcept>

namespace vorta::reports {

// A print template: page settings, bands and the objects on them, as stored in
// XTReport.Report (UTF-8 JSON, "format": "vorta-report"). Lengths are millimetres, fonts
// points. Loading checks every value and refuses anything malformed or oversized; a template
// only ever describes what to draw, it never carries code.

inline constexpr int TemplateVersion = 1;
inline constexpr qsizetype MaxTemplateBytes = 16 * 1024 * 1024;

class TemplateError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum class BandType { ReportTitle, PageHeader, MasterData, DetailData, Summary, PageFooter };
enum class ObjectType { Text, Line, Rect, Picture, Barcode };

struct FontSpec
{
    QString family; // empty: the template's font
    double size = 0; // 0: the template's size
    bool bold = false, italic = false, underline = false;
};

struct ReportObject
{
    ObjectType type = ObjectType::Text;
    QRectF rect; // mm within the band
    // Text and bar codes: literal text with [expression] parts.
    QString text;
    FontSpec font;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool wordWrap = false;
    bool stretch = false; // the band grows so the whole text shows
    QString frame; // sides drawn: any of "l", "t", "r", "b"
    double frameWidth = 0.2; // mm; also the width of lines and rectangles
    QColor color = Qt::black;
    QColor fill; // invalid: transparent
    QString numberFormat; // FormatFloat picture for numeric values
    QString dateFormat; // Qt date-time pattern for dates
    QByteArray picture; // PNG or JPEG bytes
    bool keepAspect = true;
    QString symbology = QStringLiteral(
        "code128"); // bar codes: code128, ean13, ean8, upca, code39, qrcode, datamatrix, pdf417
    bool showText = true; // bar codes: the human-readable line
};

struct Band
{
    BandType type = BandType::DetailData;
    double height = 10; // mm; a stretching text can make a printed band taller
    QList<ReportObject> objects;
};

struct PageSetup
{
    QString size = QStringLiteral("A4"); // A4, A5, B5, Letter, Legal, or Custom
    double width = 210, height = 297; // mm, portrait; read for Custom
    bool landscape = false;
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
    int columns = 1; // label sheets: data bands side by side
    double columnGap = 0;

    double pageWidth() const { return landscape ? height : width; }
    double pageHeight() const { return landscape ? width : height; }
    double printableWidth() const { return pageWidth() - marginLeft - marginRight; }
    double printableHeight() const { return pageHeight() - marginTop - marginBottom; }
};

struct ReportTemplate
{
    QString title;
    PageSetup page;
    FontSpec font {QStringLiteral("WenQuanYi Micro Hei"), 10};
    // The template's own variables: name -> expression. "StortStr" tells the host the
    // order of the lines.
    QMap<QString, QString> variables;
    QList<Band> bands;

    const Band *band(BandType type) const;
    Band *band(BandType type);
};

// Parses a stored template; throws TemplateError saying what is wrong.
ReportTemplate ParseTemplate(const QByteArray &bytes);
QByteArray SerializeTemplate(const ReportTemplate &report);
// A new template: a title, a page header, a detail band and a page footer with the page
// number, on A4.
ReportTemplate BlankTemplate(const QString &title);

QString bandTypeName(BandType type);
QString objectTypeName(ObjectType type);

} // namespace vorta::reports
