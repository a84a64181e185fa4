/*
 * Reads and writes report templates as JSON. ParseTemplate checks the document against size, count
 * and range limits and throws TemplateError naming where the fault lies, filling a ReportTemplate
 * with page setup, default font, variables and bands of objects. SerializeTemplate writes the same
 * shape back, leaving out many values that equal the defaults the parser falls back to. The name
 * tables translate the band and object enums to and from the names in the file. BlankTemplate
 * builds a starting template with title, header, detail and footer bands.
 */
#include "reports/reportmodel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace vorta::reports {

namespace {

// Caps on what a file may make the parser build: bands per template, objects across all bands,
// characters per text value, and any coordinate or length in millimetres.
constexpr int MaxBands = 64;
constexpr int MaxObjects = 20000;
constexpr int MaxTextChars = 65536;
constexpr double MaxLength = 5000; // mm: larger than any paper

// Parsing matches the file's names against this table and bandTypeName reads it the other way, so
// a band type needs an entry here to be read or written at all.
const QList<std::pair<BandType, QString>> &bandNames()
{
    static const QList<std::pair<BandType, QString>> names = {
        {BandType::ReportTitle, QStringLiteral("reportTitle")},
        {BandType::PageHeader, QStringLiteral("pageHeader")},
        {BandType::MasterData, QStringLiteral("masterData")},
        {BandType::DetailData, QStringLiteral("detailData")},
        {BandType::Summary, QStringLiteral("summary")},
        {BandType::PageFooter, QStringLiteral("pageFooter")},
    };
    return names;
}

const QList<std::pair<ObjectType, QString>> &objectNames()
{
    static const QList<std::pair<ObjectType, QString>> names = {
        {ObjectType::Text, QStringLiteral("text")},
        {ObjectType::Line, QStringLiteral("line")},
        {ObjectType::Rect, QStringLiteral("rect")},
        {ObjectType::Picture, QStringLiteral("picture")},
        {ObjectType::Barcode, QStringLiteral("barcode")},
    };
    return names;
}

// Only these names pass the barcode check in parseObject. The name is lower-cased before the
// check, so "QRCode" is accepted as "qrcode".
const QStringList &symbologies()
{
    static const QStringList names
        = {QStringLiteral("code128"),    QStringLiteral("ean13"),  QStringLiteral("ean8"),
           QStringLiteral("upca"),       QStringLiteral("code39"), QStringLiteral("qrcode"),
           QStringLiteral("datamatrix"), QStringLiteral("pdf417")};
    return names;
}

// Every parse error goes through here, so the message always reads "where: what", e.g. "band 2,
// object 5: frame holds l, t, r and b only".
[[noreturn]] void fail(const QString &where, const QString &what)
{
    throw TemplateError((where + QStringLiteral(": ") + what).toStdString());
}

// An absent key gives the fallback unchecked. A present one must be a finite JSON number within
// [min, max], so the string "10" fails rather than being converted.
double number(const QJsonObject &o, const char *key, double fallback, double min, double max,
              const QString &where)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return fallback;
    if (!v.isDouble() || !std::isfinite(v.toDouble()) || v.toDouble() < min || v.toDouble() > max)
        fail(where,
             QStringLiteral("%1 must be a number from %2 to %3")
                 .arg(QLatin1String(key))
                 .arg(min)
                 .arg(max));
    return v.toDouble();
}

// An explicit empty string is returned as empty, not as the fallback. A non-string value, or one
// longer than MaxTextChars, fails.
QString text(const QJsonObject &o, const char *key, const QString &where,
             const QString &fallback = {})
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return fallback;
    if (!v.isString() || v.toString().size() > MaxTextChars)
        fail(where,
             QStringLiteral("%1 must be a text of at most %2 characters")
                 .arg(QLatin1String(key))
                 .arg(MaxTextChars));
    return v.toString();
}

// Only real JSON booleans pass; 0 or "true" fail.
bool flag(const QJsonObject &o, const char *key, bool fallback, const QString &where)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return fallback;
    if (!v.isBool())
        fail(where, QStringLiteral("%1 must be true or false").arg(QLatin1String(key)));
    return v.toBool();
}

// An empty or absent name gives the fallback, so writing "" cannot clear a colour. Any other name
// must be one QColor::fromString accepts, such as "#ff0000".
QColor color(const QJsonObject &o, const char *key, const QColor &fallback, const QString &where)
{
    const QString name = text(o, key, where);
    if (name.isEmpty())
        return fallback;
    const QColor c = QColor::fromString(name);
    if (!c.isValid())
        fail(where, QStringLiteral("%1 is not a colour").arg(name));
    return c;
}

// An absent font gives a default FontSpec. Size 0 means "not set", which is why the template-level
// merge and fontJson only treat a size above 0 as given.
FontSpec parseFont(const QJsonValue &value, const QString &where)
{
    FontSpec f;
    if (value.isUndefined())
        return f;
    if (!value.isObject())
        fail(where, QStringLiteral("font must be an object"));
    const QJsonObject o = value.toObject();
    f.family = text(o, "family", where);
    f.size = number(o, "size", 0, 0, 400, where);
    f.bold = flag(o, "bold", false, where);
    f.italic = flag(o, "italic", false, where);
    f.underline = flag(o, "underline", false, where);
    return f;
}

// Only non-default members are written, so a default font becomes an empty object, which
// objectJson then leaves out.
QJsonObject fontJson(const FontSpec &f)
{
    QJsonObject o;
    if (!f.family.isEmpty())
        o.insert(QStringLiteral("family"), f.family);
    if (f.size > 0)
        o.insert(QStringLiteral("size"), f.size);
    if (f.bold)
        o.insert(QStringLiteral("bold"), true);
    if (f.italic)
        o.insert(QStringLiteral("italic"), true);
    if (f.underline)
        o.insert(QStringLiteral("underline"), true);
    return o;
}

// Defaults are left and vertically centred. Each axis must be one of three words, and the two
// results are ORed into one Qt::Alignment.
Qt::Alignment parseAlign(const QJsonObject &o, const QString &where)
{
    Qt::Alignment a;
    const QString h = text(o, "align", where, QStringLiteral("left"));
    const QString v = text(o, "valign", where, QStringLiteral("center"));
    if (h == QLatin1String("left"))
        a |= Qt::AlignLeft;
    else if (h == QLatin1String("center"))
        a |= Qt::AlignHCenter;
    else if (h == QLatin1String("right"))
        a |= Qt::AlignRight;
    else
        fail(where, QStringLiteral("align is left, center or right"));
    if (v == QLatin1String("top"))
        a |= Qt::AlignTop;
    else if (v == QLatin1String("center"))
        a |= Qt::AlignVCenter;
    else if (v == QLatin1String("bottom"))
        a |= Qt::AlignBottom;
    else
        fail(where, QStringLiteral("valign is top, center or bottom"));
    return a;
}

// Every key is read whatever the type. Only a barcode's symbology is checked against the list of
// names; other types keep whatever text was given.
ReportObject parseObject(const QJsonValue &value, const QString &where)
{
    if (!value.isObject())
        fail(where, QStringLiteral("an object must be a JSON object"));
    const QJsonObject o = value.toObject();
    ReportObject r;
    const QString type = text(o, "type", where);
    bool known = false;
    for (const auto &[t, name] : objectNames())
        if (name == type) {
            r.type = t;
            known = true;
        }
    if (!known)
        fail(where, QStringLiteral("unknown object type \"%1\"").arg(type));
    // Each of x, y, w and h defaults to 0 and must lie within ±MaxLength.
    r.rect = QRectF(number(o, "x", 0, -MaxLength, MaxLength, where),
                    number(o, "y", 0, -MaxLength, MaxLength, where),
                    number(o, "w", 0, -MaxLength, MaxLength, where),
                    number(o, "h", 0, -MaxLength, MaxLength, where));
    r.text = text(o, "text", where);
    r.font = parseFont(o.value(QStringLiteral("font")), where);
    r.align = parseAlign(o, where);
    r.wordWrap = flag(o, "wrap", false, where);
    r.stretch = flag(o, "stretch", false, where);
    r.frame = text(o, "frame", where);
    // Each character must be one of l, t, r or b; any other character fails. An empty frame is
    // allowed.
    for (const QChar ch : std::as_const(r.frame))
        if (!QStringLiteral("ltrb").contains(ch))
            fail(where, QStringLiteral("frame holds l, t, r and b only"));
    // The default 0.2 must match the value objectJson compares against, or a default width would
    // be written out needlessly.
    r.frameWidth = number(o, "frameWidth", 0.2, 0, 20, where);
    r.color = color(o, "color", Qt::black, where);
    r.fill = color(o, "fill", QColor(), where);
    r.numberFormat = text(o, "format", where);
    r.dateFormat = text(o, "dateFormat", where);
    r.keepAspect = flag(o, "keepAspect", true, where);
    // A missing symbology becomes code128 for every object type, so the barcode check can only
    // fail on a name that was actually given.
    r.symbology = text(o, "symbology", where).toLower();
    if (r.symbology.isEmpty())
        r.symbology = QStringLiteral("code128");
    if (r.type == ObjectType::Barcode && !symbologies().contains(r.symbology))
        fail(where, QStringLiteral("unknown bar code \"%1\"").arg(r.symbology));
    r.showText = flag(o, "showText", true, where);
    const QString picture = text(o, "picture", where);
    // AbortOnBase64DecodingErrors makes a bad character fail the load instead of being skipped.
    // toLatin1 turns characters outside Latin-1 into '?', which then fails decoding too.
    if (!picture.isEmpty()) {
        auto decoded = QByteArray::fromBase64Encoding(picture.toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            fail(where, QStringLiteral("picture is not base64"));
        r.picture = *decoded;
    }
    return r;
}

// Mirrors parseObject but writes only what the type uses. Alignment, wrap and stretch are written
// only for text, picture data and keepAspect only for pictures, and symbology and showText only
// for barcodes, so these settings on other types are lost on a round trip.
QJsonObject objectJson(const ReportObject &r)
{
    QJsonObject o;
    o.insert(QStringLiteral("type"), objectTypeName(r.type));
    o.insert(QStringLiteral("x"), r.rect.x());
    o.insert(QStringLiteral("y"), r.rect.y());
    o.insert(QStringLiteral("w"), r.rect.width());
    o.insert(QStringLiteral("h"), r.rect.height());
    if (!r.text.isEmpty())
        o.insert(QStringLiteral("text"), r.text);
    const QJsonObject font = fontJson(r.font);
    if (!font.isEmpty())
        o.insert(QStringLiteral("font"), font);
    if (r.type == ObjectType::Text) {
        // When flags combine, centre wins over right and top wins over bottom. AlignLeft and
        // AlignVCenter fall through to the words the parser defaults to.
        o.insert(QStringLiteral("align"),
                 r.align & Qt::AlignHCenter     ? QStringLiteral("center")
                     : r.align & Qt::AlignRight ? QStringLiteral("right")
                                                : QStringLiteral("left"));
        o.insert(QStringLiteral("valign"),
                 r.align & Qt::AlignTop          ? QStringLiteral("top")
                     : r.align & Qt::AlignBottom ? QStringLiteral("bottom")
                                                 : QStringLiteral("center"));
        if (r.wordWrap)
            o.insert(QStringLiteral("wrap"), true);
        if (r.stretch)
            o.insert(QStringLiteral("stretch"), true);
    }
    if (!r.frame.isEmpty())
        o.insert(QStringLiteral("frame"), r.frame);
    // A width parsed from 0.2 is the same double as this literal, so a default width is left out.
    if (r.frameWidth != 0.2)
        o.insert(QStringLiteral("frameWidth"), r.frameWidth);
    if (r.color != Qt::black)
        o.insert(QStringLiteral("color"), r.color.name());
    if (r.fill.isValid())
        o.insert(QStringLiteral("fill"), r.fill.name());
    if (!r.numberFormat.isEmpty())
        o.insert(QStringLiteral("format"), r.numberFormat);
    if (!r.dateFormat.isEmpty())
        o.insert(QStringLiteral("dateFormat"), r.dateFormat);
    if (r.type == ObjectType::Picture) {
        o.insert(QStringLiteral("picture"), QString::fromLatin1(r.picture.toBase64()));
        o.insert(QStringLiteral("keepAspect"), r.keepAspect);
    }
    if (r.type == ObjectType::Barcode) {
        o.insert(QStringLiteral("symbology"), r.symbology);
        o.insert(QStringLiteral("showText"), r.showText);
    }
    return o;
}

} // namespace

// Linear lookup in the table. An enum value missing from it gives an empty name, which
// ParseTemplate would then reject as an unknown type.
QString bandTypeName(BandType type)
{
    for (const auto &[t, name] : bandNames())
        if (t == type)
            return name;
    return {};
}

QString objectTypeName(ObjectType type)
{
    for (const auto &[t, name] : objectNames())
        if (t == type)
            return name;
    return {};
}

// Returns the first band of the type, or null. ParseTemplate refuses a second band of a type, so
// in a parsed template it is the only one. The pointer points into bands and is invalidated when
// bands grows.
const Band *ReportTemplate::band(BandType type) const
{
    for (const Band &b : bands)
        if (b.type == type)
            return &b;
    return nullptr;
}

Band *ReportTemplate::band(BandType type)
{
    for (Band &b : bands)
        if (b.type == type)
            return &b;
    return nullptr;
}

// A named size replaces whatever width and height the file gave, in millimetres. An unknown name
// such as "Custom" keeps the given numbers.
static void applyPaperSize(PageSetup &p)
{
    static const QMap<QString, std::pair<double, double>> sizes = {
        {QStringLiteral("A4"), {210, 297}},        {QStringLiteral("A5"), {148, 210}},
        {QStringLiteral("B5"), {176, 250}},        {QStringLiteral("Letter"), {215.9, 279.4}},
        {QStringLiteral("Legal"), {215.9, 355.6}},
    };
    if (sizes.contains(p.size)) {
        p.width = sizes[p.size].first;
        p.height = sizes[p.size].second;
    }
}

// Checks run from the cheapest: byte size, JSON syntax, the format marker, then the version. An
// oversized or foreign file therefore fails before any of it is walked.
ReportTemplate ParseTemplate(const QByteArray &bytes)
{
    const QString top = QStringLiteral("template");
    if (bytes.size() > MaxTemplateBytes)
        fail(top, QStringLiteral("larger than %1 bytes").arg(MaxTemplateBytes));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        fail(top,
             QStringLiteral("not a template file (%1 at byte %2)")
                 .arg(error.errorString())
                 .arg(error.offset));
    if (!doc.isObject())
        fail(top, QStringLiteral("not a template file"));
    const QJsonObject o = doc.object();
    if (o.value(QStringLiteral("format")).toString() != QLatin1String("vorta-report"))
        fail(top, QStringLiteral("not a template file"));
    // An absent version reads as 0 and passes. A present one must be from 1 to 1000 and not above
    // TemplateVersion.
    const double version = number(o, "version", 0, 1, 1000, top);
    if (version > TemplateVersion)
        fail(top, QStringLiteral("made by a newer version (%1) of the program").arg(version));

    ReportTemplate r;
    r.title = text(o, "title", top);
    // Without a page object the template keeps PageSetup's defaults, and the printable-area check
    // is skipped.
    const QJsonValue pageValue = o.value(QStringLiteral("page"));
    if (!pageValue.isUndefined()) {
        const QString where = QStringLiteral("page");
        if (!pageValue.isObject())
            fail(where, QStringLiteral("must be an object"));
        const QJsonObject p = pageValue.toObject();
        r.page.size = text(p, "size", where, QStringLiteral("A4"));
        // Width and height are read before applyPaperSize so a named size can replace them. The
        // room check at the end then uses the final numbers.
        r.page.width = number(p, "width", 210, 10, MaxLength, where);
        r.page.height = number(p, "height", 297, 10, MaxLength, where);
        applyPaperSize(r.page);
        r.page.landscape = flag(p, "landscape", false, where);
        r.page.marginLeft = number(p, "marginLeft", 10, 0, 200, where);
        r.page.marginTop = number(p, "marginTop", 10, 0, 200, where);
        r.page.marginRight = number(p, "marginRight", 10, 0, 200, where);
        r.page.marginBottom = number(p, "marginBottom", 10, 0, 200, where);
        // columns arrives as a double and int() truncates it, so 2.7 gives 2 columns.
        r.page.columns = int(number(p, "columns", 1, 1, 50, where));
        r.page.columnGap = number(p, "columnGap", 0, 0, 200, where);
        // A page whose printableWidth or printableHeight comes out below 5 mm is refused.
        if (r.page.printableWidth() < 5 || r.page.printableHeight() < 5)
            fail(where, QStringLiteral("the margins leave no room to print"));
    }
    // Only the family and a positive size are merged into the template's default font. Bold,
    // italic and underline given at this level are checked but not kept.
    const FontSpec font = parseFont(o.value(QStringLiteral("font")), QStringLiteral("font"));
    if (!font.family.isEmpty())
        r.font.family = font.family;
    if (font.size > 0)
        r.font.size = font.size;
    const QJsonValue vars = o.value(QStringLiteral("variables"));
    if (!vars.isUndefined()) {
        if (!vars.isObject())
            fail(QStringLiteral("variables"), QStringLiteral("must be an object"));
        // Each variable maps a name to an expression text. Any non-string value fails the whole
        // load.
        const QJsonObject v = vars.toObject();
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!it.value().isString())
                fail(QStringLiteral("variables"),
                     QStringLiteral("%1 must be an expression text").arg(it.key()));
            r.variables.insert(it.key(), it.value().toString());
        }
    }
    // A missing or non-array bands value reads as an empty array, which gives a template with no
    // bands.
    const QJsonArray bands = o.value(QStringLiteral("bands")).toArray();
    if (bands.size() > MaxBands)
        fail(QStringLiteral("bands"), QStringLiteral("more than %1").arg(MaxBands));
    int objectCount = 0;
    for (int i = 0; i < bands.size(); ++i) {
        const QString where = QStringLiteral("band %1").arg(i + 1);
        if (!bands[i].isObject())
            fail(where, QStringLiteral("must be an object"));
        const QJsonObject b = bands[i].toObject();
        Band band;
        const QString type = text(b, "type", where);
        bool known = false;
        for (const auto &[t, name] : bandNames())
            if (name == type) {
                band.type = t;
                known = true;
            }
        if (!known)
            fail(where, QStringLiteral("unknown band type \"%1\"").arg(type));
        // band() sees only the bands appended so far, which is how a second band of the same type
        // is caught.
        if (r.band(band.type))
            fail(where, QStringLiteral("a second %1 band").arg(type));
        band.height = number(b, "height", 10, 0, MaxLength, where);
        const QJsonArray objects = b.value(QStringLiteral("objects")).toArray();
        // The count runs across all bands and is checked before this band's objects are parsed.
        objectCount += int(objects.size());
        if (objectCount > MaxObjects)
            fail(where, QStringLiteral("more than %1 objects in the template").arg(MaxObjects));
        for (int j = 0; j < objects.size(); ++j)
            band.objects << parseObject(objects[j],
                                        where + QStringLiteral(", object %1").arg(j + 1));
        r.bands << band;
    }
    return r;
}

// Always writes the current TemplateVersion and the whole page block.
QByteArray SerializeTemplate(const ReportTemplate &r)
{
    QJsonObject o;
    o.insert(QStringLiteral("format"), QStringLiteral("vorta-report"));
    o.insert(QStringLiteral("version"), TemplateVersion);
    o.insert(QStringLiteral("title"), r.title);
    QJsonObject page {{QStringLiteral("size"), r.page.size},
                      {QStringLiteral("width"), r.page.width},
                      {QStringLiteral("height"), r.page.height},
                      {QStringLiteral("landscape"), r.page.landscape},
                      {QStringLiteral("marginLeft"), r.page.marginLeft},
                      {QStringLiteral("marginTop"), r.page.marginTop},
                      {QStringLiteral("marginRight"), r.page.marginRight},
                      {QStringLiteral("marginBottom"), r.page.marginBottom}};
    // Columns and gap are written only for more than one column; the parser defaults them back to
    // 1 and 0 when absent.
    if (r.page.columns > 1) {
        page.insert(QStringLiteral("columns"), r.page.columns);
        page.insert(QStringLiteral("columnGap"), r.page.columnGap);
    }
    o.insert(QStringLiteral("page"), page);
    // The default font is always written, as an empty object when it has no family or size set.
    o.insert(QStringLiteral("font"), fontJson(r.font));
    if (!r.variables.isEmpty()) {
        QJsonObject v;
        for (auto it = r.variables.begin(); it != r.variables.end(); ++it)
            v.insert(it.key(), it.value());
        o.insert(QStringLiteral("variables"), v);
    }
    QJsonArray bands;
    for (const Band &b : r.bands) {
        QJsonArray objects;
        for (const ReportObject &obj : b.objects)
            objects << objectJson(obj);
        bands << QJsonObject {{QStringLiteral("type"), bandTypeName(b.type)},
                              {QStringLiteral("height"), b.height},
                              {QStringLiteral("objects"), objects}};
    }
    o.insert(QStringLiteral("bands"), bands);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// The heading and page number span the printable width of the default page, so they keep that
// width if the page setup changes afterwards. The footer text holds [Page]/[PageCount]
// placeholders to be filled at print time.
ReportTemplate BlankTemplate(const QString &title)
{
    ReportTemplate r;
    r.title = title;
    ReportObject heading;
    heading.rect = QRectF(0, 0, r.page.printableWidth(), 12);
    heading.text = title;
    heading.font.size = 16;
    heading.font.bold = true;
    heading.align = Qt::AlignHCenter | Qt::AlignVCenter;
    r.bands << Band {BandType::ReportTitle, 14, {heading}};
    r.bands << Band {BandType::PageHeader, 8, {}};
    r.bands << Band {BandType::DetailData, 6, {}};
    ReportObject pageNo;
    pageNo.rect = QRectF(0, 0, r.page.printableWidth(), 6);
    pageNo.text = QStringLiteral("[Page]/[PageCount]");
    pageNo.align = Qt::AlignHCenter | Qt::AlignVCenter;
    r.bands << Band {BandType::PageFooter, 8, {pageNo}};
    return r;
}

} // namespace vorta::reports
