/*
 * Reads the live schema of a SQLite or PostgreSQL book into table, column, index and view
 * definitions, with types turned into the schema files' names, and works out the additive DDL that
 * brings one schema up to another. Both readers fold primary keys into each column's key flag,
 * single-column unique constraints into its unique flag and single-column foreign keys into
 * refTable and refColumn. Other unique sets and plain indexes become index entries. ReadSchema
 * picks the reader by backend and then puts referenced tables first. AdditiveDdl compares a wanted
 * schema with the present one by name and adds only missing tables, columns and indexes.
 */
#include "platform/catalog.h"

#include "platform/connection.h"

#include <QRegularExpression>
#include <stdexcept>

namespace vorta {

namespace {

QString schemaType(const QString &declared, const QString &table, const QString &column)
{
    // The match is case-insensitive after trimming: "INTEGER " gives "int" and "timestamp without
    // time zone" gives "timestamp". Any other type throws and names table.column, so reading stops
    // instead of keeping a type no book uses.
    const QString t = declared.trimmed().toLower();
    if (t == QLatin1String("text"))
        return QStringLiteral("text");
    if (t == QLatin1String("integer") || t == QLatin1String("int"))
        return QStringLiteral("int");
    if (t == QLatin1String("bigint"))
        return QStringLiteral("bigint");
    if (t == QLatin1String("double") || t == QLatin1String("double precision"))
        return QStringLiteral("double");
    if (t.startsWith(QLatin1String("timestamp")))
        return QStringLiteral("timestamp");
    if (t == QLatin1String("blob") || t == QLatin1String("bytea"))
        return QStringLiteral("blob");
    throw std::runtime_error(QStringLiteral("%1.%2 has the type %3, which no book uses")
                                 .arg(table, column, declared)
                                 .toStdString());
}

// PostgreSQL writes a default with its cast ("'a'::text", "1::double precision"); the
// schema files write the bare value.
QString bareDefault(const QString &value)
{
    // The lazy capture with optional parentheses strips one trailing cast: "'a'::text" gives "'a'"
    // and "(1)::double precision" gives "1". A value without a cast comes back trimmed.
    static const QRegularExpression cast(QStringLiteral("^\\(?(.*?)\\)?::[a-z ]+$"));
    const auto m = cast.match(value.trimmed());
    return m.hasMatch() ? m.captured(1) : value.trimmed();
}

ColumnDef *columnOf(TableDef &t, const QString &name)
{
    // The first case-insensitive match wins. A nullptr result means the catalogue named a column
    // that is not in the list, and every caller then skips that row.
    for (ColumnDef &c : t.columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// Referenced tables first, otherwise in the catalogue's order.
QList<TableDef> referencedFirst(QList<TableDef> tables)
{
    QList<TableDef> out;
    while (!tables.isEmpty()) {
        // Each round takes the first remaining table whose columns reference no other remaining
        // table; a self-reference does not count, thanks to the address check. If no table is
        // ready, as in a reference cycle, pick stays 0 and the first one is taken, so every round
        // removes one table and the loop ends. Catalogue order A (refers to B), B gives B, then A.
        qsizetype pick = 0;
        for (qsizetype i = 0; i < tables.size(); ++i) {
            bool ready = true;
            for (const ColumnDef &c : tables[i].columns)
                for (const TableDef &waiting : tables)
                    if (!c.refTable.isEmpty() && &waiting != &tables[i]
                        && waiting.name.compare(c.refTable, Qt::CaseInsensitive) == 0)
                        ready = false;
            if (ready) {
                pick = i;
                break;
            }
        }
        out << tables.takeAt(pick);
    }
    return out;
}

Schema readSqlite(Connection &conn)
{
    Schema s;
    Query tables = conn.exec(QStringLiteral(
        "SELECT name, sql FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite%' "
        "ORDER BY rowid"));
    while (tables.next()) {
        TableDef t {tables.value(0).toString(), {}};
        // AUTOINCREMENT is found by searching the table's CREATE statement text.
        const bool autoIncrement = tables.value(1).toString().contains(
            QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
        const Params table {{QStringLiteral("t"), t.name}};
        Query cols = conn.exec(QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk "
                                              "FROM pragma_table_info(:t) ORDER BY cid"),
                               table);
        int keys = 0;
        while (cols.next()) {
            ColumnDef c;
            c.name = cols.value(0).toString();
            c.type = schemaType(cols.value(1).toString(), t.name, c.name);
            c.notNull = cols.value(2).toInt() != 0;
            // A missing default becomes an empty string, which AdditiveDdl reads as "no default".
            c.defaultValue = cols.value(3).isNull() ? QString() : cols.value(3).toString();
            // pk holds the column's 1-based position in the primary key and 0 for other columns,
            // so keys counts the key columns.
            c.key = cols.value(4).toInt() > 0;
            keys += c.key ? 1 : 0;
            t.columns << c;
        }
        for (ColumnDef &c : t.columns)
            if (autoIncrement && keys == 1 && c.key && c.type == QLatin1String("int")) {
                c.type = QStringLiteral("serial");
                c.notNull = false;
            }
        Query refs = conn.exec(
            QStringLiteral("SELECT \"table\", \"from\", \"to\" FROM pragma_foreign_key_list(:t)"),
            table);
        // A composite foreign key yields one row per column, and each row sets its own column's
        // reference. A row whose column is not found is dropped.
        while (refs.next())
            if (ColumnDef *c = columnOf(t, refs.value(1).toString())) {
                c->refTable = refs.value(0).toString();
                c->refColumn = refs.value(2).toString();
            }
        Query idx = conn.exec(QStringLiteral("SELECT name, \"unique\", origin FROM "
                                             "pragma_index_list(:t) ORDER BY name"),
                              table);
        while (idx.next()) {
            const QString origin = idx.value(2).toString();
            // The primary key's own index is skipped because the key flags already carry it.
            if (origin == QLatin1String("pk"))
                continue;
            IndexDef i {idx.value(0).toString(), t.name, {}, idx.value(1).toInt() != 0};
            Query cols
                = conn.exec(QStringLiteral("SELECT name FROM pragma_index_info(:i) ORDER BY seqno"),
                            {{QStringLiteral("i"), i.name}});
            while (cols.next())
                i.columns << cols.value(0).toString();
            if (origin == QLatin1String("u") && i.columns.size() == 1) {
                if (ColumnDef *c = columnOf(t, i.columns.first()))
                    c->unique = true;
            } else {
                s.indexes << i;
            }
        }
        s.tables << t;
    }
    // Stripping the head leaves only the query after AS. A view name that \w+ does not match keeps
    // its full text.
    static const QRegularExpression head(QStringLiteral("^\\s*CREATE\\s+VIEW\\s+\\w+\\s+AS\\s*"),
                                         QRegularExpression::CaseInsensitiveOption);
    Query views = conn.exec(
        QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type='view' ORDER BY rowid"));
    while (views.next())
        s.views << ViewDef {views.value(0).toString(),
                            views.value(1).toString().remove(head).trimmed()};
    return s;
}

Schema readPostgres(Connection &conn)
{
    Schema s;
    static const QString inSchema = QStringLiteral(
        "relnamespace=(SELECT oid FROM pg_namespace WHERE nspname=current_schema())");
    // Kinds 'r' and 'p' are ordinary and partitioned tables. The inSchema filter keeps only the
    // current schema.
    Query tables = conn.exec(
        QStringLiteral(
            "SELECT relname FROM pg_class WHERE relkind IN ('r','p') AND %1 ORDER BY oid")
            .arg(inSchema));
    while (tables.next()) {
        TableDef t {tables.value(0).toString(), {}};
        const Params table {{QStringLiteral("t"), t.name}};
        Query cols = conn.exec(
            QStringLiteral("SELECT column_name, data_type, is_nullable, column_default, "
                           "is_identity FROM information_schema.columns WHERE "
                           "table_schema=current_schema() AND table_name=:t "
                           "ORDER BY ordinal_position"),
            table);
        while (cols.next()) {
            ColumnDef c;
            c.name = cols.value(0).toString();
            // An identity column is serial whatever its data_type says and is never notNull.
            // Otherwise is_nullable "NO" sets notNull.
            c.type = cols.value(4).toString() == QLatin1String("YES")
                ? QStringLiteral("serial")
                : schemaType(cols.value(1).toString(), t.name, c.name);
            c.notNull = c.type != QLatin1String("serial")
                && cols.value(2).toString() == QLatin1String("NO");
            c.defaultValue
                = cols.value(3).isNull() ? QString() : bareDefault(cols.value(3).toString());
            t.columns << c;
        }
        // Columns come back comma-joined in key order. Only the first referenced column is read,
        // so only single-column foreign keys are taken. The constraint name becomes the index name
        // for a multi-column unique set. Other constraint kinds are ignored.
        Query cons = conn.exec(
            QStringLiteral(
                "SELECT con.contype, "
                "(SELECT string_agg(a.attname, ',' ORDER BY k.o) FROM unnest(con.conkey) "
                "WITH ORDINALITY k(n, o) JOIN pg_attribute a ON a.attrelid=con.conrelid "
                "AND a.attnum=k.n), "
                "fc.relname, (SELECT a.attname FROM pg_attribute a WHERE "
                "a.attrelid=con.confrelid AND a.attnum=con.confkey[1]), con.conname "
                "FROM pg_constraint con JOIN pg_class c ON c.oid=con.conrelid "
                "LEFT JOIN pg_class fc ON fc.oid=con.confrelid "
                "WHERE c.relname=:t AND c.%1 ORDER BY con.conname")
                .arg(inSchema),
            table);
        while (cons.next()) {
            const QString kind = cons.value(0).toString();
            const QStringList columns = cons.value(1).toString().split(QLatin1Char(','));
            if (kind == QLatin1String("p")) {
                for (const QString &name : columns)
                    if (ColumnDef *c = columnOf(t, name))
                        c->key = true;
            } else if (kind == QLatin1String("u")) {
                if (columns.size() == 1) {
                    if (ColumnDef *c = columnOf(t, columns.first()))
                        c->unique = true;
                } else {
                    s.indexes << IndexDef {cons.value(4).toString(), t.name, columns, true};
                }
            } else if (kind == QLatin1String("f") && columns.size() == 1) {
                if (ColumnDef *c = columnOf(t, columns.first())) {
                    c->refTable = cons.value(2).toString();
                    c->refColumn = cons.value(3).toString();
                }
            }
        }
        // Indexes that back a constraint are left out, so primary and unique keys read above are
        // not listed twice.
        Query idx = conn.exec(
            QStringLiteral(
                "SELECT i.relname, ix.indisunique, "
                "(SELECT string_agg(a.attname, ',' ORDER BY k.o) FROM "
                "unnest(ix.indkey::int2[]) WITH ORDINALITY k(n, o) JOIN pg_attribute a ON "
                "a.attrelid=ix.indrelid AND a.attnum=k.n) "
                "FROM pg_index ix JOIN pg_class i ON i.oid=ix.indexrelid "
                "JOIN pg_class t ON t.oid=ix.indrelid "
                "WHERE t.relname=:t AND t.%1 AND NOT EXISTS "
                "(SELECT 1 FROM pg_constraint con WHERE con.conindid=ix.indexrelid) "
                "ORDER BY i.relname")
                .arg(inSchema),
            table);
        while (idx.next())
            s.indexes << IndexDef {idx.value(0).toString(), t.name,
                                   idx.value(2).toString().split(QLatin1Char(',')),
                                   idx.value(1).toBool()};
        s.tables << t;
    }
    Query views = conn.exec(QStringLiteral("SELECT viewname, definition FROM pg_views WHERE "
                                           "schemaname=current_schema() ORDER BY viewname"));
    while (views.next())
        s.views << ViewDef {views.value(0).toString(), views.value(1).toString().trimmed()};
    return s;
}

} // namespace

Schema ReadSchema(Connection &conn)
{
    // Both readers leave tables in catalogue order, so the referenced-first order is applied here
    // for either backend.
    Schema s = conn.backend() == Backend::Sqlite ? readSqlite(conn) : readPostgres(conn);
    s.tables = referencedFirst(s.tables);
    return s;
}

QStringList AdditiveDdl(const Schema &have, const Schema &want, Backend backend)
{
    Schema delta;
    for (const TableDef &t : want.tables) {
        const TableDef *h = have.table(t.name);
        if (!h) {
            delta.tables << t;
            continue;
        }
        TableDef added {t.name, {}};
        for (const ColumnDef &c : t.columns) {
            if (h->column(c.name))
                continue;
            // A missing key or unique column, or a notNull one with neither a default nor the
            // "flag" type, throws, and nothing is returned. For example, notNull int with default
            // "0" is added, while notNull text with no default throws.
            if (c.key || c.unique
                || (c.notNull && c.defaultValue.isEmpty() && c.type != QLatin1String("flag")))
                throw std::runtime_error(
                    QStringLiteral("%1.%2 cannot be added to a table that has rows")
                        .arg(t.name, c.name)
                        .toStdString());
            added.columns << c;
        }
        if (!added.columns.isEmpty())
            delta.alters << added;
    }
    // Indexes are matched by name alone and case-insensitively, so an index already present under
    // the same name is not re-created even if its columns differ. Tables, columns and indexes
    // found only in the present schema are left alone.
    for (const IndexDef &i : want.indexes) {
        bool found = false;
        for (const IndexDef &h : have.indexes)
            found = found || h.name.compare(i.name, Qt::CaseInsensitive) == 0;
        if (!found)
            delta.indexes << i;
    }
    // Missing tables go whole into delta.tables in the wanted order, and added columns go into
    // delta.alters per table; ddl then renders the statements for the given backend.
    return delta.ddl(backend);
}

} // namespace vorta
