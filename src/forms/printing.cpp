/*
 * Printing for windows. FillPrintMenu lists a module's templates, and GridTemplate builds a
 * template from what a grid shows. PrintTemplate loads, parses and lays out a stored template,
 * then hands it to CurrentPrintOutput. That output opens the preview or prints to the default
 * printer, both through setUpPrinter and paintAll. ReportManagerHook and CurrentPrintOutput return
 * function-local statics by reference, so other code can assign to them.
 */
#include "forms/printing.h"

#include "forms/datagrid.h"
#include "platform/connection.h"
#include "reports/reportstore.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSqlQuery>

namespace vorta {

void FillPrintMenu(QMenu *menu, Connection &book, const QString &moduleNo, bool listShown)
{
    // The menu is cleared first, so refilling it does not duplicate entries.
    menu->clear();
    const QList<TemplateRow> designed = ListTemplates(book, moduleNo);
    for (const TemplateRow &row : designed) {
        QAction *a = menu->addAction(row.reportName);
        // The object name carries the ReportNo, for example "Pm12".
        a->setObjectName(QStringLiteral("Pm%1").arg(row.reportNo));
    }
    // The grid entry is offered only when no template exists and a list is shown.
    if (designed.isEmpty() && listShown)
        menu->addAction(QStringLiteral("Print the list"))
            ->setObjectName(QString::fromLatin1(GridPrintEntry));
    // An empty hook means there is no manager, so the separator and the Designer entry are left
    // out.
    if (!ReportManagerHook())
        return;
    menu->addSeparator()->setObjectName(QStringLiteral("-"));
    menu->addAction(QStringLiteral("Design Report..."))->setObjectName(QStringLiteral("Designer"));
}

reports::ReportTemplate GridTemplate(const DataGrid &grid, const QString &title,
                                     const QString &condition, QVariantMap *variables)
{
    using namespace reports;
    ReportTemplate r;
    r.title = title;
    const DataSet *rows = grid.dataSet();
    QHeaderView *header = grid.horizontalHeader();
    struct Column
    {
        int logical;
        double width; // mm
    };
    QList<Column> columns;
    // A column is as wide as the operator made it on the screen, and at least as wide as its
    // caption and the texts of its first rows need in the print's font.
    constexpr double fontSize = 8;
    // This converts screen pixels to millimetres, and max(1) keeps a zero DPI from dividing by
    // zero. At 96 dpi, a 100 px column is about 26.5 mm.
    const double mmPerPixel = 25.4 / std::max(1, grid.logicalDpiX());
    QFont plain(r.font.family);
    plain.setPointSizeF(fontSize);
    QFont bold = plain;
    bold.setBold(true);
    // Measured on a device of 72 dots an inch, where a dot is a point.
    QImage points(1, 1, QImage::Format_RGB32);
    // 2835 dots per metre is 72 dpi, so the metrics come out in points, and advance × 25.4 / 72
    // turns them into millimetres.
    points.setDotsPerMeterX(2835);
    points.setDotsPerMeterY(2835);
    const QFontMetricsF plainMetrics(plain, &points), boldMetrics(bold, &points);
    const auto needs = [](const QFontMetricsF &m, const QString &text) {
        // 2.5 mm of padding is added to the text's advance.
        return m.horizontalAdvance(text) * 25.4 / 72 + 2.5;
    };
    double total = 0;
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        // Hidden and zero-width columns, and columns beyond the data set, are skipped. With no
        // data set, every column is skipped.
        if (header->isSectionHidden(c) || header->sectionSize(c) <= 0 || !rows
            || c >= rows->fieldCount())
            continue;
        const Field &field = rows->field(c);
        // The width starts at no less than 8 mm and grows to fit the caption, the footer and up to
        // the first 200 rows. It is then capped at 90 mm.
        double w = std::max(8.0, header->sectionSize(c) * mmPerPixel);
        w = std::max(w, needs(boldMetrics, field.displayLabel()));
        w = std::max(w, needs(boldMetrics, grid.footerText(c)));
        for (int row = 0; row < std::min(rows->rowCount(), 200); ++row)
            w = std::max(w, needs(plainMetrics, displayText(rows->value(row, c), field)));
        columns.append({c, std::min(w, 90.0)});
        total += columns.last().width;
    }
    r.page.landscape = total > r.page.printableWidth();
    // room is read after the orientation is chosen.
    const double room = r.page.printableWidth();
    // Too wide even across the page: columns and letters shrink together, so nothing is cut.
    const double scale = total > room ? room / total : 1.0;
    const double size = std::max(5.0, fontSize * scale);
    // The title and condition travel as variables, which the bracketed placeholders below show.
    variables->insert(QStringLiteral("GridTitle"), title);
    variables->insert(QStringLiteral("GridCondition"), condition.trimmed());

    ReportObject heading;
    heading.rect = QRectF(0, 0, room, 9);
    heading.text = QStringLiteral("[GridTitle]");
    heading.font.size = 14;
    heading.font.bold = true;
    heading.align = Qt::AlignHCenter | Qt::AlignVCenter;
    ReportObject conditionLine;
    conditionLine.rect = QRectF(0, 9, room, 6);
    conditionLine.text = QStringLiteral("[GridCondition]");
    conditionLine.font.size = 8;
    conditionLine.wordWrap = conditionLine.stretch = true;
    // The title band is 16 mm: a 9 mm heading and a 6 mm condition line that wraps and stretches.
    r.bands << Band {BandType::ReportTitle, 16, {heading, conditionLine}};

    Band captions {BandType::PageHeader, 7, {}};
    Band line {BandType::MasterData, 6, {}};
    Band footer {BandType::Summary, 7, {}};
    double x = 0;
    for (const Column &c : std::as_const(columns)) {
        // x advances by each scaled width, so the columns together span at most room.
        const double w = c.width * scale;
        const Field &field = rows->field(c.logical);
        const bool number = field.type == FieldType::Float || field.type == FieldType::Integer;
        const Qt::Alignment align = (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        // Variables are keyed by the logical column index, for example GridCaption3, so names stay
        // unique whatever the visual order.
        const QString n = QString::number(c.logical);
        ReportObject caption;
        caption.rect = QRectF(x, 0, w, 7);
        caption.text = QStringLiteral(" [GridCaption%1] ").arg(n);
        variables->insert(QStringLiteral("GridCaption%1").arg(n), field.displayLabel());
        caption.font.size = size;
        caption.font.bold = true;
        caption.align = Qt::AlignCenter;
        caption.frame = QStringLiteral("ltrb");
        caption.fill = QColor(235, 235, 235);
        captions.objects << caption;
        ReportObject cell;
        cell.rect = QRectF(x, 0, w, 6);
        // The cell names the field itself in brackets, while captions and footers name variables.
        cell.text = QStringLiteral(" [%1] ").arg(field.name);
        cell.font.size = size;
        cell.align = align;
        cell.frame = QStringLiteral("lrb");
        cell.numberFormat = field.displayFormat;
        // Dates print as yyyy-MM-dd, and other fields carry no date format.
        cell.dateFormat = field.type == FieldType::Date ? QStringLiteral("yyyy-MM-dd") : QString();
        line.objects << cell;
        const QString sum = grid.footerText(c.logical);
        ReportObject foot;
        foot.rect = QRectF(x, 0, w, 7);
        foot.text = QStringLiteral(" [GridFooter%1] ").arg(n);
        variables->insert(QStringLiteral("GridFooter%1").arg(n), sum);
        foot.font.size = size;
        foot.font.bold = true;
        // A footer reading "Total" is left-aligned, and other footers follow the column, with
        // numbers to the right.
        foot.align = sum == QLatin1String("Total") ? Qt::AlignLeft | Qt::AlignVCenter : align;
        foot.frame = QStringLiteral("lrb");
        footer.objects << foot;
        x += w;
    }
    r.bands << captions << line;
    // The summary band is added only when the grid shows its footer.
    if (grid.footerShown())
        r.bands << footer;
    ReportObject pageNo;
    pageNo.rect = QRectF(0, 0, room, 6);
    pageNo.text = QStringLiteral("[Page]/[PageCount]");
    pageNo.font.size = 8;
    pageNo.align = Qt::AlignHCenter | Qt::AlignVCenter;
    r.bands << Band {BandType::PageFooter, 8, {pageNo}};
    return r;
}

ReportManagerOpener &ReportManagerHook()
{
    static ReportManagerOpener open;
    return open;
}

static void setUpPrinter(QPrinter &printer, const reports::PreparedReport &report)
{
    // The page size comes from the report's millimetres, and FuzzyMatch lets a near-standard size
    // match a standard page.
    printer.setPageSize(QPageSize(QSizeF(report.page.width, report.page.height),
                                  QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch));
    printer.setPageOrientation(report.page.landscape ? QPageLayout::Landscape
                                                     : QPageLayout::Portrait);
    printer.setFullPage(true); // the template's margins are drawn by the engine
    printer.setDocName(report.title);
}

static void paintAll(QPrinter *printer, const reports::PreparedReport &report)
{
    QPainter painter(printer);
    for (int i = 0; i < report.pages.size(); ++i) {
        // newPage is called only between pages, since calling it before the first page would add a
        // blank one.
        if (i > 0)
            printer->newPage();
        reports::PaintPage(painter, report, i);
    }
}

void ShowPrintPreview(QWidget *parent, const reports::PreparedReport &report)
{
    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(printer, report);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(report.title);
    // report is captured by reference and used only while exec() runs.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&report](QPrinter *p) { paintAll(p, report); });
    dialog.resize(1000, 760);
    dialog.exec();
}

bool PrintToDefaultPrinter(const reports::PreparedReport &report, QString *error)
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    // With no default printer the result is false, with a message that points to the preview.
    if (info.isNull()) {
        if (error)
            *error = QStringLiteral("No printer is installed. Turn the print preview on to print "
                                    "or save as PDF from there.");
        return false;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    setUpPrinter(printer, report);
    printer.setCopyCount(1);
    paintAll(&printer, report);
    return true;
}

PrintOutput &CurrentPrintOutput()
{
    // The default output. Because it is returned by reference, tests can assign another one.
    static PrintOutput output
        = [](QWidget *parent, const reports::PreparedReport &report, bool preview) {
              // Without a printer the preview opens instead: from there the report can still
              // be saved as PDF, and nothing the operator asked for is silently lost.
              if (preview || QPrinterInfo::defaultPrinter().isNull()) {
                  ShowPrintPreview(parent, report);
                  return;
              }
              QString error;
              // The error is shown through a box sink parented to the caller's widget.
              if (!PrintToDefaultPrinter(report, &error))
                  MessageSink::boxes(parent).error(error);
          };
    return output;
}

bool PrintTemplate(QWidget *parent, Connection &book, int reportNo, const reports::ReportData &data,
                   bool preview, const MessageSink &messages)
{
    bool found = false;
    const QByteArray bytes = LoadTemplate(book, reportNo, &found);
    // The name is read before the check and used only for the error message and the title.
    const QString name
        = book.scalar(QStringLiteral("SELECT ReportName FROM XTReport WHERE ReportNo=:n"),
                      {{QStringLiteral("n"), reportNo}})
              .toString();
    if (!found) {
        messages.error(QStringLiteral("The print template is no longer there; the menu is "
                                      "refreshed when the window opens again."));
        return false;
    }
    reports::ReportTemplate report;
    try {
        // A damaged template is reported together with the parser's own message.
        report = reports::ParseTemplate(bytes);
    } catch (const reports::TemplateError &e) {
        messages.error(QStringLiteral("The print template \"%1\" cannot be read: %2")
                           .arg(name, QString::fromUtf8(e.what())));
        return false;
    }
    report.title = name;
    reports::PreparedReport prepared = reports::PrepareReport(report, data);
    // The title is set on both the template and the prepared report, which setUpPrinter and the
    // preview read.
    prepared.title = name;
    CurrentPrintOutput()(parent, prepared, preview);
    return true;
}

} // namespace vorta
