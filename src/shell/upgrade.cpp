/*
 * Keeps an account book's version in step with a list of upgrade steps and brings older books
 * forward. Step texts are parsed into schema changes, SQL blocks and names of registered
 * functions; built-in steps come from resources numbered from 011. A book's version is the largest
 * CurrVersion in XTUpgrade, scaled by 1000 to an integer. UpgradeBook runs every pending step in
 * one transaction under a lock on XTUpgrade, writing one version row per step, then refreshes the
 * rows the program ships with and recreates all views. Per-table rules decide whether shipped rows
 * are refreshed, only added, or left to the book.
 */
#include "shell/upgrade.h"

#include "core/dbroutines.h"
#include "core/numbering.h"
#include "platform/catalog.h"
#include "platform/connection.h"
#include "platform/sqlparams.h"
#include "reports/reportstore.h"
#include "shell/template.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

namespace vorta {

int VersionFromNumber(double version)
{
    // Scales a decimal edition to thousandths, rounding away floating-point error: 1.05 gives
    // 1050.
    return qRound(version * 1000);
}

QString VersionText(int version)
{
    // Example: 1050 gives "1.050", trailing zeros are chopped to "1.05"; 2000 gives "2.000", then
    // "2.", then the dot goes too, leaving "2".
    QString text = QString::number(version / 1000) + QLatin1Char('.')
        + QStringLiteral("%1").arg(version % 1000, 3, 10, QLatin1Char('0'));
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

UpgradeStep ParseUpgradeStep(const QString &text, int number, const QString &origin,
                             const Schema &context)
{
    UpgradeStep step;
    step.number = number;
    step.text = text;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // What the schema parser sees: the step's own lines blanked, so its line numbers hold.
    QStringList schemaLines;
    QStringList description;
    bool started = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        const auto fail = [&](const QString &why) {
            return std::runtime_error(
                QStringLiteral("%1:%2: %3").arg(origin).arg(i + 1).arg(why).toStdString());
        };
        // Only comment lines before the first directive or schema line build the description;
        // every comment or blank line becomes an empty schema line.
        if (line.startsWith(QLatin1Char('#')) || line.isEmpty()) {
            if (!started && !line.isEmpty())
                description << line.mid(1).trimmed();
            schemaLines << QString();
            continue;
        }
        started = true;
        // A major step cannot run in place; UpgradeBook refuses any pending one.
        if (line == QLatin1String("major")) {
            step.major = true;
            schemaLines << QString();
        } else if (line == QLatin1String("sql")) {
            QStringList body;
            int j = i + 1;
            for (; j < lines.size() && lines[j].trimmed() != QLatin1String("end"); ++j)
                body << lines[j];
            if (j >= lines.size())
                throw fail(QStringLiteral("sql without end"));
            if (body.join(QString()).trimmed().isEmpty())
                throw fail(QStringLiteral("sql without statements"));
            step.sql << body.join(QLatin1Char('\n')).trimmed();
            for (; i <= j; ++i)
                schemaLines << QString();
            // The inner loop leaves i one past "end"; stepping back lets the outer ++i resume on
            // the line after it.
            --i;
        } else if (line.startsWith(QLatin1String("code "))) {
            const QString name = line.mid(5).trimmed();
            if (!isSqlIdentifier(name))
                throw fail(QStringLiteral("code needs the name of one function"));
            step.code << name;
            schemaLines << QString();
        } else {
            // Any other line is schema text, passed on untrimmed.
            schemaLines << lines[i];
        }
    }
    step.schema.parse(schemaLines.join(QLatin1Char('\n')), origin, &context);
    // Views are refused here because UpgradeBook drops and recreates every view after the steps.
    if (!step.schema.views.isEmpty())
        throw std::runtime_error(
            QStringLiteral("%1: views are made anew by every upgrade, not by steps")
                .arg(origin)
                .toStdString());
    step.description = description.join(QLatin1Char(' '));
    return step;
}

const QList<UpgradeStep> &BuiltInSteps()
{
    // Loaded on the first call; a misnumbered or unreadable file throws from the call that loads
    // them.
    static const QList<UpgradeStep> steps = [] {
        QList<UpgradeStep> out;
        const QDir dir(QStringLiteral(":/template/upgrade"));
        for (const QString &name :
             dir.entryList({QStringLiteral("*.step")}, QDir::Files, QDir::Name)) {
            bool ok = false;
            // The first three characters are the step number; with files sorted by name, the n-th
            // file (from zero) must be numbered 11 + n, so 011, 012, 013 and so on.
            const int number = name.left(3).toInt(&ok);
            if (!ok || number != 11 + out.size())
                throw std::runtime_error(
                    QStringLiteral("data/upgrade/%1: steps are numbered from 011 without a gap")
                        .arg(name)
                        .toStdString());
            QFile f(dir.filePath(name));
            if (!f.open(QIODevice::ReadOnly))
                throw std::runtime_error(
                    QStringLiteral("missing built-in file %1").arg(name).toStdString());
            out << ParseUpgradeStep(QString::fromUtf8(f.readAll()), number,
                                    QStringLiteral("data/upgrade/") + name, BookSchema());
        }
        return out;
    }();
    return steps;
}

int TemplateVersion(const QList<UpgradeStep> &steps)
{
    // The last step's version is taken, which relies on the steps being in ascending order.
    return steps.isEmpty() ? FirstTemplateVersion : steps.last().version();
}

static QHash<QString, UpgradeCode> &upgradeCode()
{
    // Keyed in lower case: step files name functions in any case.
    static QHash<QString, UpgradeCode> functions;
    return functions;
}

void RegisterUpgradeCode(const QString &name, UpgradeCode code)
{
    // Registering a name again replaces the earlier function.
    upgradeCode().insert(name.toLower(), std::move(code));
}

int BookVersionNumber(Connection &book)
{
    const QVariant v = book.scalar(QStringLiteral("SELECT MAX(CurrVersion) FROM XTUpgrade"));
    // A book without version rows reads as version 0.
    return v.isNull() ? 0 : VersionFromNumber(v.toDouble());
}

BookAge CompareBookVersion(Connection &book, const QList<UpgradeStep> &steps)
{
    const int have = BookVersionNumber(book);
    const int want = TemplateVersion(steps);
    // Example: a stored 1.05 (1050) against a last step at 1060 is Older.
    return have == want ? BookAge::Current : have < want ? BookAge::Older : BookAge::Newer;
}

static void writeVersionRow(Connection &c, const UpgradeStep &step)
{
    // The next UpgradeID is computed inside the insert; the edition is stored back as a decimal
    // (1050 becomes 1.05) with the server time, the step's full text and its description.
    c.exec(QStringLiteral("INSERT INTO XTUpgrade(UpgradeID,CurrVersion,UpgradeDate,TableSQL,"
                          "Description) VALUES((SELECT COALESCE(MAX(UpgradeID),0)+1 FROM "
                          "XTUpgrade),:v,:d,:t,:s)"),
           {{QStringLiteral("v"), step.version() / 1000.0},
            {QStringLiteral("d"), GetServerTime(c)},
            {QStringLiteral("t"), step.text},
            {QStringLiteral("s"), step.description}});
}

static void dropViews(Connection &c)
{
    const bool pg = c.backend() == Backend::Postgres;
    // Drops every view ReadSchema reports for the connection, not only the template's; on
    // PostgreSQL CASCADE also drops objects depending on them.
    for (const ViewDef &v : ReadSchema(c).views)
        c.execBatch(QStringLiteral("DROP VIEW IF EXISTS %1%2")
                        .arg(v.name, pg ? QStringLiteral(" CASCADE") : QString()));
}

void RecreateViews(Connection &c)
{
    dropViews(c);
    // New views come from the template's definitions for this connection.
    for (const ViewDef &v : BookViews(c))
        c.execBatch(QStringLiteral("CREATE VIEW %1 AS\n%2").arg(v.name, v.sql));
}

// Rebuilds the template as a book at the given version has it: tables created by later steps are
// removed, and columns that later steps alter in are stripped from their tables; e.g. a book at
// 1050 lacks a table step 1060 creates.
Schema TemplateAt(int version, const QList<UpgradeStep> &steps)
{
    Schema at;
    at.tables = BookSchema().tables;
    for (const UpgradeStep &step : steps) {
        if (step.version() <= version)
            continue;
        for (const TableDef &added : step.schema.tables)
            at.tables.removeIf([&](const TableDef &t) {
                return t.name.compare(added.name, Qt::CaseInsensitive) == 0;
            });
        for (const TableDef &altered : step.schema.alters)
            for (TableDef &t : at.tables)
                if (t.name.compare(altered.name, Qt::CaseInsensitive) == 0)
                    t.columns.removeIf(
                        [&](const ColumnDef &c) { return altered.column(c.name) != nullptr; });
    }
    return at;
}

int UpgradeBook(Connection &book, const QList<UpgradeStep> &steps,
                const std::function<void(const UpgradeStep &)> &beforeStep,
                const QList<ShippedRows> *rows)
{
    const int from = BookVersionNumber(book);
    if (from > TemplateVersion(steps))
        throw UpgradeRefused(QStringLiteral("The account book is of edition %1, newer than this "
                                            "program's %2; it cannot be opened with it.")
                                 .arg(VersionText(from), VersionText(TemplateVersion(steps))));
    // Pending is judged on the version read before the lock; each step is checked again against
    // the stored version inside the transaction.
    QList<const UpgradeStep *> pending;
    for (const UpgradeStep &s : steps)
        if (s.version() > from)
            pending << &s;
    // One pending major step refuses the whole upgrade, even when in-place steps come before it.
    for (const UpgradeStep *s : std::as_const(pending))
        if (s->major)
            throw UpgradeRefused(QStringLiteral("The upgrade to edition %1 moves the data into a "
                                                "new account book; it cannot be done in place.")
                                     .arg(VersionText(s->version())));
    // The whole upgrade is one transaction (both backends change their structure
    // transactionally): a step that fails leaves the book exactly as it was before the first.
    return book.runCommand([&](Connection &c) {
        // Decided on the stored version under the lock: another workstation may have
        // upgraded the book meanwhile.
        LockTableKeys(c, QStringLiteral("XTUpgrade"));
        const int stored = BookVersionNumber(c);
        int ran = 0;
        for (const UpgradeStep *step : std::as_const(pending)) {
            // Steps at or below the stored version are skipped without calling beforeStep.
            if (stored >= step->version())
                continue;
            // beforeStep, when given, is told of each step before any of its changes.
            if (beforeStep)
                beforeStep(*step);
            // Steps may change what views read; they come back at the end.
            if (ran == 0)
                dropViews(c);
            // Within a step: its schema DDL for this backend, then its SQL blocks, then its
            // registered functions, then its version row.
            for (const QString &statement : step->schema.ddl(c.backend()))
                c.execBatch(statement);
            for (const QString &sql : step->sql)
                c.execBatch(sql);
            for (const QString &name : step->code) {
                // Looked up in lower case like the registration; an unregistered name throws,
                // which undoes every step already run in the transaction.
                const UpgradeCode code = upgradeCode().value(name.toLower());
                if (!code)
                    throw std::runtime_error(
                        QStringLiteral("The upgrade to edition %1 needs the function %2, which "
                                       "this program does not have.")
                            .arg(VersionText(step->version()), name)
                            .toStdString());
                code(c);
            }
            writeVersionRow(c, *step);
            ++ran;
        }
        // Shipped rows and views are redone once, after the last step, and only if a step ran; the
        // count of steps run is returned.
        if (ran > 0) {
            // Without a rows list the program's own shipped rows are used.
            RefreshShippedRows(c, rows ? *rows : BookRows());
            RecreateViews(c);
        }
        return ran;
    });
}

void ApplyBookTemplate(Connection &book, const QList<UpgradeStep> &steps)
{
    // For a new book: the full current schema and rows, the shipped templates, then one version
    // row per step so the book reads as the template's version.
    ApplySchema(book, BookSchema(), BookRows());
    RestoreShippedTemplates(book, ShippedTemplates());
    for (const UpgradeStep &s : steps)
        writeVersionRow(book, s);
}

namespace {

// How an upgrade treats the rows a table ships with.
enum class Shipped {
    Refresh, // rows are the program's: added when missing, brought up to date when present
    AddMissing, // rows are added when missing; the book's own values stay (numbering counters)
    BookOwned, // the book's from its creation on (operators, its version history)
};

struct ShippedTable
{
    const char *table;
    QStringList keys; // the identity a row keeps across versions
    Shipped policy;
    QStringList keep = {}; // what an administrator may set, never overwritten
};

const QList<ShippedTable> &shippedTables()
{
    // Each table whose rows ship must appear here; RefreshShippedRows throws for one that does
    // not.
    static const QList<ShippedTable> tables = {
        {"XTModuleGroup", {QStringLiteral("GroupNo")}, Shipped::Refresh},
        {"XTModule", {QStringLiteral("ModuleId")}, Shipped::Refresh},
        {"XTSysRight", {QStringLiteral("RightTypeNo")}, Shipped::Refresh},
        {"XTGroupRight",
         {QStringLiteral("GroupNo"), QStringLiteral("RightTypeNo")},
         Shipped::Refresh},
        {"XTSqlData", {QStringLiteral("DataNo")}, Shipped::Refresh},
        {"XTSqlField",
         {QStringLiteral("DataNo"), QStringLiteral("SqFieldName")},
         Shipped::Refresh,
         {QStringLiteral("CClientName"), QStringLiteral("ClientWidth"),
          QStringLiteral("ClientVisibleFlag"), QStringLiteral("SerialNo")}},
        {"XTFCondition",
         {QStringLiteral("ModuleNo"), QStringLiteral("FieldsName")},
         Shipped::Refresh},
        {"XTTables", {QStringLiteral("TableName")}, Shipped::Refresh},
        {"JBBill", {QStringLiteral("BillName")}, Shipped::AddMissing},
        {"JBAccountObj", {QStringLiteral("TypeNo")}, Shipped::AddMissing},
        {"XTBookOption", {QStringLiteral("OptionNo")}, Shipped::AddMissing},
        {"JBUser", {QStringLiteral("UserNo")}, Shipped::BookOwned},
        {"XTUpgrade", {QStringLiteral("UpgradeID")}, Shipped::BookOwned},
    };
    return tables;
}

const ShippedTable *shippedTable(const QString &name)
{
    // Table names match case-insensitively.
    for (const ShippedTable &t : shippedTables())
        if (name.compare(QLatin1String(t.table), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

void refreshRows(Connection &c, const TableDef &def, const ShippedTable &rule,
                 const ShippedRows &set)
{
    // One named parameter per key column; keys DataNo and SqFieldName give "DataNo=:DataNo AND
    // SqFieldName=:SqFieldName".
    QStringList where;
    for (const QString &k : rule.keys)
        where << QStringLiteral("%1=:%1").arg(k);
    QStringList updated;
    // An existing row gets the shipped columns minus its keys and keep columns.
    for (const QString &col : set.columns)
        if (!rule.keys.contains(col, Qt::CaseInsensitive)
            && !rule.keep.contains(col, Qt::CaseInsensitive))
            updated << QStringLiteral("%1=:%1").arg(col);
    QStringList markers;
    for (const QString &col : set.columns)
        markers << QLatin1Char(':') + col;
    const QString whereSql = where.join(QStringLiteral(" AND "));
    Statement exists(c, QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(def.name, whereSql));
    Statement insert(
        c,
        QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
            .arg(def.name, set.columns.join(QLatin1Char(',')), markers.join(QLatin1Char(','))));
    // Only Refresh tables with some column left to set get an UPDATE; AddMissing rows already
    // present never change.
    const bool update = rule.policy == Shipped::Refresh && !updated.isEmpty();
    std::unique_ptr<Statement> change;
    if (update)
        change = std::make_unique<Statement>(
            c,
            QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                .arg(def.name, updated.join(QLatin1Char(',')), whereSql));
    // Only where SerialNo is shipped and is a keep column, which in the table list above is
    // XTSqlField.
    const bool ordered = set.columns.contains(QStringLiteral("SerialNo"), Qt::CaseInsensitive)
        && rule.keep.contains(QStringLiteral("SerialNo"));
    for (const QStringList &row : set.rows) {
        Params values;
        for (int i = 0; i < row.size(); ++i)
            values.insert(set.columns[i], ShippedValue(def.column(set.columns[i]), row[i]));
        exists.exec(values);
        // A row whose key exists is never inserted; it is updated only when an UPDATE was
        // prepared.
        if (exists.query().next()) {
            // The lookup's result is released before the next statement runs on the connection.
            exists.query().finish();
            if (change)
                change->exec(values);
            continue;
        }
        exists.query().finish();
        // A new dictionary field goes after the fields, where an administrator's reordering
        // has left its shipped place taken.
        if (ordered) {
            const Params key {{QStringLiteral("d"), values.value(QStringLiteral("DataNo"))},
                              {QStringLiteral("s"), values.value(QStringLiteral("SerialNo"))}};
            // Example: a new field shipped at SerialNo 5 for DataNo 3, where 5 is already taken
            // and the highest is 11, is inserted at 12.
            if (c.exec(QStringLiteral("SELECT 1 FROM %1 WHERE DataNo=:d AND SerialNo=:s")
                           .arg(def.name),
                       key)
                    .next())
                values.insert(QStringLiteral("SerialNo"),
                              c.scalar(QStringLiteral("SELECT COALESCE(MAX(SerialNo),0)+1 FROM "
                                                      "%1 WHERE DataNo=:d")
                                           .arg(def.name),
                                       key));
        }
        insert.exec(values);
    }
}

} // namespace

void RefreshShippedRows(Connection &c)
{
    // The one-argument form uses the program's own shipped rows.
    RefreshShippedRows(c, BookRows());
}

void RefreshShippedRows(Connection &c, const QList<ShippedRows> &rows)
{
    for (const ShippedRows &set : rows) {
        // A shipped table without a rule is a programming error and throws.
        const ShippedTable *rule = shippedTable(set.table);
        if (!rule)
            throw std::logic_error(QStringLiteral("the rows %1 ships with have no upgrade rule")
                                       .arg(set.table)
                                       .toStdString());
        const TableDef *def = BookSchema().table(set.table);
        // BookOwned tables are never touched, and rows for a table missing from the template
        // schema are skipped.
        if (rule->policy != Shipped::BookOwned && def)
            refreshRows(c, *def, *rule, set);
    }
    // After all row tables, the shipped templates are restored only where missing.
    RestoreShippedTemplates(c, ShippedTemplates(), {}, ShippedTemplateMode::AddMissing);
}

} // namespace vorta
