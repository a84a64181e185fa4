/*
 * Stores and fetches print templates in the XTReport table of a book, one row per template keyed
 * by ReportNo and grouped by ModuleNo. Plain reads go straight through the connection, while
 * adding, merging and restoring run inside runCommand, so their several statements share one
 * transaction. Rename and delete first look the row up only to choose the operator's message, then
 * repeat the IsDefault test inside the changing statement itself. A row that became shipped or
 * vanished in between is therefore still refused and reported. Template bytes pass through
 * untouched; parsing is left to the callers.
 */
#include "reports/reportstore.h"

#include "core/mastertable.h"

#include "core/rights.h"
#include "core/session.h"
#include "platform/connection.h"

#include <QFileInfo>
#include <QSqlQuery>

namespace vorta {

namespace {

// Expects the column order ReportNo, ModuleNo, ReportName, IsDefault used by every SELECT here. A
// NULL IsDefault has already become 0 through COALESCE, so any nonzero value marks a shipped row.
TemplateRow rowOf(const Query &q)
{
    return {q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(),
            q.value(3).toInt() != 0};
}

// An empty optional means no row has that number, which lets the callers tell a deleted template
// from a shipped one.
std::optional<TemplateRow> findRow(Connection &book, int reportNo)
{
    Query q = book.exec(QStringLiteral("SELECT ReportNo,ModuleNo,ReportName,"
                                       "COALESCE(IsDefault,0) FROM XTReport WHERE "
                                       "ReportNo=:n"),
                        {{QStringLiteral("n"), reportNo}});
    if (!q.next())
        return std::nullopt;
    return rowOf(q);
}

} // namespace

// Rows come back in ReportNo order; a module with no templates gives an empty list.
QList<TemplateRow> ListTemplates(Connection &book, const QString &moduleNo)
{
    QList<TemplateRow> out;
    Query q = book.exec(QStringLiteral("SELECT ReportNo,ModuleNo,ReportName,"
                                       "COALESCE(IsDefault,0) FROM XTReport WHERE "
                                       "ModuleNo=:m ORDER BY ReportNo"),
                        {{QStringLiteral("m"), moduleNo}});
    while (q.next())
        out << rowOf(q);
    return out;
}

// An empty array is also what a missing row returns, so a caller that must tell the two apart
// passes found.
QByteArray LoadTemplate(Connection &book, int reportNo, bool *found)
{
    Query q = book.exec(QStringLiteral("SELECT Report FROM XTReport WHERE ReportNo=:n"),
                        {{QStringLiteral("n"), reportNo}});
    const bool ok = q.next();
    if (found)
        *found = ok;
    return ok ? q.value(0).toByteArray() : QByteArray();
}

// New rows are never shipped (IsDefault 0), so the operator can later rename and delete them.
int AddTemplate(Connection &book, const QString &moduleNo, const QString &reportName,
                const QByteArray &bytes)
{
    return book.runCommand([&](Connection &c) {
        c.exec(QStringLiteral("INSERT INTO XTReport(ModuleNo,ReportName,Report,IsDefault) "
                              "VALUES(:m,:n,:r,0)"),
               {{QStringLiteral("m"), moduleNo},
                {QStringLiteral("n"), reportName},
                {QStringLiteral("r"), bytes}});
        // The row just added by this transaction: the largest key of its module and name.
        return c
            .scalar(QStringLiteral("SELECT MAX(ReportNo) FROM XTReport WHERE ModuleNo=:m AND "
                                   "ReportName=:n"),
                    {{QStringLiteral("m"), moduleNo}, {QStringLiteral("n"), reportName}})
            .toInt();
    });
}

// Exactly one changed row counts as saved; zero means the number no longer exists.
bool SaveTemplate(Connection &book, int reportNo, const QString &reportName,
                  const QByteArray &bytes)
{
    return book.execAffected(
               QStringLiteral("UPDATE XTReport SET ReportName=:name,Report=:r WHERE ReportNo=:n"),
               {{QStringLiteral("name"), reportName},
                {QStringLiteral("r"), bytes},
                {QStringLiteral("n"), reportNo}})
        == 1;
}

QString RenameTemplate(Connection &book, int reportNo, const QString &newName)
{
    // The name is checked and stored trimmed, so "  " is refused and " Sales " is saved as
    // "Sales".
    if (newName.trimmed().isEmpty())
        return QStringLiteral("The name can not be empty!");
    // This lookup only chooses the message; the guarded UPDATE below is what keeps a shipped row
    // unchanged. When that UPDATE changes no row, a row found here means it is shipped, and no row
    // found means it is gone.
    const auto row = findRow(book, reportNo);
    if (row && row->isDefault)
        return QString::fromLatin1(RenameDefaultMessage);
    // The shipped flag is checked again by the statement that renames.
    if (book.execAffected(
            QStringLiteral("UPDATE XTReport SET ReportName=:name WHERE "
                           "ReportNo=:n AND COALESCE(IsDefault,0)=0"),
            {{QStringLiteral("name"), newName.trimmed()}, {QStringLiteral("n"), reportNo}})
        != 1)
        return QString::fromLatin1(row ? RenameDefaultMessage : RowGoneMessage);
    // An empty string tells the caller the rename went through.
    return {};
}

QString DeleteTemplate(Connection &book, int reportNo)
{
    // The shipped flag is checked by the same statement that deletes.
    const auto row = findRow(book, reportNo);
    // Same pattern as renaming: a row found here but left untouched by the DELETE is reported as
    // shipped, and a row not found as gone.
    if (row && row->isDefault)
        return QString::fromLatin1(DeleteDefaultMessage);
    if (book.execAffected(
            QStringLiteral("DELETE FROM XTReport WHERE ReportNo=:n AND COALESCE(IsDefault,0)=0"),
            {{QStringLiteral("n"), reportNo}})
        != 1)
        return QString::fromLatin1(row ? DeleteDefaultMessage : RowGoneMessage);
    return {};
}

QString TemplateNameFromFile(const QString &fileName)
{
    // Only the last path part is kept, so "C:/t/Sales.FRF" becomes "Sales.FRF" before the
    // extension is dropped.
    QString name = QFileInfo(fileName).fileName();
    // The match ignores case and takes the first occurrence, not only a suffix: "Sales.FRF.bak"
    // becomes "Sales.bak", and a name without ".frf" is returned whole.
    const qsizetype at = name.indexOf(QLatin1String(".frf"), 0, Qt::CaseInsensitive);
    if (at >= 0)
        name.remove(at, 4);
    return name;
}

QString TemplateExportPath(const QString &chosen)
{
    // "invoice" becomes "invoice.frf", while "Invoice.FRF" is kept as chosen, so an upper-case
    // extension is not doubled.
    return chosen.endsWith(QLatin1String(".frf"), Qt::CaseInsensitive)
        ? chosen
        : chosen + QStringLiteral(".frf");
}

bool CanDesignReports(Connection &book, const Session &session)
{
    return HasModuleRight(book, session, QStringLiteral("ReportDesign"));
}

int MergeTemplates(Connection &source, Connection &target)
{
    struct Row
    {
        QString module, name;
        QByteArray bytes;
        int isDefault;
    };
    QList<Row> rows;
    // All source rows are read into memory first; only then is the target's transaction opened.
    Query q = source.exec(QStringLiteral("SELECT ModuleNo,ReportName,Report,"
                                         "COALESCE(IsDefault,0) FROM XTReport ORDER BY "
                                         "ReportNo"));
    while (q.next())
        rows << Row {q.value(0).toString(), q.value(1).toString(), q.value(2).toByteArray(),
                     q.value(3).toInt()};
    return target.runCommand([&](Connection &c) {
        int added = 0;
        for (const Row &r : rows) {
            const Params key {{QStringLiteral("m"), r.module}, {QStringLiteral("n"), r.name}};
            // Existence is tested inside the same transaction as the inserts, so when two source
            // rows share a module and name, only the first one in ReportNo order is added.
            if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM XTReport WHERE ModuleNo=:m AND "
                                        "ReportName=:n"),
                         key)
                    .toInt()
                > 0)
                continue;
            Params values = key;
            values.insert(QStringLiteral("r"), r.bytes);
            // The shipped flag travels with the row, so a shipped template copied this way still
            // cannot be renamed or deleted in the target.
            values.insert(QStringLiteral("d"), r.isDefault);
            c.exec(QStringLiteral("INSERT INTO XTReport(ModuleNo,ReportName,Report,IsDefault) "
                                  "VALUES(:m,:n,:r,:d)"),
                   values);
            ++added;
        }
        return added;
    });
}

int RestoreShippedTemplates(Connection &book, const QList<ShippedTemplate> &shipped,
                            const QString &moduleNo, ShippedTemplateMode mode)
{
    return book.runCommand([&](Connection &c) {
        int written = 0;
        for (const ShippedTemplate &t : shipped) {
            // An empty moduleNo lets every shipped template through.
            if (!moduleNo.isEmpty() && t.moduleNo != moduleNo)
                continue;
            const Params p {{QStringLiteral("m"), t.moduleNo},
                            {QStringLiteral("n"), t.reportName},
                            {QStringLiteral("r"), t.bytes}};
            if (mode == ShippedTemplateMode::AddMissing) {
                // AddMissing tests by name only, whatever the flag, so an operator's template that
                // shares a shipped name keeps the shipped one out.
                if (!c.exec(
                          QStringLiteral("SELECT 1 FROM XTReport WHERE ModuleNo=:m AND "
                                         "ReportName=:n"),
                          {{QStringLiteral("m"), t.moduleNo}, {QStringLiteral("n"), t.reportName}})
                         .next()) {
                    c.exec(QStringLiteral("INSERT INTO XTReport(ModuleNo,ReportName,Report,"
                                          "IsDefault) VALUES(:m,:n,:r,1)"),
                           p);
                    ++written;
                }
                continue;
            }
            // Restore overwrites only shipped rows of that name. An operator's row with the same
            // name is not matched, so when no shipped row exists, a new shipped row is inserted
            // beside it.
            const int changed
                = c.execAffected(QStringLiteral("UPDATE XTReport SET Report=:r WHERE ModuleNo=:m "
                                                "AND ReportName=:n AND COALESCE(IsDefault,0)=1"),
                                 p);
            if (changed == 0)
                c.exec(QStringLiteral("INSERT INTO XTReport(ModuleNo,ReportName,Report,"
                                      "IsDefault) VALUES(:m,:n,:r,1)"),
                       p);
            // In Restore mode every template reaching this point counts, whether it was updated or
            // inserted; in AddMissing only inserts count.
            ++written;
        }
        return written;
    });
}

} // namespace vorta
