/*
 * Imports spreadsheet rows into a master table (goods, clients, suppliers, employees) or a
 * category list. ImportTargets describes each target, ImportFields lists what a file may set, and
 * AutoMapColumns pairs source columns with those fields by name. ImportBaseRows turns a mapping
 * into a Plan with one INSERT statement and runs it through Batch objects, each inside one
 * book.runCommand transaction. A Batch converts cells with columnValue, resolves names to keys
 * (adding missing categories), takes keys from KeySerial and records one result per row. The mode
 * decides whether a transaction is kept, thrown away as a dry run, or thrown away whole on any
 * failed row.
 */
#include "masterdata/baseimport.h"

#include "core/dictionary.h"
#include "core/mastertable.h"
#include "core/numbering.h"
#include "core/session.h"
#include "core/userlog.h"
#include "masterdata/goods.h"
#include "masterdata/partners.h"
#include "platform/connection.h"
#include "platform/numbers.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace vorta {

namespace {

// The first two columns belong to the imported table (the name a file gives and the key it
// stores); the rest describe the list the name is looked up in.
ImportLookup lookup(const char *nameColumn, const char *keyColumn, const TypeTable &t, bool create,
                    const char *caption)
{
    return {QLatin1String(nameColumn),
            QLatin1String(keyColumn),
            t.table,
            t.keyColumn,
            t.codeColumn,
            t.nameColumn,
            create,
            QString::fromUtf8(caption)};
}

const TypeTable &brandList()
{
    // Built once; goods look brands up in this list but never add to it.
    static const TypeTable t {QStringLiteral("JBBrand"), QStringLiteral("BrandNo"),
                              QStringLiteral("BrandCode"), QStringLiteral("BrandName")};
    return t;
}

ImportTarget target(const char *caption, const char *name, const char *table, const char *dataNo,
                    const char *key, const char *code, const char *nameColumn,
                    const char *codeCaption, const char *nameCaption)
{
    ImportTarget t;
    t.caption = QLatin1String(caption);
    t.name = QLatin1String(name);
    t.table = QLatin1String(table);
    t.dataNo = QLatin1String(dataNo);
    t.keyColumn = QLatin1String(key);
    t.codeColumn = QLatin1String(code);
    t.nameColumn = QLatin1String(nameColumn);
    t.codeCaption = QString::fromUtf8(codeCaption);
    t.nameCaption = QString::fromUtf8(nameCaption);
    return t;
}

ImportTarget typeTarget(const char *caption, const char *name, const char *dataNo,
                        const TypeTable &types)
{
    // A category list takes its table and columns from the type table; its keys are four digits
    // wide, and each row also gets ParentNo and AutoCode.
    ImportTarget t = target(caption, name, "", dataNo, "", "", "", "类别代码", "类别名称");
    t.table = types.table;
    t.keyColumn = types.keyColumn;
    t.codeColumn = types.codeColumn;
    t.nameColumn = types.nameColumn;
    t.keyWidth = 4;
    t.typeList = true;
    return t;
}

QString squeezed(const QString &name)
{
    // For example "Goods Type" becomes "goodstype".
    QString out = name.toLower();
    out.remove(QLatin1Char(' '));
    return out;
}

bool sameName(const QString &a, const QString &b)
{
    // An empty first name never matches, not even another empty name.
    return !a.isEmpty() && squeezed(a) == squeezed(b);
}

// Columns a file never sets: the keys and paths the import makes, and what posting keeps.
bool writtenByProgram(const ImportTarget &t, const QString &column)
{
    static const QStringList own = {QStringLiteral("DownLogNo"),     QStringLiteral("ParentNo"),
                                    QStringLiteral("AutoCode"),      QStringLiteral("CostPrice"),
                                    QStringLiteral("LastBuyPrice"),  QStringLiteral("LastBuyDate"),
                                    QStringLiteral("OperatorRight"), QStringLiteral("SysFlag"),
                                    QStringLiteral("SystemFlag")};
    // All three tests ignore case.
    return column.compare(t.keyColumn, Qt::CaseInsensitive) == 0
        || own.contains(column, Qt::CaseInsensitive)
        || PostingColumns().contains(column, Qt::CaseInsensitive);
}

const ImportLookup *lookupOf(const ImportTarget &t, const QString &field)
{
    // A lookup is found by the name column a file maps, for example BrandName.
    for (const ImportLookup &l : t.lookups)
        if (l.nameColumn.compare(field, Qt::CaseInsensitive) == 0)
            return &l;
    return nullptr;
}

bool isNumeric(const ColumnInfo &c)
{
    return IsNumericColumn(c);
}

bool isTimestamp(const ColumnInfo &c)
{
    // This is a case-sensitive substring test on the column's type text.
    return c.type.contains(QLatin1String("time")) || c.type.contains(QLatin1String("date"));
}

// A number as a person would type it: 1001 rather than 1001.0, so codes and bar codes that a
// spreadsheet keeps as numbers arrive as their digits.
QString numberText(double d)
{
    // 1001.0 gives "1001", while 12.5 gives "12.5" and 1e15 gives "1e+15".
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
        return QString::number(qint64(d));
    return QString::number(d, 'g', 15);
}

QString cellText(const QVariant &cell)
{
    if (!cell.isValid() || cell.isNull())
        return {};
    // Invalid and null cells give empty text; other types that are neither numbers nor date-times
    // are trimmed.
    if (cell.typeId() == QMetaType::Double || cell.typeId() == QMetaType::Float)
        return numberText(cell.toDouble());
    if (cell.typeId() == QMetaType::QDateTime)
        return cell.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return cell.toString().trimmed();
}

// A number as text: "1234.5" or with thousands separators "1,234.5". A comma anywhere else
// may be another locale's decimal comma, which is refused rather than read as a thousand.
double parseNumber(const QString &text, bool *ok)
{
    // "1,234.5" reads as 1234.5 and "1234" reads plainly, but "12,5" and "1,23" are refused.
    static const QRegularExpression thousands(
        QStringLiteral("^[-+]?\\d{1,3}(,\\d{3})+(\\.\\d*)?$"));
    if (text.contains(QLatin1Char(',')) && !thousands.match(text).hasMatch()) {
        *ok = false;
        return 0;
    }
    const std::optional<double> d = ParseBoundedNumber(QString(text).remove(QLatin1Char(',')));
    *ok = d.has_value();
    return d.value_or(0);
}

// The value a column takes from a cell: a blank number is 0, a blank text null. Empty with
// *why when the cell does not fit the column.
QVariant columnValue(const QVariant &cell, const ColumnInfo &column, QString *why)
{
    const QString text = cellText(cell);
    if (isNumeric(column)) {
        if (text.isEmpty())
            return 0;
        // A cell that is already a double skips the text, so it keeps its full precision instead
        // of the 15-digit text.
        bool ok = cell.typeId() == QMetaType::Double;
        const double d = ok ? cell.toDouble() : parseNumber(text, &ok);
        // "NaN", "inf" and figures beyond the bound never reach the books.
        if (!ok || !InBounds(d)) {
            *why = QStringLiteral("\"%1\" is not a number for %2.").arg(text, column.name);
            return {};
        }
        // Both backends must store the same: an integer column takes whole numbers only.
        if (column.type.contains(QLatin1String("int"))) {
            // In an integer column 3.0 is stored as 3, while 3.5 or anything beyond ±2e9 is
            // refused.
            if (d != std::floor(d) || std::fabs(d) > 2e9) {
                *why
                    = QStringLiteral("\"%1\" is not a whole number for %2.").arg(text, column.name);
                return {};
            }
            return qint64(d);
        }
        return d;
    }
    if (isTimestamp(column)) {
        if (text.isEmpty())
            return {};
        if (cell.typeId() == QMetaType::QDateTime)
            return cell.toDateTime();
        // The formats are tried in order and the first valid one wins; a date without a time gives
        // midnight.
        for (const char *format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd", "yyyy/M/d", "yyyy.M.d"}) {
            const QDateTime when = QDateTime::fromString(text, QLatin1String(format));
            if (when.isValid())
                return when;
        }
        *why = QStringLiteral("\"%1\" is not a date for %2.").arg(text, column.name);
        return {};
    }
    if (text.contains(QChar(0))) {
        *why = QStringLiteral("The text for %1 contains a NUL character.").arg(column.name);
        return {};
    }
    // Blank text gives null, not an empty string.
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// What one import writes, worked out once from the mapping.
struct Plan
{
    struct Column
    {
        QString name;
        int source = -1; // the source column read
        ColumnInfo info; // a copy: the connection forgets its column lists on a rollback
        int lookup = -1; // a key resolved from a name
    };
    QList<Column> columns; // in the statement's order, without the program's own below
    // The source columns of the code and the name; either still at -1 refuses the whole import.
    int codeSource = -1, nameSource = -1;
    QList<std::pair<const ImportLookup *, int>> lookups; // with their source columns
    // Set when the table has a DownLogNo column, which the import then numbers itself.
    bool downLogNo = false;
    // An INSERT whose markers :v0, :v1 and so on follow the column order plus the program's own
    // columns at the end.
    QString sql;
};

// Keys handed out within one transaction: the first from the table under its key lock, the
// rest counted on, so a large file does not look the maximum up for every row.
class KeySerial
{
public:
    KeySerial(Connection &c, const QString &organCode, const ImportTarget &t)
        : m_organ(organCode)
        , m_width(t.keyWidth)
    {
        QString error;
        const QString first
            = GetTableSerial(c, organCode, t.table, t.keyColumn, t.keyWidth, &error);
        // With organisation code "A1", a first key "A10007" gives 7. An empty first key leaves -1,
        // so every take fails with GetTableSerial's error.
        m_next = first.isEmpty() ? -1 : first.mid(organCode.size()).toLongLong();
        m_error = error;
    }
    QString take(QString *error)
    {
        // Once the counter needs more digits than the width (10000 at width 4), every further row
        // is refused.
        if (m_next < 0 || QString::number(m_next).size() > m_width) {
            *error = m_error.isEmpty()
                ? QStringLiteral("Every key of this organisation code is taken.")
                : m_error;
            return {};
        }
        // "A1" with 7 at width 4 gives "A10007", and the counter moves on to 8.
        return m_organ + QStringLiteral("%1").arg(m_next++, m_width, 10, QLatin1Char('0'));
    }
    // The key last taken went to no row: the next row has it.
    void giveBack() { --m_next; }

private:
    QString m_organ;
    int m_width;
    qint64 m_next = -1;
    QString m_error;
};

QString failedLine(const QString &name, const QString &reason, bool dryRun)
{
    // The wording says "can not" for a dry run or a discarded transaction, and "failed" when the
    // row was really attempted.
    return QLatin1Char('[') + name
        + (dryRun ? QStringLiteral("]can not be imported!\n      Reason:")
                  : QStringLiteral("]has imported failed!\n      Reason:"))
        + reason;
}

QString addedLine(const QString &name, bool dryRun)
{
    return QLatin1Char('[') + name
        + (dryRun ? QStringLiteral("] can be imported.")
                  : QStringLiteral("] has imported succeed !"));
}

// Rolls the whole import back without calling it a failure.
struct DiscardImport
{
};

// One transaction's share of the rows, with what it reports once it is committed.
class Batch
{
public:
    Batch(Connection &c, const Session &session, const ImportTarget &t, const Plan &plan)
        : m_c(c)
        , m_session(session)
        , m_t(t)
        , m_plan(plan)
        , m_insert(c, plan.sql)
        , m_keys(c, session.OrgDptNo, t)
        , m_pg(c.backend() == Backend::Postgres)
    {
        LockTableKeys(c, t.table);
        // Log numbers continue from the table's maximum plus one and are counted on in memory.
        if (plan.downLogNo)
            m_downLogNo = GetMaxValue(c, t.table, QStringLiteral("DownLogNo")) + 1;
    }

    void importRow(const QVariantList &row)
    {
        // A missing index (-1) or a short row reads as a blank cell.
        const auto cell = [&row](int column) {
            return column >= 0 && column < row.size() ? row[column] : QVariant();
        };
        const QString name = cellText(cell(m_plan.nameSource));
        const QString code = cellText(cell(m_plan.codeSource));
        QString why;
        // The code is checked before the name, so a row missing both reports only its code.
        if (code.isEmpty())
            why = QStringLiteral("The code (%1) is empty.").arg(m_t.codeCaption);
        else if (name.isEmpty())
            why = QStringLiteral("The name (%1) is empty.").arg(m_t.nameCaption);
        QVariantList values;
        values.reserve(m_plan.columns.size() + 5);
        // Once a row has a reason, the remaining columns stay null without being converted, so
        // only the first fault is reported; lookup columns are placeholders filled below.
        for (const Plan::Column &column : m_plan.columns)
            values << (column.lookup >= 0 || !why.isEmpty()
                           ? QVariant()
                           : columnValue(cell(column.source), column.info, &why));
        // Names are resolved last, so a row refused by its own cells adds no category.
        QList<QVariant> keys(m_plan.lookups.size());
        // Resolution stops at the first failed name.
        for (int i = 0; why.isEmpty() && i < m_plan.lookups.size(); ++i)
            keys[i]
                = resolve(*m_plan.lookups[i].first, cellText(cell(m_plan.lookups[i].second)), &why);
        // Each lookup column takes its resolved key; a blank name or an unknown brand leaves null.
        for (int i = 0; why.isEmpty() && i < m_plan.columns.size(); ++i)
            if (m_plan.columns[i].lookup >= 0)
                values[i] = keys[m_plan.columns[i].lookup];
        if (why.isEmpty()) {
            // This tail has to follow the order of the names ImportBaseRows appends: DownLogNo,
            // then ParentNo "0" and AutoCode (equal to the key) for category lists, then the key.
            if (m_plan.downLogNo)
                values << m_downLogNo++;
            // When no key is left, the row fails here and is never inserted, so nothing is given
            // back.
            const QString key = m_keys.take(&why);
            if (m_t.typeList)
                values << QStringLiteral("0") << key;
            values << key;
        }
        if (why.isEmpty()) {
            why = insert(values);
            // A row the book refused (its code taken) uses up no key and no log number.
            if (!why.isEmpty()) {
                m_keys.giveBack();
                if (m_plan.downLogNo)
                    --m_downLogNo;
            }
        }
        ++(why.isEmpty() ? added : failed);
        // A row without a name is reported by its code.
        results.append({name.isEmpty() ? code : name, why});
    }

    QList<std::pair<QString, QString>> results; // each row's name and why it failed
    QStringList created;
    int added = 0, failed = 0;

private:
    // The key of a name; empty when a brand is unknown; a missing category is added.
    QVariant resolve(const ImportLookup &l, const QString &name, QString *why)
    {
        // A blank name is no failure: it just gives no key.
        if (name.isEmpty())
            return {};
        // The cache is per lookup and per exact name, and keeps unknown names too, so each name is
        // queried once per batch.
        QHash<QString, QVariant> &known = m_known[&l];
        if (const auto it = known.constFind(name); it != known.cend())
            return *it;
        // When several rows share the name, the smallest key wins.
        QVariant key = m_c.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3=:n ORDER BY %1")
                                      .arg(l.tableKey, l.table, l.tableName),
                                  {{QStringLiteral("n"), name}});
        if (key.isNull() && l.createMissing) {
            // Looked at again under the list's key lock: another workstation importing the
            // same new name may have added it meanwhile.
            LockTableKeys(m_c, l.table);
            key = m_c.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3=:n ORDER BY %1")
                                 .arg(l.tableKey, l.table, l.tableName),
                             {{QStringLiteral("n"), name}});
        }
        if (key.isNull() && l.createMissing) {
            const TypeTable types {l.table, l.tableKey, l.tableCode, l.tableName};
            // On PostgreSQL the savepoint lets a failed add be undone without aborting the rows
            // already written in the transaction.
            if (m_pg)
                m_c.savepoint(QStringLiteral("import_type"));
            // A category made for imported rows takes its key as its code; should a code typed
            // by hand be the same, the add refuses it like any duplicate and the row fails.
            QString message;
            // The new category's code is the next four-digit serial under the session's
            // organisation code.
            const QString code
                = GetTableSerial(m_c, m_session.OrgDptNo, l.table, l.tableKey, 4, &message);
            const QString made = code.isEmpty()
                ? QString()
                : AddTypeRow(m_c, m_session.OrgDptNo, types, {}, code, name, &message);
            // A failed add fails the row with the routine's message, and the name stays uncached,
            // so the next row with it tries again.
            if (made.isEmpty()) {
                if (m_pg)
                    m_c.rollbackToSavepoint(QStringLiteral("import_type"));
                *why = message;
                return {};
            }
            if (m_pg)
                m_c.releaseSavepoint(QStringLiteral("import_type"));
            // Names added here are reported at the end.
            created << name;
            key = made;
        }
        known.insert(name, key.isNull() ? QVariant() : key);
        return key;
    }

    // SQLite undoes a failed statement alone; PostgreSQL needs a savepoint for that.
    QString insert(const QVariantList &values)
    {
        try {
            if (m_pg)
                m_c.savepoint(QStringLiteral("import_row"));
            m_insert.execValues(values);
            if (m_pg)
                m_c.releaseSavepoint(QStringLiteral("import_row"));
            return {};
        } catch (const DbError &e) {
            // Only a row's own fault is reported for the row; a lost connection or a deadlock
            // ends the whole batch, which runs again or stops the import.
            if (e.kind() == DbError::Kind::Retryable || e.kind() == DbError::Kind::Connection
                || e.kind() == DbError::Kind::Usage)
                throw;
            if (m_pg)
                m_c.rollbackToSavepoint(QStringLiteral("import_row"));
            // A unique violation gets a fixed message; any other fault of the row gets the
            // database's own text.
            return e.isUniqueViolation() ? QStringLiteral("The same code exists!") : e.message();
        }
    }

    Connection &m_c;
    const Session &m_session;
    const ImportTarget &m_t;
    const Plan &m_plan;
    Statement m_insert;
    KeySerial m_keys;
    bool m_pg;
    qint64 m_downLogNo = 0;
    // Keyed by the lookup's address, which points into the static target list built by
    // ImportTargets.
    QHash<const ImportLookup *, QHash<QString, QVariant>> m_known;
};

QString missingColumnMessage(const QString &caption)
{
    // The caption of the code or name field is placed inside the refusal text.
    return QStringLiteral("导入初始化失败！原因：在目的字段中没有") + caption
        + QStringLiteral("字段。");
}

} // namespace

const QList<ImportTarget> &ImportTargets()
{
    // Built on first call and kept for the process, so the pointers FindImportTarget and lookupOf
    // hand out stay valid.
    static const QList<ImportTarget> targets = [] {
        ImportTarget goods = target("Goods", "goods", "JBGoods", "SQLGoods", "GoodsNo", "GoodsCode",
                                    "GoodsName", "商品代码", "商品名称");
        // Brands are only looked up (false); goods types missing from their list are added.
        goods.lookups
            = {lookup("BrandName", "BrandNo", brandList(), false, "Brand"),
               lookup("GoodsTypeName", "GoodsTypeNo", GoodsTypeTable(), true, "Goods Type")};
        ImportTarget client = target("Client", "clients", "JBClient", "SQLClient", "ClientNo",
                                     "ClientCode", "ClientName", "客户代码", "客户名称");
        client.lookups = {lookup("TypeName", "TypeNo", ClientTypeTable(), true, "Client Type")};
        // Clients and suppliers also copy their opening amount into a running column (see
        // ImportBaseRows).
        client.openingColumn = QStringLiteral("PreAmount");
        client.runningColumn = QStringLiteral("NeedRecive");
        ImportTarget supplier
            = target("Supplier", "suppliers", "JBSupplier", "SQLSupplier", "SupplierNo",
                     "SupplierCode", "SupplierName", "供应商代码", "供应商名称");
        supplier.lookups = {lookup("SupplierTypeName", "SupplierTypeNo", SupplierTypeTable(), true,
                                   "Supplier Type")};
        supplier.openingColumn = QStringLiteral("PreAmount");
        supplier.runningColumn = QStringLiteral("NeedPay");
        ImportTarget employee
            = target("Employee", "employees", "JBEmployee", "SQLEmployee", "EmployeeNo",
                     "EmployeeCode", "EmployeeName", "员工代码", "员工名称");
        employee.lookups
            = {lookup("DepartmentName", "DepartmentNo", DepartmentTable(), true, "Department")};
        return QList<ImportTarget> {
            goods,
            client,
            supplier,
            employee,
            typeTarget("Goods Type", "goods-types", "SQLGoodsType", GoodsTypeTable()),
            typeTarget("Client Type", "client-types", "SQLClientType", ClientTypeTable()),
            typeTarget("Supplier Type", "supplier-types", "SQLSupplierType", SupplierTypeTable()),
        };
    }();
    return targets;
}

const ImportTarget *FindImportTarget(const QString &name)
{
    // The first target in list order whose caption, name or table matches wins, so "GOODS TYPE"
    // finds the goods-type list.
    for (const ImportTarget &t : ImportTargets())
        if (sameName(t.caption, name) || sameName(t.name, name) || sameName(t.table, name))
            return &t;
    return nullptr;
}

QList<ImportField> ImportFields(Connection &book, const ImportTarget &t)
{
    QList<ImportField> fields;
    const auto has = [&fields](const QString &field) {
        for (const ImportField &f : fields)
            if (f.field.compare(field, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    QString error;
    // Fields follow the dictionary's order; hidden fields and repeats are skipped.
    for (const DictColumn &c : OpenDataFields(book, t.dataNo, &error)) {
        if (!c.ClientVisibleFlag || has(c.SqFieldName))
            continue;
        const ColumnInfo *column = book.tableColumn(t.table, c.SqFieldName);
        // Lookup name fields count even though the table has no column of that name; every other
        // field has to be a real column that the program does not fill and that holds no binary
        // data.
        const bool importable = lookupOf(t, c.SqFieldName)
            || (column && !writtenByProgram(t, column->name)
                && !column->type.contains(QLatin1String("blob"))
                && !column->type.contains(QLatin1String("bytea")));
        if (importable)
            fields << ImportField {c.SqFieldName, c.caption()};
    }
    // The code and name are needed whatever the dictionary shows, and every name the import
    // resolves can be mapped.
    if (!has(t.codeColumn))
        fields.prepend({t.codeColumn, t.codeCaption});
    // The code goes first and the name at index 1, so both lead the list even when the dictionary
    // hides them.
    if (!has(t.nameColumn))
        fields.insert(1, {t.nameColumn, t.nameCaption});
    // Names the import resolves are added at the end.
    for (const ImportLookup &l : t.lookups)
        if (!has(l.nameColumn))
            fields << ImportField {l.nameColumn, l.caption};
    return fields;
}

QList<ImportMapping> AutoMapColumns(const QStringList &sourceColumns,
                                    const QList<ImportField> &fields, const ImportTarget &t)
{
    QList<ImportMapping> mapping;
    QSet<QString> taken;
    // Every source column gets an entry that keeps its index, mapped or not.
    for (int c = 0; c < sourceColumns.size(); ++c) {
        const QString &source = sourceColumns[c];
        ImportMapping m {source, {}, c};
        for (const ImportField &f : fields) {
            // Each column takes the first matching field that is not yet taken. With source
            // columns "goods code" and "GoodsCode", the first takes GoodsCode and the second stays
            // unmapped unless another field matches it.
            const bool matches = sameName(source, f.field) || sameName(source, f.caption)
                || (f.field == t.codeColumn && sameName(source, t.codeCaption))
                || (f.field == t.nameColumn && sameName(source, t.nameCaption));
            if (matches && !taken.contains(f.field)) {
                m.target = f.field;
                taken.insert(f.field);
                break;
            }
        }
        mapping << m;
    }
    return mapping;
}

ImportReport ImportBaseRows(Connection &book, const Session &session, const ImportTarget &t,
                            const SheetTable &source, const QList<ImportMapping> &mapping,
                            ImportMode mode, const ImportProgress &progress, int batchRows)
{
    ImportReport report;
    const bool dryRun = mode == ImportMode::DryRun;
    report.lines << QStringLiteral("------------The data is checking data----------------");
    Plan plan;
    QSet<QString> used;
    QSet<int> imported; // the source columns that go somewhere
    for (const ImportMapping &m : mapping) {
        // Unmapped columns are skipped, and so is a later column mapped to a field already used,
        // whatever its case.
        if (m.target.isEmpty() || used.contains(m.target.toLower()))
            continue;
        // A valid index in the mapping wins; otherwise the source name is looked up in the header.
        const int from = m.column >= 0 && m.column < source.columns.size()
            ? m.column
            : int(source.columns.indexOf(m.source));
        if (from < 0)
            continue;
        used.insert(m.target.toLower());
        imported.insert(from);
        if (m.target.compare(t.codeColumn, Qt::CaseInsensitive) == 0)
            plan.codeSource = from;
        if (m.target.compare(t.nameColumn, Qt::CaseInsensitive) == 0)
            plan.nameSource = from;
        // A name to resolve gets no column of its own; its key column is added further down.
        if (const ImportLookup *l = lookupOf(t, m.target)) {
            plan.lookups << std::make_pair(l, from);
            continue;
        }
        const ColumnInfo *column = book.tableColumn(t.table, m.target);
        // An unknown or program-filled target leaves the source column counted as not imported,
        // and it is reported below.
        if (!column || writtenByProgram(t, column->name)) {
            imported.remove(from);
            continue;
        }
        ColumnInfo info = *column; // named as the dictionary names it, whatever the server's case
        info.name = m.target;
        plan.columns << Plan::Column {m.target, from, info};
        // The same source cell also feeds the running column when the table has one.
        if (!t.openingColumn.isEmpty()
            && column->name.compare(t.openingColumn, Qt::CaseInsensitive) == 0) {
            if (const ColumnInfo *running = book.tableColumn(t.table, t.runningColumn))
                plan.columns << Plan::Column {t.runningColumn, from, *running};
        }
    }
    // A missing code or name mapping refuses the import before any row is read.
    for (const auto &[caption, found] : {std::pair {t.codeCaption, plan.codeSource >= 0},
                                         std::pair {t.nameCaption, plan.nameSource >= 0}}) {
        if (!found) {
            report.refusal = missingColumnMessage(caption);
            report.lines << report.refusal;
            return report;
        }
    }
    // Keys carry the organisation code, so without one nothing can be numbered.
    if (!session.OrgDptNo.size()) {
        report.refusal = QString::fromUtf8(NoOrganCodeMessage);
        report.lines << report.refusal;
        return report;
    }
    // Said, never silently dropped: a column of the source that goes nowhere.
    for (int c = 0; c < source.columns.size(); ++c)
        if (!imported.contains(c) && !source.columns[c].trimmed().isEmpty())
            report.lines << QStringLiteral(
                                "The column \"%1\" is not imported: it maps to no field.")
                                .arg(source.columns[c]);
    report.lines << QStringLiteral("------------The data has completely Checked!--------------");
    QStringList names;
    for (const Plan::Column &c : plan.columns)
        names << c.name;
    // Each lookup's key column is added when the table has it and no mapping already wrote it; i
    // ties the column to the key the row resolves.
    for (int i = 0; i < plan.lookups.size(); ++i) {
        const QString &key = plan.lookups[i].first->keyColumn;
        if (book.tableColumn(t.table, key) && !names.contains(key, Qt::CaseInsensitive)) {
            plan.columns << Plan::Column {key, -1, {}, i};
            names << key;
        }
    }
    // From here the names follow the tail importRow appends, in the same order.
    plan.downLogNo = book.tableColumn(t.table, QStringLiteral("DownLogNo")) != nullptr;
    if (plan.downLogNo)
        names << QStringLiteral("DownLogNo");
    if (t.typeList)
        names << QStringLiteral("ParentNo") << QStringLiteral("AutoCode");
    names << t.keyColumn;
    QStringList markers;
    // Three names give ":v0,:v1,:v2".
    for (int i = 0; i < names.size(); ++i)
        markers << QStringLiteral(":v%1").arg(i);
    plan.sql = QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                   .arg(t.table, names.join(QLatin1Char(',')), markers.join(QLatin1Char(',')));

    report.lines << QStringLiteral("--------------The data is  importing------------");
    const int total = int(source.rows.size());
    // Every mode except RowByRow runs all rows in one transaction.
    const bool oneTransaction = mode != ImportMode::RowByRow;
    const QString logText = QStringLiteral("Import Base Data: ") + t.caption;
    int done = 0;
    bool logged = false; // the operator's one log line goes with the first rows written
    while (done < total) {
        // With 250 rows and batchRows 100 in RowByRow, the transactions cover rows 0–99, 100–199
        // and 200–249.
        const int end = oneTransaction ? total : std::min(total, done + batchRows);
        std::unique_ptr<Batch> batch;
        bool kept = true;
        try {
            book.runCommand([&](Connection &c) {
                // The batch is made inside the transaction, so its key counter, lock and log
                // numbers belong to that transaction.
                batch = std::make_unique<Batch>(c, session, t, plan);
                for (int r = done; r < end; ++r) {
                    batch->importRow(source.rows[r]);
                    // In single-transaction modes progress is asked every batchRows rows; a false
                    // answer throws away everything written so far.
                    if (oneTransaction && progress && (r + 1) % batchRows == 0
                        && !progress(r + 1, total)) {
                        report.stopped = true;
                        throw DiscardImport {};
                    }
                }
                // A dry run always throws its work away, and all-or-nothing throws it away on any
                // failed row.
                if (dryRun || (mode == ImportMode::AllOrNothing && batch->failed > 0))
                    throw DiscardImport {};
                // The operator's log line goes in the same transaction as the first rows kept; if
                // it fails, that transaction is refused as a whole.
                if (!logged && batch->added > 0) {
                    QString error;
                    if (!WriteUserLog(c, session.UserName, logText, &error))
                        throw SaveRefused(error);
                }
            });
        } catch (const DiscardImport &) {
            kept = false;
        } catch (const SaveRefused &e) {
            // A refused save or a database error ends the import, and that transaction's rows are
            // not listed.
            report.lines << e.text;
            ++report.failed;
            break;
        } catch (const DbError &e) {
            report.lines << QStringLiteral("The import has stopped: ") + e.message();
            ++report.failed;
            break;
        }
        // In a discarded transaction every row reads in the dry-run wording.
        for (const auto &[name, why] : batch->results)
            report.lines << (why.isEmpty() ? addedLine(name, !kept) : failedLine(name, why, !kept));
        report.failed += batch->failed;
        if (kept) {
            logged = logged || batch->added > 0;
            report.added += batch->added;
            report.createdNames << batch->created;
            report.written = report.written || batch->added > 0 || !batch->created.isEmpty();
        } else if (dryRun) {
            // In a dry run the counts and names are replaced rather than added to.
            report.added = batch->added;
            report.createdNames = batch->created;
        }
        // A discarded transaction that was not a dry run leaves done where it was.
        done = kept || dryRun ? end : done;
        // A discarded transaction or a stop ends the loop.
        if (!kept || report.stopped)
            break;
        // Between RowByRow transactions a false answer stops the import, except after the last
        // one, when done already equals total.
        if (progress && !progress(done, total) && done < total) {
            report.stopped = true;
            break;
        }
    }
    // Only one summary line is written, chosen in this order.
    if (dryRun)
        report.lines << QStringLiteral("Dry run, nothing was written: %1 rows can be imported, %2 "
                                       "can not.")
                            .arg(report.added)
                            .arg(report.failed);
    else if (!report.written && report.failed > 0 && mode == ImportMode::AllOrNothing)
        report.lines << QStringLiteral("Nothing was imported: %1 rows can not be imported.")
                            .arg(report.failed);
    else if (!report.written && mode == ImportMode::AllOrNothing && report.stopped)
        report.lines << QStringLiteral("Nothing was imported.");
    if (!report.createdNames.isEmpty())
        report.lines << (dryRun ? QStringLiteral("New categories that would be added: ")
                                : QStringLiteral("New categories added: "))
                + report.createdNames.join(QStringLiteral(", "));
    // The stop line counts every row that got a result, added or failed, against the total.
    if (report.stopped)
        report.lines << QStringLiteral("The import was stopped after %1 of %2 rows.")
                            .arg(report.added + report.failed)
                            .arg(total);
    report.lines << QStringLiteral("--------------The data has completely imported!------------");
    return report;
}

} // namespace vorta
