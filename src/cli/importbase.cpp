/*
 * Runs the import command: it reads one sheet or text table from a file, checks that the operator
 * may use the import module, maps the file's columns to the fields of the chosen list, and hands
 * the rows to ImportBaseRows. Steps run in a fixed order: arguments, file, sheet, columns, login,
 * rights, mapping, then import. Problems with the file are therefore reported before a password is
 * asked. Automatic mapping comes first, and each --map then overrides it in command-line order.
 */
#include "cli/commands.h"

#include "core/rights.h"
#include "core/session.h"
#include "masterdata/baseimport.h"
#include "masterdata/importsources.h"
#include "platform/connection.h"

namespace vorta::cli {

namespace {

// Removes spaces only and lowercases, so "Item Name" and "itemname" compare equal.
QString squeezed(QString name)
{
    return name.remove(QLatin1Char(' ')).toLower();
}

// Gives the index of the column called name, or -1. An exact match wins; otherwise the first
// column equal after squeezing. With columns "Code" and "co de", the name "CODE" gives 0.
int findColumn(const QStringList &columns, const QString &name)
{
    const int exact = columns.indexOf(name);
    if (exact >= 0)
        return exact;
    for (int c = 0; c < columns.size(); ++c)
        if (squeezed(columns[c]) == squeezed(name))
            return c;
    return -1;
}

// Gives the field whose field name or caption matches after squeezing, the first in list order. An
// empty result means not found.
QString findField(const QList<ImportField> &fields, const QString &name)
{
    for (const ImportField &f : fields)
        if (squeezed(f.field) == squeezed(name) || squeezed(f.caption) == squeezed(name))
            return f.field;
    return {};
}

} // namespace

int importBase(const Options &o, QTextStream &in, QTextStream &out, QTextStream &err)
{
    const ImportTarget *target = FindImportTarget(o.target);
    // A dry run and an all-or-nothing run are different modes, so asking for both is a usage
    // error, as is an unknown target.
    if (o.db.isEmpty() || o.user.isEmpty() || o.positional.size() != 1 || !target
        || (o.dryRun && o.allOrNothing)) {
        err << "import needs --db NAME --user NAME --target LIST FILE, LIST one of:";
        for (const ImportTarget &t : ImportTargets())
            err << ' ' << t.name;
        err << "; --dry-run and --all-or-nothing exclude each other\n";
        return Usage;
    }
    QString error;
    const std::unique_ptr<SheetSource> source
        = OpenImportFile(o.positional.at(0), &error, o.encoding);
    if (!source) {
        err << error << '\n';
        return Refused;
    }
    // Without --sheet the first sheet is read. Sheet names are matched like columns, exactly or
    // after squeezing.
    int sheet = 0;
    if (!o.sheet.isEmpty()) {
        sheet = findColumn(source->sheetNames(), o.sheet);
        if (sheet < 0) {
            err << "There is no sheet or table \"" << o.sheet
                << "\"; there are: " << source->sheetNames().join(QStringLiteral(", ")) << '\n';
            return Refused;
        }
    }
    const SheetTable table = ReadSheetTable(*source, sheet);
    // With no columns nothing can be mapped. The source's own error is preferred over the generic
    // message.
    if (table.columns.isEmpty()) {
        err << (source->lastError().isEmpty() ? QString::fromLatin1(NoColumnsMessage)
                                              : source->lastError())
            << '\n';
        return Refused;
    }

    Connection registry(QStringLiteral("Registry"));
    Connection book(QStringLiteral("PADOConnetion1"));
    Session session;
    if (!openAsOperator(o, in, err, registry, book, session))
        return Refused;
    try {
        // Either the administrator right or the view right on the import module is enough.
        const ModuleRights rights = RightsFor(book, session.UserNo, QLatin1String(ImportModuleNo));
        if (!rights.administrator && !rights.view) {
            err << NotAuthorizedMessage << '\n';
            return Refused;
        }
        const QList<ImportField> fields = ImportFields(book, *target);
        QList<ImportMapping> mapping = AutoMapColumns(table.columns, fields, *target);
        // Each map is SRC=DEST. DEST is everything after the first '=', and an empty DEST unmaps
        // the column.
        for (const QString &map : o.maps) {
            const QString from = map.section(QLatin1Char('='), 0, 0);
            const QString to = map.section(QLatin1Char('='), 1);
            const int column = findColumn(table.columns, from);
            const QString field = findField(fields, to);
            // A map without '=', with an unknown column, or naming a field the list lacks is a
            // usage error that lists the valid names.
            if (!map.contains(QLatin1Char('=')) || column < 0
                || (!to.isEmpty() && field.isEmpty())) {
                err << "--map " << map << ": the source has the columns "
                    << table.columns.join(QStringLiteral(", ")) << " and the list the fields";
                for (const ImportField &f : fields)
                    err << ' ' << f.field;
                err << '\n';
                return Usage;
            }
            // Unmaps any other column already on this field, so the last map wins. If column 2 was
            // auto-mapped to Code, then --map A=Code leaves only A on Code.
            for (ImportMapping &m : mapping)
                if (m.target == field && !field.isEmpty())
                    m.target.clear(); // a field takes one column
            // Relies on mapping holding one entry per source column, in column order.
            mapping[column].target = field;
        }
        const ImportMode mode = o.dryRun ? ImportMode::DryRun
            : o.allOrNothing             ? ImportMode::AllOrNothing
                                         : ImportMode::RowByRow;
        const ImportReport report = ImportBaseRows(book, session, *target, table, mapping, mode);
        for (const QString &line : report.lines)
            out << line << '\n';
        // Flushed so the report lines are out before any text written to err.
        out.flush();
        // A refusal of the whole import is reported first. Any failed row also makes the exit
        // Refused.
        if (!report.refusal.isEmpty()) {
            err << report.refusal << '\n';
            return Refused;
        }
        return report.failed > 0 ? Refused : Done;
    } catch (const DbError &e) {
        err << e.message() << '\n';
        return Refused;
    }
}

} // namespace vorta::cli
