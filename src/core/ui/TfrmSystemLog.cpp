/*
 * Window over the XTUserLog table, read by a RowLoader off the window's thread into m_log, which
 * the grid shows read-only. IniForm loads the whole log, and search turns the filter boxes into a
 * Condition through LogCondition and loads only its rows. m_shown holds the condition on screen,
 * so clearLog counts and hands ClearLog that same condition and then reloads the same view. The
 * scope line shows progress and, at the end, m_scopeText with the final count.
 */
#include "core/ui/TfrmSystemLog.h"

#include "core/dbroutines.h"
#include "core/dmfm.h"
#include "core/userlog.h"
#include "forms/datagrid.h"
#include "forms/datebox.h"
#include "forms/formcontext.h"
#include "platform/helpers.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vorta {

TfrmSystemLog::TfrmSystemLog(QWidget *parent)
    : TfrmRootMDI(QStringLiteral("frmSystemLog"), parent)
    , m_grid(new DataGrid(this))
    , m_from(new DateBox(this))
    , m_to(new DateBox(this))
    , m_computer(new QLineEdit(this))
    , m_content(new QLineEdit(this))
    , m_user(new QLineEdit(this))
    , m_scope(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Operator log"));
    // Both dates start at today, though the first load ignores them.
    for (DateBox *d : {m_from, m_to})
        d->setDate(QDate::currentDate());
    auto *layout = new QVBoxLayout(this);
    auto *filters = new QHBoxLayout;
    auto *left = new QFormLayout;
    left->addRow(QStringLiteral("From"), m_from);
    left->addRow(QStringLiteral("To"), m_to);
    auto *right = new QFormLayout;
    right->addRow(QStringLiteral("Computer"), m_computer);
    right->addRow(QStringLiteral("Explanation"), m_content);
    right->addRow(QStringLiteral("User Name"), m_user);
    filters->addLayout(left);
    filters->addLayout(right);
    auto *buttons = new QVBoxLayout;
    auto *searchButton = new QPushButton(QStringLiteral("Search"), this);
    auto *clearButton = new QPushButton(QStringLiteral("Clear log"), this);
    buttons->addWidget(searchButton);
    buttons->addWidget(clearButton);
    buttons->addWidget(makePrintButton(this));
    buttons->addStretch();
    filters->addLayout(buttons);
    layout->addLayout(filters);
    m_scope->setObjectName(QStringLiteral("scope"));
    layout->addWidget(m_scope);
    layout->addWidget(m_grid, 1);
    connect(searchButton, &QPushButton::clicked, this, &TfrmSystemLog::search);
    connect(clearButton, &QPushButton::clicked, this, &TfrmSystemLog::clearLog);
    m_grid->setDataSet(&m_log);
    m_grid->dataModel()->setReadOnly(true);
    m_grid->messages = messages;
    connect(&m_loader, &RowLoader::progress, this, [this](int rows) {
        m_scope->setText(QStringLiteral("Reading the log: %1 entries so far…").arg(rows));
    });
    connect(&m_loader, &RowLoader::finished, this,
            [this](int rows) { m_scope->setText(m_scopeText.arg(rows)); });
    // On failure the scope line is cleared and the error shown.
    connect(&m_loader, &RowLoader::failed, this, [this](const QString &message) {
        m_scope->clear();
        messages.error(message);
    });
}

// Printing is refused while no row is loaded.
bool TfrmSystemLog::CanPrint()
{
    if (m_log.rowCount() > 0)
        return true;
    messages.hint(QStringLiteral("No data can be print!"));
    return false;
}

reports::ReportData TfrmSystemLog::PrintData()
{
    reports::ReportData data;
    data.master = &m_log;
    return data;
}

void TfrmSystemLog::IniForm()
{
    FormContext &context = FormContext::current();
    // Without a data module nothing is built or loaded.
    if (!context.dmfm)
        return;
    BuildPrintMenu();
    initDbGrid(m_grid, QStringLiteral("frmSystemLog"));
    // An empty condition has no SQL and no parameters, which load and clearLog read as the whole
    // log.
    m_shown = {};
    // The window opens on the whole log, whatever the date boxes say: it says so.
    load(QString(),
         QStringLiteral("The whole log is shown: %1 entries. Search to show some "
                        "days only."));
}

// An empty where reads every row; the parameters always come from m_shown, so it must be set
// before this call. Rows come ordered by ActionDate.
void TfrmSystemLog::load(const QString &where, const QString &scopeText)
{
    Connection &conn = FormContext::current().dmfm->PADOConnetion1();
    m_scopeText = scopeText;
    m_scope->setText(QStringLiteral("Reading the log…"));
    m_loader.start(conn.profile(), conn.databaseName(),
                   QStringLiteral("Select UserNo, ActionDate, Computer, ActionContent From "
                                  "XTUserLog")
                       + (where.isEmpty() ? QString() : QStringLiteral(" Where ") + where)
                       + QStringLiteral(" Order By ActionDate"),
                   m_shown.params, &m_log);
}

LogSearch TfrmSystemLog::currentSearch() const
{
    return {m_from->date(), m_to->date(), m_computer->text(), m_content->text(), m_user->text()};
}

void TfrmSystemLog::setSearch(const LogSearch &s)
{
    m_from->setDate(s.from);
    m_to->setDate(s.to);
    m_computer->setText(s.computer);
    m_content->setText(s.content);
    m_user->setText(s.userName);
}

void TfrmSystemLog::search()
{
    const LogSearch s = currentSearch();
    // Missing dates or a start after the end is refused before any query.
    if (!s.from.isValid() || !s.to.isValid() || s.from > s.to) {
        messages.hint(QStringLiteral("Plear choose the beginning date!"));
        return;
    }
    Connection &conn = FormContext::current().dmfm->PADOConnetion1();
    m_shown = LogCondition(conn, s);
    // The dates fill %1 and %2 and the literal "%1" fills %3, leaving a placeholder that the
    // finished signal fills with the count.
    load(m_shown.sql,
         QStringLiteral("The log from %1 to %2 is shown: %3 entries.")
             .arg(s.from.toString(QString::fromLatin1(DateFormat)),
                  s.to.toString(QString::fromLatin1(DateFormat)), QStringLiteral("%1")));
}

void TfrmSystemLog::clearLog()
{
    FormContext &context = FormContext::current();
    Connection &conn = context.dmfm->PADOConnetion1();
    // Only a system user may clear; without a session nobody may.
    if (!context.session || !IsSystemUser(conn, context.session->UserCode)) {
        messages.hint(QStringLiteral("Only system administrator can use this function!"));
        return;
    }
    int rows = 0;
    try {
        // The count uses the same condition as the deletion; with none, 1=1 counts the whole log.
        rows = conn.scalar(QStringLiteral("Select COUNT(*) From XTUserLog Where ")
                               + (m_shown.sql.isEmpty() ? QStringLiteral("1=1") : m_shown.sql),
                           m_shown.params)
                   .toInt();
    } catch (const DbError &e) {
        messages.error(e.message());
        return;
    }
    if (!messages.ask(QStringLiteral("Are you sure to clear the log shown? %1 entries will be "
                                     "deleted.")
                          .arg(rows)))
        return;
    try {
        ClearLog(conn, *context.session, m_shown);
    } catch (const DbError &e) {
        messages.error(e.message());
        return;
    }
    // Reloads the same kind of view; search reads the filter boxes again rather than reusing
    // m_shown.
    if (m_shown.sql.isEmpty())
        IniForm();
    else
        search();
}

QString TfrmSystemLog::scope() const
{
    return m_scope->text();
}

} // namespace vorta
