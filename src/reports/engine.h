#pragma once

#include "reports/reportmodel.h"

#include <QVariantMap>

class QPainter;
class QPaintDevice;

namespace vorta {
class DataSet;
}

namespace vorta::reports {

// What a window hands to a template: a one-row header any band can read (a bill's header),
// data set 1 for the master band (a list's rows), data set 2 for the detail band (a bill's
// lines), and the variables the system sets ("操作员", "查询条件").
struct ReportData
{
    const DataSet *header = nullptr;
    const DataSet *master = nullptr;
    const DataSet *detail = nullptr;
    QVariantMap variables;
};

// One thing to draw, placed on its page in millimetres, its text already worked out.
struct PreparedItem
{
    ReportObject object; // rect in page coordinates; text expanded
};

struct PreparedPage
{
    QList<PreparedItem> items;
};

struct PreparedReport
{
    PageSetup page;
    QString title;
    QList<PreparedPage> pages;
};

// Lays the template out over the data: the report title once, the page header on every page
// (column titles belong there, so they repeat), a master band per row of data set 1 and a
// detail band per row of data set 2, the summary at the end and the page footer at the
// bottom of every page. A band is never split across pages; stretching texts make their
// band taller. Needs a QGuiApplication (fonts).
PreparedReport PrepareReport(const ReportTemplate &report, const ReportData &data);

// The value of a template variable ("StortStr" …) over the data, or an empty text.
QString TemplateVariable(const ReportTemplate &report, const ReportData &data, const QString &name);

// Draws one page on a painter whose device is the page (its logical DPI gives the scale).
void PaintPage(QPainter &painter, const PreparedReport &report, int page);
// Writes every page to a PDF with its fonts embedded; false with error when it cannot.
bool WritePdf(const PreparedReport &report, const QString &fileName, QString *error = nullptr);

} // namespace vorta::reports
