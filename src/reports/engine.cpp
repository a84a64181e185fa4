/*
 * Lays a report template out onto pages and then paints those pages. PrepareReport runs a Layout
 * over the template's bands: each text is evaluated with a RowScope for the current row, stretched
 * texts grow to the height they need, and a new page starts when a band would run into the footer.
 * If any text mentions the page count, the layout runs a second time with the real count.
 * PaintPage converts one page's prepared millimetre rectangles to device pixels, and WritePdf
 * calls it page by page into a PDF written through a QSaveFile.
 */
#include "reports/engine.h"

#include "platform/dataset.h"
#include "reports/barcode.h"
#include "reports/expression.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryFile>

namespace vorta::reports {

namespace {

// Text is measured at this resolution and the PDF is written at it, so measured heights match what
// is printed.
constexpr double LayoutDpi = 1200;
constexpr double mmPerInch = 25.4;

// The values a band's texts read: its row, then the master row, then the header, then the
// template's and the host's variables.
class RowScope : public Scope
{
public:
    // One Context is shared by every RowScope of a layout; it holds the page numbers and the
    // variable cache, which newPage clears.
    struct Context
    {
        const ReportData *data = nullptr;
        const ReportTemplate *report = nullptr;
        int page = 1, pageCount = 1;
        const DataSet *summed = nullptr; // the rows SUM and its kin run over
        // These are mutable so that const lookups can cache template variables and count their
        // nesting.
        mutable QHash<QString, QVariant> variableCache;
        mutable int variableDepth = 0;
    };

    // rows and row are the data set and row this scope reads, and masterRow is the master row in
    // effect. A scope with rows null, used for title, header, footer and summary, reads only the
    // master row, the header and the variables.
    RowScope(const Context &c, const DataSet *rows, int row, int masterRow = -1)
        : m_c(c)
        , m_rows(rows)
        , m_row(row)
        , m_masterRow(masterRow)
    { }

    std::optional<QVariant> lookup(const QString &name) const override
    {
        const ReportData &d = *m_c.data;
        // A qualified name reads that data set only.
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        // A name such as master.Total goes straight to that set; a leading dot or an unknown
        // prefix falls through to the plain lookup with the whole name.
        if (dot > 0) {
            const QString set = name.left(dot).toLower(), field = name.mid(dot + 1);
            if (set == QLatin1String("header"))
                return fieldOf(d.header, 0, field);
            if (set == QLatin1String("master"))
                return fieldOf(d.master, m_rows == d.master ? m_row : m_masterRow, field);
            if (set == QLatin1String("detail"))
                return fieldOf(d.detail, m_rows == d.detail ? m_row : -1, field);
        }
        // Unqualified names are searched nearest first, so a detail field hides a master or header
        // field of the same name, and any data field hides a variable.
        if (auto v = fieldOf(m_rows, m_row, name))
            return v;
        if (m_rows != d.master)
            if (auto v = fieldOf(d.master, m_masterRow, name))
                return v;
        if (auto v = fieldOf(d.header, 0, name))
            return v;
        // Template variables match without case and are evaluated as expressions; host variables
        // are returned as given, wrapped in HostValue.
        for (auto it = m_c.report->variables.begin(); it != m_c.report->variables.end(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                return templateVariable(it.key(), it.value());
        for (auto it = d.variables.begin(); it != d.variables.end(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                return HostValue(it.value());
        return std::nullopt;
    }

    // Visits every row of the summed set, each in its own scope with the same master row; with no
    // summed set it visits nothing.
    void forEachRow(const std::function<void(const Scope &)> &fn) const override
    {
        if (!m_c.summed)
            return;
        for (int r = 0; r < m_c.summed->rowCount(); ++r)
            fn(RowScope(m_c, m_c.summed, r, m_masterRow));
    }

    int page() const override { return m_c.page; }
    int pageCount() const override { return m_c.pageCount; }
    // Rows are counted from 1, and a scope with no row (-1) reports 0.
    int line() const override { return m_row + 1; }

private:
    static std::optional<QVariant> fieldOf(const DataSet *set, int row, const QString &name)
    {
        if (!set)
            return std::nullopt;
        const int f = set->fieldIndex(name);
        if (f < 0)
            return std::nullopt;
        // A known field with no current row reads as null rather than as unknown, so the lookup
        // stops there instead of falling back to another set.
        if (row < 0 || row >= set->rowCount())
            return QVariant();
        if (set->field(f).masked) // hidden cost prints hidden
            return QVariant(QString::fromLatin1(MaskedText));
        return set->value(row, f);
    }

    QVariant templateVariable(const QString &name, const QString &source) const
    {
        // A variable may read the row it is printed on: its value is kept per row.
        const QString key = QStringLiteral("%1|%2|%3|%4")
                                .arg(name)
                                .arg(quintptr(m_rows))
                                .arg(m_row)
                                .arg(m_masterRow);
        const auto cached = m_c.variableCache.constFind(key);
        if (cached != m_c.variableCache.constEnd())
            return *cached;
        // Each nested evaluation raises the depth, and past 16 levels the lookup throws instead of
        // recursing without end.
        if (m_c.variableDepth > 16) // variables naming each other in a ring
            throw ExpressionError("variables refer to each other in a ring");
        ++m_c.variableDepth;
        QVariant v;
        // The depth is restored before rethrowing, so a failed variable does not leave later
        // lookups nearer the limit; a failed result is never cached.
        try {
            v = Expression::parse(source).evaluate(*this);
        } catch (...) {
            --m_c.variableDepth;
            throw;
        }
        --m_c.variableDepth;
        m_c.variableCache.insert(key, v);
        return v;
    }

    // Every scope refers to the layout's single context, so no scope may outlive it.
    const Context &m_c;
    const DataSet *m_rows;
    int m_row;
    int m_masterRow;
};

// An empty family or a non-positive size falls back to the base, and the size falls back to 10
// points when both are unset. Two CJK families follow as fallbacks for characters the chosen
// family lacks.
QFont resolveFont(const FontSpec &f, const FontSpec &base)
{
    QFont font;
    font.setFamilies({f.family.isEmpty() ? base.family : f.family,
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSizeF(f.size > 0 ? f.size : (base.size > 0 ? base.size : 10));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    return font;
}

const QImage &referenceDevice()
{
    static const QImage image = [] {
        QImage i(8, 8, QImage::Format_RGB32);
        // 1200 dpi is 1200 / 25.4 * 1000, about 47244 dots per metre, so font metrics come out in
        // layout pixels without needing a screen or printer.
        const int dpm = int(LayoutDpi / mmPerInch * 1000);
        i.setDotsPerMeterX(dpm);
        i.setDotsPerMeterY(dpm);
        return i;
    }();
    return image;
}

int textFlags(const ReportObject &o)
{
    // Alignment flags pass through unchanged, and word wrap is added only for wrapping objects.
    return int(o.align) | (o.wordWrap ? Qt::TextWordWrap : 0);
}

// The height in mm a text needs in its object's width.
double textHeight(const ReportObject &o, const QString &text, const FontSpec &base)
{
    const QFontMetricsF fm(resolveFont(o.font, base), &referenceDevice());
    const double px = LayoutDpi / mmPerInch;
    // The width becomes pixels at about 47.24 per mm, so a 40 mm box is about 1890 pixels wide.
    // The height is left practically unbounded so the rectangle reports the full wrapped height.
    const QRectF r = fm.boundingRect(QRectF(0, 0, o.rect.width() * px, 1e7), textFlags(o), text);
    return r.height() / px + 0.5; // a little air below the last line
}

class Layout
{
public:
    // pageCount is what scopes report as the page count during this run; the first run passes 1.
    Layout(const ReportTemplate &report, const ReportData &data, int pageCount)
        : m_report(report)
        , m_data(data)
    {
        m_ctx.data = &data;
        m_ctx.report = &report;
        m_ctx.pageCount = pageCount;
        m_out.page = report.page;
        m_out.title = report.title;
        m_footer = report.band(BandType::PageFooter);
    }

    // Bands are placed in a fixed order: the title, then each master row followed by every detail
    // row, or detail rows alone without a master band, then the summary and the last footer.
    // Earlier footers are added at each page break.
    PreparedReport run()
    {
        const Band *title = m_report.band(BandType::ReportTitle);
        const Band *master = m_report.band(BandType::MasterData);
        const Band *detail = m_report.band(BandType::DetailData);
        const Band *summary = m_report.band(BandType::Summary);
        // Sums run over the innermost data that is printed.
        m_ctx.summed
            = detail && m_data.detail ? m_data.detail : (master ? m_data.master : m_data.detail);
        newPage();
        if (title)
            place(*title, RowScope(m_ctx, nullptr, -1, 0));
        if (master && m_data.master) {
            for (int r = 0; r < m_data.master->rowCount(); ++r) {
                placeData(*master, RowScope(m_ctx, m_data.master, r, r));
                if (detail && m_data.detail)
                    for (int d = 0; d < m_data.detail->rowCount(); ++d)
                        placeData(*detail, RowScope(m_ctx, m_data.detail, d, r));
            }
        } else if (detail && m_data.detail) {
            for (int d = 0; d < m_data.detail->rowCount(); ++d)
                placeData(*detail, RowScope(m_ctx, m_data.detail, d, 0));
        }
        // Flushes a partly filled row of labels so the summary starts below it.
        endColumns();
        if (summary)
            place(*summary, RowScope(m_ctx, nullptr, -1, 0));
        finishPage();
        return m_out;
    }

private:
    double footerHeight() const { return m_footer ? m_footer->height : 0; }
    // Bands must end above the footer's space, which is reserved on every page whether or not a
    // footer is printed there yet.
    double bottom() const { return m_report.page.printableHeight() - footerHeight(); }

    // The items of a band at (x, y) and its printed height.
    QList<PreparedItem> build(const Band &band, const Scope &scope, double x, double y,
                              double *height)
    {
        QList<PreparedItem> items;
        // The band's own height is a minimum; objects reaching below it, or texts stretched to
        // fit, make the band taller.
        double h = band.height;
        for (const ReportObject &o : band.objects) {
            PreparedItem item {o};
            if (o.type == ObjectType::Text || o.type == ObjectType::Barcode)
                item.object.text = m_expander.expand(o.text, scope, o.numberFormat, o.dateFormat);
            // Only wrapping stretch texts grow, and they never shrink below their designed height.
            if (o.type == ObjectType::Text && o.stretch && o.wordWrap)
                item.object.rect.setHeight(
                    std::max(o.rect.height(), textHeight(o, item.object.text, m_report.font)));
            h = std::max(h, item.object.rect.bottom());
            items << item;
        }
        for (PreparedItem &item : items) {
            // Framed cells of a stretched row grow with it, so the grid lines stay closed.
            if (item.object.type == ObjectType::Text && !item.object.frame.isEmpty()
                && item.object.rect.bottom() >= band.height - 0.01)
                item.object.rect.setBottom(h);
            // Items are shifted by x and y here; place passes 0, 0 and shifts them itself once it
            // knows where the band goes.
            item.object.rect.translate(x, y);
        }
        *height = h;
        return items;
    }

    void newPage()
    {
        m_out.pages << PreparedPage();
        // Page numbers count from 1, and clearing the cache makes variables that read the page
        // number evaluate again on the new page.
        m_ctx.page = int(m_out.pages.size());
        m_ctx.variableCache.clear();
        m_y = 0;
        if (const Band *header = m_report.band(BandType::PageHeader)) {
            if (m_ctx.page == 1 && m_report.band(BandType::ReportTitle))
                m_pendingHeader = true; // after the title on the first page
            else
                place(*header, RowScope(m_ctx, nullptr, -1, 0), false);
        }
        // m_top marks where data starts, which lets place tell an empty page from one that already
        // holds bands.
        m_top = m_y;
    }

    void finishPage()
    {
        if (m_footer) {
            double h = 0;
            const RowScope scope(m_ctx, nullptr, -1, 0);
            // The footer is pinned to the bottom of the printable area however far the page was
            // filled.
            m_out.pages.last().items << build(
                *m_footer, scope, 0, m_report.page.printableHeight() - m_footer->height, &h);
        }
    }

    // Places a band, starting a new page first when it does not fit. A band taller than a
    // whole page goes on a fresh page and is cut there rather than looping forever.
    void place(const Band &band, const Scope &scope, bool mayBreak = true)
    {
        double h = 0;
        QList<PreparedItem> items = build(band, scope, 0, 0, &h);
        // With data starting at 20 mm and the bottom at 250 mm, a 30 mm band at m_y 230 moves to a
        // new page, while a 300 mm band at m_y 20 stays and runs past the bottom.
        if (mayBreak && m_y + h > bottom() && m_y > m_top) {
            finishPage();
            newPage();
        }
        for (PreparedItem &item : items)
            item.object.rect.translate(0, m_y);
        m_out.pages.last().items << items;
        m_y += h;
        // After the title on page 1 the held-back header follows, and m_top moves below it so the
        // first data band sees an empty page.
        if (m_pendingHeader && &band == m_report.band(BandType::ReportTitle)) {
            m_pendingHeader = false;
            place(*m_report.band(BandType::PageHeader), RowScope(m_ctx, nullptr, -1, 0), false);
            m_top = m_y;
        }
    }

    // Data rows: one after another, or side by side on label sheets.
    void placeData(const Band &band, const Scope &scope)
    {
        const int columns = m_report.page.columns;
        if (columns <= 1) {
            place(band, scope);
            return;
        }
        // Each label column gets the printable width less the gaps, shared evenly: 190 mm, 3
        // columns and a 5 mm gap give (190 - 10) / 3 = 60 mm.
        const double width
            = (m_report.page.printableWidth() - m_report.page.columnGap * (columns - 1)) / columns;
        double h = 0;
        QList<PreparedItem> items = build(band, scope, 0, 0, &h);
        // Only the first label of a row can start a new page, and later labels share its y.
        if (m_column == 0 && m_y + h > bottom() && m_y > m_top) {
            finishPage();
            newPage();
        }
        // Labels are shifted right by whole columns plus gaps; the band's objects are not scaled
        // to the column width.
        const double x = m_column * (width + m_report.page.columnGap);
        for (PreparedItem &item : items)
            item.object.rect.translate(x, m_y);
        m_out.pages.last().items << items;
        // The row advances by its tallest label once the last column fills or endColumns is
        // called.
        m_rowHeight = std::max(m_rowHeight, h);
        if (++m_column == columns)
            endColumns();
    }

    void endColumns()
    {
        if (m_column > 0) {
            m_y += m_rowHeight;
            m_column = 0;
            m_rowHeight = 0;
        }
    }

    const ReportTemplate &m_report;
    const ReportData &m_data;
    RowScope::Context m_ctx;
    PreparedReport m_out;
    TextExpander m_expander;
    const Band *m_footer = nullptr;
    double m_y = 0, m_top = 0;
    bool m_pendingHeader = false;
    int m_column = 0;
    double m_rowHeight = 0;
};

bool mentionsPageCount(const ReportTemplate &report)
{
    // Any object text containing either word, in any case, counts, whether or not it is part of an
    // expression.
    for (const Band &b : report.bands)
        for (const ReportObject &o : b.objects)
            if (o.text.contains(QLatin1String("PageCount"), Qt::CaseInsensitive)
                || o.text.contains(QLatin1String("TotalPages"), Qt::CaseInsensitive))
                return true;
    return false;
}

void drawFrame(QPainter &p, const QRectF &r, const ReportObject &o, double px)
{
    if (o.frame.isEmpty())
        return;
    // The pen is at least one device pixel wide so hairline frames still show, and each of l, t, r
    // and b in frame draws that side.
    p.setPen(QPen(o.color, std::max(o.frameWidth * px, 1.0)));
    if (o.frame.contains(QLatin1Char('l')))
        p.drawLine(r.topLeft(), r.bottomLeft());
    if (o.frame.contains(QLatin1Char('t')))
        p.drawLine(r.topLeft(), r.topRight());
    if (o.frame.contains(QLatin1Char('r')))
        p.drawLine(r.topRight(), r.bottomRight());
    if (o.frame.contains(QLatin1Char('b')))
        p.drawLine(r.bottomLeft(), r.bottomRight());
}

void drawBarcode(QPainter &p, const QRectF &r, const ReportObject &o, const FontSpec &base,
                 double px)
{
    QString error;
    const BarcodeShape shape = EncodeBarcode(o.symbology, o.text, &error);
    if (!shape.isValid()) {
        p.setPen(Qt::red);
        p.setFont(resolveFont(o.font, base));
        p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, error);
        return;
    }
    QRectF area = r;
    QFont font = resolveFont(o.font, base);
    const bool text = o.showText && !shape.twoDimensional;
    double textH = 0;
    if (text) {
        textH = QFontMetricsF(font, p.device()).height();
        // The caption takes one line of the font's height, but the bars always keep at least half
        // the box.
        area.setHeight(std::max(r.height() - textH, r.height() / 2));
    }
    // Two-dimensional codes keep square modules; linear ones fill the width.
    double sx = area.width() / shape.size.width(), sy = area.height() / shape.size.height();
    if (shape.twoDimensional)
        sx = sy = std::min(sx, sy);
    // The code is centred horizontally and aligned to the top of its area.
    const QPointF origin(area.x() + (area.width() - shape.size.width() * sx) / 2, area.y());
    p.setPen(Qt::NoPen);
    p.setBrush(o.color);
    for (const QRectF &bar : shape.bars)
        p.drawRect(QRectF(origin.x() + bar.x() * sx, origin.y() + bar.y() * sy, bar.width() * sx,
                          bar.height() * sy));
    p.setBrush(Qt::NoBrush);
    if (text) {
        p.setPen(o.color);
        p.setFont(font);
        p.drawText(QRectF(r.x(), area.bottom(), r.width(), textH), Qt::AlignCenter, o.text);
    }
    (void)px;
}

} // namespace

PreparedReport PrepareReport(const ReportTemplate &report, const ReportData &data)
{
    // The first run lays out with a page count of 1; a second run with the true count happens only
    // when some text mentions the count and there is more than one page.
    PreparedReport out = Layout(report, data, 1).run();
    // Page counts are known only once everything is laid out.
    if (mentionsPageCount(report) && out.pages.size() != 1)
        out = Layout(report, data, int(out.pages.size())).run();
    return out;
}

QString TemplateVariable(const ReportTemplate &report, const ReportData &data, const QString &name)
{
    // Outside a layout the scope sees page 1 of 1, the header, master row 0 and no rows to sum,
    // and an expression error gives an empty string instead of throwing.
    RowScope::Context c;
    c.data = &data;
    c.report = &report;
    try {
        const auto v = RowScope(c, nullptr, -1, 0).lookup(name);
        return v ? FormatValue(*v) : QString();
    } catch (const ExpressionError &) {
        return {};
    }
}

void PaintPage(QPainter &p, const PreparedReport &report, int page)
{
    // Millimetres become device pixels through separate scale factors for each axis.
    const double px = p.device()->logicalDpiX() / mmPerInch;
    const double py = p.device()->logicalDpiY() / mmPerInch;
    // Prepared rectangles are relative to the printable area, so the left and top margins are
    // added here.
    const QPointF origin(report.page.marginLeft * px, report.page.marginTop * py);
    const FontSpec base {QStringLiteral("WenQuanYi Micro Hei"), 10};
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    // An out-of-range page gives a default page with no items, so nothing is drawn.
    for (const PreparedItem &item : report.pages.value(page).items) {
        const ReportObject &o = item.object;
        const QRectF r(origin.x() + o.rect.x() * px, origin.y() + o.rect.y() * py,
                       o.rect.width() * px, o.rect.height() * py);
        switch (o.type) {
        case ObjectType::Text:
            if (o.fill.isValid())
                p.fillRect(r, o.fill);
            p.setPen(o.color);
            p.setFont(resolveFont(o.font, base));
            {
                const double pad = 0.5 * px; // text stays clear of its frame
                p.drawText(r.adjusted(pad, 0, -pad, 0), textFlags(o), o.text);
            }
            drawFrame(p, r, o, px);
            break;
        case ObjectType::Line:
            p.setPen(QPen(o.color, std::max(o.frameWidth * px, 1.0)));
            // A line runs from its rect's top-left to its bottom-right corner, so a zero-height
            // rect draws a horizontal line.
            p.drawLine(r.topLeft(), r.bottomRight());
            break;
        case ObjectType::Rect:
            p.setPen(o.frameWidth > 0 ? QPen(o.color, std::max(o.frameWidth * px, 1.0))
                                      : QPen(Qt::NoPen));
            p.setBrush(o.fill.isValid() ? QBrush(o.fill) : QBrush(Qt::NoBrush));
            p.drawRect(r);
            p.setBrush(Qt::NoBrush);
            break;
        case ObjectType::Picture: {
            // Picture bytes are decoded on every paint; undecodable data draws nothing, not even
            // the frame.
            const QImage image = QImage::fromData(o.picture);
            if (image.isNull())
                break;
            QRectF target = r;
            if (o.keepAspect) {
                const QSizeF s = QSizeF(image.size()).scaled(r.size(), Qt::KeepAspectRatio);
                target = QRectF(r.x() + (r.width() - s.width()) / 2,
                                r.y() + (r.height() - s.height()) / 2, s.width(), s.height());
            }
            p.drawImage(target, image);
            drawFrame(p, r, o, px);
            break;
        }
        case ObjectType::Barcode:
            drawBarcode(p, r, o, base, px);
            break;
        }
    }
    p.restore();
}

bool WritePdf(const PreparedReport &report, const QString &fileName, QString *error)
{
    // Written beside the target and moved over it at the end: a failed print leaves the
    // old file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString());
        return false;
    }
    {
        QPdfWriter writer(&file);
        writer.setTitle(report.title);
        writer.setCreator(QStringLiteral("Vorta"));
        // Writing at the layout resolution keeps device pixels per mm equal to those used to
        // measure text.
        writer.setResolution(int(LayoutDpi));
        writer.setPageSize(QPageSize(QSizeF(report.page.pageWidth(), report.page.pageHeight()),
                                     QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
        // Page margins are zero because PaintPage already offsets by the template's own margins.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        for (int i = 0; i < report.pages.size(); ++i) {
            if (i > 0)
                writer.newPage();
            PaintPage(painter, report, i);
        }
        // The painter ends and the writer is destroyed before commit, so all page data is in the
        // file before it is moved into place.
        painter.end();
    }
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString());
        return false;
    }
    return true;
}

} // namespace vorta::reports
