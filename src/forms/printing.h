#pragma once

#include "forms/messagesink.h"
#include "reports/engine.h"

#include <functional>

class QMenu;
class QWidget;

namespace vorta {

class Connection;
class DataGrid;
struct Session;

// A window's print menu: one entry per template of its module ("Pm" + ReportNo, captioned
// with the name) or, when there is none and the window shows a list, "Print the list"
// ("PmGrid"); a separator, and "Design Report..." ("Designer") when the template manager is
// there to open.
void FillPrintMenu(QMenu *menu, Connection &book, const QString &moduleNo, bool listShown = false);
inline constexpr const char *GridPrintEntry = "PmGrid";

// A template that prints what a grid shows: the title and the condition, the visible columns
// with their captions and widths (landscape and narrowed when they do not fit), a row per
// line and the footer. Its texts travel in *variables, so no caption is read as an expression.
reports::ReportTemplate GridTemplate(const DataGrid &grid, const QString &title,
                                     const QString &condition, QVariantMap *variables);

// The template manager behind "Design Report...". The report windows' library provides it;
// unset, print menus leave the entry out.
using ReportManagerOpener = std::function<void(
    QWidget *parent, Connection &book, const Session &session, const QString &moduleNo,
    const reports::ReportData &data, const MessageSink &messages)>;
ReportManagerOpener &ReportManagerHook();

// Where a laid-out report goes: the preview (with its own print button) or straight to the
// default printer, one copy. Tests replace it to look at the pages instead.
using PrintOutput
    = std::function<void(QWidget *parent, const reports::PreparedReport &report, bool preview)>;
PrintOutput &CurrentPrintOutput();
void ShowPrintPreview(QWidget *parent, const reports::PreparedReport &report);
bool PrintToDefaultPrinter(const reports::PreparedReport &report, QString *error);

// Loads a template of the book, lays it out over the data and sends it to the output. The
// report title is the template's name. False (with the message shown) when the template is
// gone or damaged.
bool PrintTemplate(QWidget *parent, Connection &book, int reportNo, const reports::ReportData &data,
                   bool preview, const MessageSink &messages);

} // namespace vorta
