/*
 * Installs the report-manager hook, which runs a modal TfrmReportDesign over the book, session,
 * module number and data it is handed, passing on its message sink, then registers the query
 * windows.
 */
#include "reports/ui/reportwindows.h"

#include "forms/printing.h"
#include "reports/ui/TfrmReportDesign.h"
#include "reports/ui/TfrmRootReport.h"

namespace vorta {

void RegisterReportsWindows()
{
    ReportManagerHook()
        = [](QWidget *parent, Connection &book, const Session &session, const QString &moduleNo,
             const reports::ReportData &data, const MessageSink &messages) {
              TfrmReportDesign manager(book, session, moduleNo, data, parent);
              manager.messages = messages;
              manager.exec();
          };
    RegisterQueryWindows();
}

} // namespace vorta
