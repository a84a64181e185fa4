#include "forms/printing.h"

#include "platform/connection.h"
#include "reports/reportstore.h"

#include <QMenu>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSqlQuery>

namespace vorta {

void FillPrintMenu(QMenu *menu, Connection &book, const QString &moduleNo)
{
    menu->clear();
    for (const TemplateRow &row : ListTemplates(book, moduleNo)) {
        QAction *a = menu->addAction(row.reportName);
        a->setObjectName(QStringLiteral("Pm%1").arg(row.reportNo));
    }
    if (!ReportManagerHook())
        return;
    menu->addSeparator()->setObjectName(QStringLiteral("-"));
    menu->addAction(QStringLiteral("Design Report..."))->setObjectName(QStringLiteral("Designer"));
}

ReportManagerOpener &ReportManagerHook()
{
    static ReportManagerOpener open;
    return open;
}

static void setUpPrinter(QPrinter &printer, const reports::PreparedReport &report)
{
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
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&report](QPrinter *p) { paintAll(p, report); });
    dialog.resize(1000, 760);
    dialog.exec();
}

bool PrintToDefaultPrinter(const reports::PreparedReport &report, QString *error)
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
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
    static PrintOutput output
        = [](QWidget *parent, const reports::PreparedReport &report, bool preview) {
              // Without a printer the preview opens instead: from there the report can still
              // be saved as PDF, and nothing the operator asked for is silently lost.
              if (preview || QPrinterInfo::defaultPrinter().isNull()) {
                  ShowPrintPreview(parent, report);
                  return;
              }
              QString error;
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
        report = reports::ParseTemplate(bytes);
    } catch (const reports::TemplateError &e) {
        messages.error(QStringLiteral("The print template \"%1\" cannot be read: %2")
                           .arg(name, QString::fromUtf8(e.what())));
        return false;
    }
    report.title = name;
    reports::PreparedReport prepared = reports::PrepareReport(report, data);
    prepared.title = name;
    CurrentPrintOutput()(parent, prepared, preview);
    return true;
}

} // namespace vorta
