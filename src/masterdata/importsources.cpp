/*
 * Opens import sources that are not spreadsheets and presents each as a SheetSource: the first row
 * holds the column names, and every later row holds cells turned into double, QDateTime, text or
 * an invalid QVariant. Access files are read through mdbtools. OpenAccessSource opens the handle,
 * the AccessSource constructor lists the user tables once, and each rows call reads one table
 * afresh. Database sources connect once in OpenDatabaseSource to list their tables, and each later
 * rows call opens its own short-lived named connection through SourceConnection. OpenImportFile
 * chooses between these sources and the spreadsheet reader by the file suffix.
 */
#include "masterdata/importsources.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <mdbtools.h>

namespace vorta {

namespace {

// Callers may pass a null error pointer, and the message is then dropped.
void sourceError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// A cell as a spreadsheet gives it: numbers as double, dates as QDateTime, null as invalid.
QVariant asCell(const QVariant &v)
{
    // Invalid and null values both become an empty QVariant, so a blank cell reads the same from
    // every driver.
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Every integer width and float becomes a double, so an Int 42 comes back as 42.0, as a
        // spreadsheet would report it.
        return v.toDouble();
    case QMetaType::Bool:
        return v.toBool() ? 1.0 : 0.0;
    case QMetaType::QDate:
        // A date without a time becomes a QDateTime at midnight, matching the date cells of the
        // other sources.
        return QDateTime(v.toDate(), QTime(0, 0));
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QByteArray:
        return {}; // pictures and other binary columns carry nothing a base list reads
    default:
        return v.toString();
    }
}

// Owns the MdbHandle and closes it in the destructor; the catalogue entries kept in m_entries
// belong to that handle, so they are usable only while this source lives.
class AccessSource : public SheetSource
{
public:
    explicit AccessSource(MdbHandle *mdb)
        : m_mdb(mdb)
    {
        // The date format is set before any read so that datetime columns arrive as text matching
        // the "yyyy-MM-dd HH:mm:ss" pattern parsed in rows; the two must stay in step.
        mdb_set_date_fmt(m_mdb, "%Y-%m-%d %H:%M:%S");
        // When the catalogue cannot be read, the source is left with no sheets rather than
        // failing.
        if (!mdb_read_catalog(m_mdb, MDB_TABLE))
            return;
        for (unsigned i = 0; i < m_mdb->num_catalog; ++i) {
            auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(m_mdb->catalog, i));
            // System tables are skipped. m_entries and m_names are filled together, so sheet index
            // i names and reads the same table.
            if (entry->object_type == MDB_TABLE && !mdb_is_system_table(entry)) {
                m_entries << entry;
                m_names << QString::fromUtf8(entry->object_name);
            }
        }
    }
    ~AccessSource() override { mdb_close(m_mdb); }
    QStringList sheetNames() const override { return m_names; }
    QList<QVariantList> rows(int sheet) const override
    {
        QList<QVariantList> rows;
        // An index out of range yields an empty list, without even a header row.
        if (sheet < 0 || sheet >= m_entries.size())
            return rows;
        // The table definition is read anew on each call and freed at the end, so reading the same
        // sheet twice starts from the first row both times.
        MdbTableDef *table = mdb_read_table(m_entries[sheet]);
        if (!table)
            return rows;
        mdb_read_columns(table);
        mdb_rewind_table(table);
        const int count = int(table->num_cols);
        // Each column gets its own MDB_BIND_SIZE buffer; each fetched row writes every value into
        // its buffer as text and its length into lengths. Bound column numbers start at 1, hence c
        // + 1.
        std::vector<std::vector<char>> buffers(size_t(count), std::vector<char>(MDB_BIND_SIZE));
        std::vector<int> lengths(static_cast<size_t>(count));
        QVariantList header;
        QList<int> types;
        for (int c = 0; c < count; ++c) {
            auto *column = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, c));
            header << QString::fromUtf8(column->name);
            types << column->col_type;
            mdb_bind_column(table, c + 1, buffers[size_t(c)].data(), &lengths[size_t(c)]);
        }
        rows << header;
        while (mdb_fetch_row(table)) {
            QVariantList row;
            row.reserve(count);
            for (int c = 0; c < count; ++c) {
                const int length = lengths[size_t(c)];
                // A length of zero or less marks an empty value, which becomes a null cell.
                if (length <= 0) {
                    row << QVariant();
                    continue;
                }
                // The length is capped at the buffer size so that a reported length larger than
                // the buffer never reads past it.
                const QString text
                    = QString::fromUtf8(buffers[size_t(c)].data(), std::min(length, MDB_BIND_SIZE));
                switch (types[c]) {
                case MDB_BOOL:
                case MDB_BYTE:
                case MDB_INT:
                case MDB_LONGINT:
                case MDB_MONEY:
                case MDB_FLOAT:
                case MDB_DOUBLE:
                // Numeric types are parsed from their text, so "12.5" becomes 12.5; text that does
                // not parse is kept as text rather than lost.
                case MDB_NUMERIC: {
                    bool ok = false;
                    const double d = text.toDouble(&ok);
                    row << (ok ? QVariant(d) : QVariant(text));
                    break;
                }
                // Parsed with the same pattern set in the constructor; a value that fails to parse
                // stays text.
                case MDB_DATETIME: {
                    const QDateTime when
                        = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                    row << (when.isValid() ? QVariant(when) : QVariant(text));
                    break;
                }
                // Binary columns give a null cell, the same as asCell does for QByteArray.
                case MDB_OLE:
                case MDB_BINARY:
                case MDB_COMPLEX:
                    row << QVariant();
                    break;
                default:
                    row << text;
                }
            }
            rows << row;
        }
        mdb_free_tabledef(table);
        return rows;
    }

private:
    MdbHandle *m_mdb;
    QList<MdbCatalogEntry *> m_entries;
    QStringList m_names;
};

// Each connection gets its own name, such as ImportSource1 or ImportSource2, from an atomic
// counter, so reads running on different threads never share a name in Qt's connection registry.
QString nextConnectionName()
{
    static QAtomicInteger<int> counter;
    return QStringLiteral("ImportSource%1").arg(++counter);
}

// A Qt SQL connection that lives as long as one read.
class SourceConnection
{
public:
    // Opens the connection at construction. A failure is stored in m_error rather than thrown, so
    // callers must check error() before using db().
    explicit SourceConnection(const SourceDatabase &database)
        : m_name(nextConnectionName())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(database.driver, m_name);
        if (database.driver != QLatin1String("QSQLITE")) {
            // The server text is split at the first colon: "name:5433" gives host "name" and port
            // 5433. An empty host or "." keeps the driver's default host, and a missing port
            // parses as 0 and is not set.
            const QString host = database.server.section(QLatin1Char(':'), 0, 0).trimmed();
            const int port = database.server.section(QLatin1Char(':'), 1, 1).toInt();
            if (!host.isEmpty() && host != QLatin1String("."))
                db.setHostName(host);
            if (port > 0)
                db.setPort(port);
            db.setUserName(database.user);
            db.setPassword(database.password);
        }
        // An SQLite source is opened read-only.
        if (database.driver == QLatin1String("QSQLITE"))
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        else if (database.driver == QLatin1String("QPSQL"))
            // Reading is all the import does there; the server holds it to that.
            db.setConnectOptions(
                QStringLiteral("connect_timeout=10;options='-c default_transaction_read_only=on'"));
        db.setDatabaseName(database.database);
        if (!db.open())
            m_error = db.lastError().text();
    }
    // The QSqlDatabase copy lives in an inner block so that it is destroyed before removeDatabase;
    // Qt warns and treats the connection as still in use while a copy exists.
    ~SourceConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    // Passing false looks up the connection by name without opening it again.
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    QString error() const { return m_error; }

private:
    QString m_name;
    QString m_error;
};

// Holds only the login and the table names; no connection is kept between reads.
class DatabaseSource : public SheetSource
{
public:
    DatabaseSource(const SourceDatabase &database, const QStringList &tables)
        : m_database(database)
        , m_tables(tables)
    { }
    QStringList sheetNames() const override { return m_tables; }
    // Reports the failure of the latest rows call. m_error is mutable because rows is const.
    QString lastError() const override { return m_error; }
    QList<QVariantList> rows(int sheet) const override
    {
        QList<QVariantList> rows;
        // Cleared first so that a successful read does not report an earlier failure.
        m_error.clear();
        if (sheet < 0 || sheet >= m_tables.size())
            return rows;
        // A fresh connection is made on the calling thread for every read and closed when rows
        // returns.
        SourceConnection connection(m_database);
        if (!connection.error().isEmpty()) {
            m_error = connection.error();
            return rows;
        }
        QSqlDatabase db = connection.db();
        QSqlQuery query(db);
        // The rows are walked once, in order, so the driver need not keep them for scrolling back.
        query.setForwardOnly(true);
        if (!query.exec(QStringLiteral("SELECT * FROM ") + quoted(m_tables[sheet]))) {
            m_error = query.lastError().text();
            return rows;
        }
        // The header comes from the query's record, so an empty table still yields its header row.
        const QSqlRecord record = query.record();
        QVariantList header;
        for (int c = 0; c < record.count(); ++c)
            header << record.fieldName(c);
        rows << header;
        while (query.next()) {
            QVariantList row;
            row.reserve(record.count());
            for (int c = 0; c < record.count(); ++c)
                row << asCell(query.value(c));
            rows << row;
        }
        return rows;
    }

private:
    // Only a name the source itself listed is read, and it is quoted here rather than by the
    // driver, which leaves a name that looks quoted already as it is. PostgreSQL lists tables
    // outside the search path as schema.table.
    QString quoted(const QString &table) const
    {
        // Doubles any embedded quote and wraps the name in quotes, so my"t becomes "my""t".
        const auto one = [](QString name) {
            return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\""))
                + QLatin1Char('"');
        };
        // For PostgreSQL, the text before the first dot is the schema: sales.items becomes
        // "sales"."items". Other drivers quote the whole name, dot included.
        if (m_database.driver == QLatin1String("QPSQL") && table.contains(QLatin1Char('.')))
            return one(table.section(QLatin1Char('.'), 0, 0)) + QLatin1Char('.')
                + one(table.section(QLatin1Char('.'), 1));
        return one(table);
    }

    SourceDatabase m_database;
    QStringList m_tables;
    mutable QString m_error;
};

} // namespace

// The file's existence is checked first so that a missing path gets its own message, separate from
// an unreadable file.
std::unique_ptr<SheetSource> OpenAccessSource(const QString &path, QString *error)
{
    if (!QFileInfo(path).isFile()) {
        sourceError(
            error, QStringLiteral("File '") + path + QStringLiteral("'not exist.Please check it!"));
        return nullptr;
    }
    // encodeName gives the path in the local file-system encoding, as the C library expects.
    MdbHandle *mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!mdb) {
        sourceError(error, QStringLiteral("%1 is not an Access file the program reads.").arg(path));
        return nullptr;
    }
    // The handle's ownership passes to AccessSource, which closes it.
    return std::make_unique<AccessSource>(mdb);
}

// Only these three drivers are offered, in this fixed order, and only those Qt reports on this
// machine.
QStringList DatabaseSourceDrivers()
{
    QStringList drivers;
    const QStringList have = QSqlDatabase::drivers();
    for (const QString &d :
         {QStringLiteral("QSQLITE"), QStringLiteral("QPSQL"), QStringLiteral("QODBC")})
        if (have.contains(d))
            drivers << d;
    return drivers;
}

std::unique_ptr<SheetSource> OpenDatabaseSource(const SourceDatabase &database, QString *error)
{
    if (!DatabaseSourceDrivers().contains(database.driver)) {
        sourceError(error,
                    QStringLiteral("This machine has no %1 database driver.").arg(database.driver));
        return nullptr;
    }
    // A missing SQLite file is reported with the same message as the other file sources, before
    // any connection is tried.
    if (database.driver == QLatin1String("QSQLITE") && !QFileInfo(database.database).isFile()) {
        sourceError(error,
                    QStringLiteral("File '") + database.database
                        + QStringLiteral("'not exist.Please check it!"));
        return nullptr;
    }
    // This connection only probes: listing the tables also proves the login, and it closes when
    // the function returns.
    SourceConnection connection(database);
    if (!connection.error().isEmpty()) {
        sourceError(error, connection.error());
        return nullptr;
    }
    // Only user tables are listed, sorted without regard to case. The sheet indexes of
    // DatabaseSource follow this order.
    QStringList tables = connection.db().tables(QSql::Tables);
    tables.sort(Qt::CaseInsensitive);
    return std::make_unique<DatabaseSource>(database, tables);
}

std::unique_ptr<SheetSource> OpenImportFile(const QString &path, QString *error,
                                            const QString &encoding)
{
    // The suffix is compared in lower case, so Stock.MDB opens as an Access file.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("mdb") || suffix == QLatin1String("accdb"))
        return OpenAccessSource(path, error);
    if (suffix == QLatin1String("sqlite") || suffix == QLatin1String("db"))
        return OpenDatabaseSource({QStringLiteral("QSQLITE"), {}, {}, {}, path}, error);
    // Any other suffix goes to the spreadsheet reader, but only once the file is known to exist.
    if (!QFileInfo(path).isFile()) {
        sourceError(
            error, QStringLiteral("File '") + path + QStringLiteral("'not exist.Please check it!"));
        return nullptr;
    }
    return OpenSheetSource(path, error, encoding);
}

} // namespace vorta
