/*
 * Reads a line-based schema language into tables, alters, indexes and views, turns them into
 * CREATE and ALTER statements for SQLite or PostgreSQL, and loads tab-separated shipped rows into
 * the new tables. Schema::parse checks each line against what this text and an optional context
 * schema have declared so far, so a table comes before anything that names it. ddl() gives tables,
 * then added columns, then indexes, then views. ApplySchema runs those, inserts each ShippedRows
 * set and moves PostgreSQL serial sequences past the inserted keys; respell takes over a reference
 * schema's spelling of names.
 */
#include "platform/schema.h"

#include "platform/connection.h"
#include "platform/sqlparams.h"

#include <QRegularExpression>
#include <stdexcept>

namespace vorta {

// The message reads origin:line: reason, with lines counted from 1.
static std::runtime_error schemaError(const QString &origin, int line, const QString &why)
{
    return std::runtime_error(
        QStringLiteral("%1:%2: %3").arg(origin).arg(line).arg(why).toStdString());
}

QStringList TableDef::keyColumns() const
{
    // Key columns in declaration order, the order a composite PRIMARY KEY gets.
    QStringList out;
    for (const ColumnDef &c : columns) {
        if (c.key)
            out << c.name;
    }
    return out;
}

const ColumnDef *TableDef::column(const QString &n) const
{
    // Names match regardless of case; the first match is returned, or null.
    for (const ColumnDef &c : columns) {
        if (c.name.compare(n, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

const TableDef *Schema::table(const QString &name) const
{
    for (const TableDef &t : tables) {
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

const ViewDef *Schema::view(const QString &name) const
{
    for (const ViewDef &v : views) {
        if (v.name.compare(name, Qt::CaseInsensitive) == 0)
            return &v;
    }
    return nullptr;
}

void Schema::parse(const QString &text, const QString &origin, const Schema *context)
{
    // The eight type names a column line may give; any other is refused.
    static const QStringList types
        = {"text", "int", "bigint", "double", "timestamp", "blob", "flag", "serial"};
    static const QRegularExpression indexPattern(
        QStringLiteral("^(index|unique)\\s+(\\w+)\\s+(\\w+)\\s*\\(([\\w\\s,]+)\\)$"));
    static const QRegularExpression refPattern(QStringLiteral("^(\\w+)\\((\\w+)\\)$"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    // current receives column lines: the table or alter begun last, or null after an index or
    // view, where a column line is an error. It always points at the last element of its list and
    // is reset whenever a table or alter is appended.
    TableDef *current = nullptr;
    bool altering = false;
    // A column of a table of this text, of its added columns, or of the context's.
    const auto hasColumn = [&](const QString &tableName, const QString &column) {
        // Alters are searched as well, so an index may name a column that an alter adds.
        for (const Schema *s : {static_cast<const Schema *>(this), context}) {
            if (!s)
                continue;
            if (const TableDef *t = s->table(tableName); t && t->column(column))
                return true;
            for (const TableDef &a : s->alters)
                if (a.name.compare(tableName, Qt::CaseInsensitive) == 0 && a.column(column))
                    return true;
        }
        return false;
    };
    const auto knownTable = [&](const QString &tableName) {
        // Only created tables count; an alter alone does not make a table known.
        return table(tableName) || (context && context->table(tableName));
    };
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        const int lineNo = i + 1;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The line is trimmed and not empty, so words[0] is its first word.
        const QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")));
        if (words[0] == QLatin1String("table")) {
            if (words.size() != 2 || !isSqlIdentifier(words[1]))
                throw schemaError(origin, lineNo, QStringLiteral("table needs one name"));
            // A table name already used in this text is refused regardless of case; only this
            // schema is checked, not the context.
            if (table(words[1]))
                throw schemaError(origin, lineNo, QStringLiteral("table %1 twice").arg(words[1]));
            tables.append(TableDef {words[1], {}});
            current = &tables.last();
            altering = false;
        } else if (words[0] == QLatin1String("alter")) {
            if (words.size() != 2 || !isSqlIdentifier(words[1]))
                throw schemaError(origin, lineNo, QStringLiteral("alter needs one table name"));
            if (!knownTable(words[1]))
                throw schemaError(origin, lineNo,
                                  QStringLiteral("alter of unknown table %1").arg(words[1]));
            // An alter collects added columns under the table's name; each alter line gets an
            // entry of its own.
            alters.append(TableDef {words[1], {}});
            current = &alters.last();
            altering = true;
        } else if (words[0] == QLatin1String("index") || words[0] == QLatin1String("unique")) {
            // The pattern needs the kind, the index name, the table and a column list in
            // parentheses, as in "unique ux_code Item(code)".
            const auto m = indexPattern.match(line);
            if (!m.hasMatch())
                throw schemaError(origin, lineNo, QStringLiteral("index NAME Table(Columns)"));
            IndexDef idx {m.captured(2), m.captured(3), {}, words[0] == QLatin1String("unique")};
            for (const QString &c : m.captured(4).split(QLatin1Char(',')))
                idx.columns << c.trimmed();
            if (!knownTable(idx.table))
                throw schemaError(origin, lineNo,
                                  QStringLiteral("index on unknown table %1").arg(idx.table));
            // Each indexed column must be declared already, so an index line comes after the
            // columns it names.
            for (const QString &c : std::as_const(idx.columns)) {
                if (!hasColumn(idx.table, c))
                    throw schemaError(origin, lineNo,
                                      QStringLiteral("no column %1 in %2").arg(c, idx.table));
            }
            indexes << idx;
            // Column lines after an index no longer attach to the table above it.
            current = nullptr;
        } else if (words[0] == QLatin1String("view")) {
            if (words.size() != 2 || !isSqlIdentifier(words[1]))
                throw schemaError(origin, lineNo, QStringLiteral("view needs one name"));
            QStringList body;
            int j = i + 1;
            // The lines up to one whose trimmed text is "end" form the body, kept as written but
            // for blanks at its two ends; the body itself is not checked.
            for (; j < lines.size() && lines[j].trimmed() != QLatin1String("end"); ++j)
                body << lines[j];
            if (j >= lines.size())
                throw schemaError(origin, lineNo, QStringLiteral("view without end"));
            views << ViewDef {words[1], body.join(QLatin1Char('\n')).trimmed()};
            // i moves to the end line, which the loop's increment then steps past.
            i = j;
            current = nullptr;
        } else {
            if (!current)
                throw schemaError(origin, lineNo, QStringLiteral("column outside a table"));
            // A column line is a name, a type and options; words split on blanks, so a default is
            // a single word.
            if (words.size() < 2 || !isSqlIdentifier(words[0]) || !types.contains(words[1]))
                throw schemaError(origin, lineNo, QStringLiteral("Column type [options]"));
            if (current->column(words[0]))
                throw schemaError(origin, lineNo, QStringLiteral("column %1 twice").arg(words[0]));
            ColumnDef c;
            c.name = words[0];
            c.type = words[1];
            for (int w = 2; w < words.size(); ++w) {
                const QString &opt = words[w];
                if (opt == QLatin1String("key"))
                    c.key = true;
                else if (opt == QLatin1String("notnull"))
                    c.notNull = true;
                else if (opt == QLatin1String("unique"))
                    c.unique = true;
                else if (opt == QLatin1String("default") && w + 1 < words.size())
                    c.defaultValue = words[++w];
                else if (opt == QLatin1String("ref") && w + 1 < words.size()) {
                    // The referenced table must be known; its column is taken as written.
                    const auto m = refPattern.match(words[++w]);
                    if (!m.hasMatch())
                        throw schemaError(origin, lineNo, QStringLiteral("ref Table(Column)"));
                    c.refTable = m.captured(1);
                    c.refColumn = m.captured(2);
                    if (!knownTable(c.refTable))
                        throw schemaError(
                            origin, lineNo,
                            QStringLiteral("ref to unknown table %1").arg(c.refTable));
                } else
                    throw schemaError(origin, lineNo, QStringLiteral("unknown option %1").arg(opt));
            }
            // A serial column is always a key, so the check below refuses it in an alter as well.
            if (c.type == QLatin1String("serial"))
                c.key = true;
            // Neither backend can add a key or a unique column to a table that has rows, nor
            // a NOT NULL column without a value for them.
            if (altering && (c.key || c.unique))
                throw schemaError(origin, lineNo,
                                  QStringLiteral("an added column cannot be a key or unique; "
                                                 "add a unique index instead"));
            if (altering && c.notNull && c.defaultValue.isEmpty())
                throw schemaError(origin, lineNo,
                                  QStringLiteral("an added notnull column needs a default"));
            current->columns << c;
        }
    }
}

static QString columnDdl(const ColumnDef &c, Backend backend, bool singleSerialKey)
{
    const Dialect &d = Dialect::forBackend(backend);
    QString type;
    if (c.type == QLatin1String("serial")) {
        // A serial column carries its primary key inline, so it must be the table's only key;
        // alters pass false, but parse has already refused serial columns there.
        if (!singleSerialKey)
            throw std::runtime_error("a serial column must be the only key");
        return c.name
            + (backend == Backend::Sqlite
                   ? QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT")
                   : QStringLiteral(" INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"));
    }
    if (c.type == QLatin1String("text"))
        type = d.columnType(ColumnType::Text);
    else if (c.type == QLatin1String("int") || c.type == QLatin1String("flag"))
        type = d.columnType(ColumnType::Integer);
    else if (c.type == QLatin1String("bigint"))
        type = d.columnType(ColumnType::BigInt);
    else if (c.type == QLatin1String("double"))
        type = d.columnType(ColumnType::Double);
    else if (c.type == QLatin1String("timestamp"))
        type = d.columnType(ColumnType::Timestamp);
    else
        type = d.columnType(ColumnType::Blob);
    QString out = c.name + QLatin1Char(' ') + type;
    // A flag is always NOT NULL with a default, 0 unless one is given, whatever notnull says.
    if (c.type == QLatin1String("flag"))
        out += QStringLiteral(" NOT NULL DEFAULT ")
            + (c.defaultValue.isEmpty() ? QStringLiteral("0") : c.defaultValue);
    else {
        // A key column is NOT NULL even without notnull.
        if (c.notNull || c.key)
            out += QStringLiteral(" NOT NULL");
        if (!c.defaultValue.isEmpty())
            out += QStringLiteral(" DEFAULT ") + c.defaultValue;
    }
    if (c.unique)
        out += QStringLiteral(" UNIQUE");
    return out;
}

QStringList Schema::ddl(Backend backend) const
{
    QStringList out;
    for (const TableDef &t : tables) {
        QStringList parts;
        const QStringList keys = t.keyColumns();
        bool serial = false;
        for (const ColumnDef &c : t.columns) {
            serial = serial || c.type == QLatin1String("serial");
            // keys.size() == 1 lets a serial column through only as the sole key; a serial beside
            // another key column throws.
            parts << columnDdl(c, backend, keys.size() == 1);
        }
        // A serial key has declared its PRIMARY KEY inline already; other keys get a table clause,
        // PRIMARY KEY(id,line) for keys id and line.
        if (!keys.isEmpty() && !serial)
            parts << QStringLiteral("PRIMARY KEY(%1)").arg(keys.join(QLatin1Char(',')));
        // References of created tables become FOREIGN KEY clauses; added columns below carry an
        // inline REFERENCES instead.
        for (const ColumnDef &c : t.columns) {
            if (!c.refTable.isEmpty())
                parts << QStringLiteral("FOREIGN KEY(%1) REFERENCES %2(%3)")
                             .arg(c.name, c.refTable, c.refColumn);
        }
        out << QStringLiteral("CREATE TABLE %1(\n  %2\n)")
                   .arg(t.name, parts.join(QStringLiteral(",\n  ")));
    }
    for (const TableDef &t : alters) {
        for (const ColumnDef &c : t.columns) {
            QString column = columnDdl(c, backend, false);
            if (!c.refTable.isEmpty())
                column += QStringLiteral(" REFERENCES %1(%2)").arg(c.refTable, c.refColumn);
            out << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(t.name, column);
        }
    }
    for (const IndexDef &i : indexes) {
        out << QStringLiteral("CREATE %1INDEX %2 ON %3(%4)")
                   .arg(i.unique ? QStringLiteral("UNIQUE ") : QString(), i.name, i.table,
                        i.columns.join(QLatin1Char(',')));
    }
    for (const ViewDef &v : views)
        out << QStringLiteral("CREATE VIEW %1 AS\n%2").arg(v.name, v.sql);
    return out;
}

void Schema::respell(const Schema &reference)
{
    // Returns the reference table, or null, so the columns can be respelled against it; a name the
    // reference lacks keeps its own spelling.
    const auto spellTable = [&](QString &name) -> const TableDef * {
        const TableDef *r = reference.table(name);
        if (r)
            name = r->name;
        return r;
    };
    const auto spellColumn = [](const TableDef *r, QString &name) {
        if (const ColumnDef *c = r ? r->column(name) : nullptr)
            name = c->name;
    };
    for (TableDef &t : tables) {
        const TableDef *r = spellTable(t.name);
        for (ColumnDef &c : t.columns) {
            spellColumn(r, c.name);
            if (!c.refTable.isEmpty())
                spellColumn(spellTable(c.refTable), c.refColumn);
        }
    }
    // An index name takes the reference's spelling when a reference index matches it regardless of
    // case.
    for (IndexDef &i : indexes) {
        for (const IndexDef &r : reference.indexes)
            if (r.name.compare(i.name, Qt::CaseInsensitive) == 0)
                i.name = r.name;
        const TableDef *r = spellTable(i.table);
        for (QString &c : i.columns)
            spellColumn(r, c);
    }
    for (ViewDef &v : views)
        if (const ViewDef *r = reference.view(v.name))
            v.name = r->name;
}

static QString unescapeField(const QString &field)
{
    // Text with no backslash comes back as it is.
    if (!field.contains(QLatin1Char('\\')))
        return field;
    QString out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        const QChar c = field.at(i);
        if (c == QLatin1Char('\\') && i + 1 < field.size()) {
            const QChar n = field.at(++i);
            // \t and \n become tab and newline and any other escaped character stands for itself,
            // so a doubled backslash gives one; a lone backslash at the very end is kept.
            out += n == QLatin1Char('t') ? QChar('\t') : n == QLatin1Char('n') ? QChar('\n') : n;
        } else {
            out += c;
        }
    }
    return out;
}

void ShippedRows::parse(const QString &text, const QString &origin)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    // Trailing blank lines are dropped, so a final newline does not count as a data row.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        throw schemaError(origin, 1, QStringLiteral("no header line"));
    // The header is trimmed, which also strips a carriage return; data lines lose only a trailing
    // \r, so empty fields at their edges survive.
    columns = lines[0].trimmed().split(QLatin1Char('\t'));
    for (const QString &c : std::as_const(columns)) {
        if (!isSqlIdentifier(c))
            throw schemaError(origin, 1, QStringLiteral("bad column name %1").arg(c));
    }
    for (int i = 1; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList raw = line.split(QLatin1Char('\t'));
        if (raw.size() != columns.size())
            throw schemaError(
                origin, i + 1,
                QStringLiteral("%1 values for %2 columns").arg(raw.size()).arg(columns.size()));
        QStringList values;
        for (const QString &v : raw)
            values << (v == QLatin1String("\\N") ? QString() : unescapeField(v));
        rows << values;
    }
}

QVariant ShippedValue(const ColumnDef *c, const QString &text)
{
    // A null string gives an invalid QVariant, which is bound as NULL.
    if (text.isNull())
        return {};
    // Integer kinds, flag and serial among them, go as 64-bit integers; text that does not parse
    // gives 0, as toLongLong returns then.
    if (c
        && (c->type == QLatin1String("int") || c->type == QLatin1String("flag")
            || c->type == QLatin1String("serial") || c->type == QLatin1String("bigint")))
        return text.toLongLong();
    if (c && c->type == QLatin1String("double"))
        return text.toDouble();
    // Columns of other types, or unknown to the table, go as text.
    return text;
}

void ApplySchema(Connection &conn, const Schema &schema, const QList<ShippedRows> &rowSets)
{
    // The statements run in ddl()'s order, so the tables exist before their rows, indexes and
    // views.
    for (const QString &statement : schema.ddl(conn.backend()))
        conn.execBatch(statement);
    for (const ShippedRows &set : rowSets) {
        // Rows may go only to tables this schema creates; the INSERT uses the table's own
        // spelling.
        const TableDef *t = schema.table(set.table);
        if (!t)
            throw DbError(DbError::Kind::Usage,
                          QStringLiteral("rows for unknown table %1").arg(set.table));
        QStringList markers;
        for (const QString &c : set.columns)
            markers << QLatin1Char(':') + c;
        // One statement is prepared per set and run once per row, its values in the header's
        // column order.
        Statement insert(
            conn,
            QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                .arg(t->name, set.columns.join(QLatin1Char(',')), markers.join(QLatin1Char(','))));
        for (const QStringList &row : set.rows) {
            QVariantList values;
            for (int i = 0; i < row.size(); ++i)
                values << ShippedValue(t->column(set.columns[i]), row[i]);
            insert.execValues(values);
        }
        // The rows may carry explicit serial keys, so the sequence is moved past them afterwards.
        ResetSerial(conn, *t);
    }
}

void ResetSerial(Connection &conn, const TableDef &t)
{
    // Only PostgreSQL sequences are moved.
    if (conn.backend() != Backend::Postgres)
        return;
    for (const ColumnDef &c : t.columns) {
        // setval with false makes the given value the next one: with 17 as the highest key the
        // next key is 18, and 1 for an empty table. The names are lowered because PostgreSQL folds
        // unquoted names to lower case.
        if (c.type == QLatin1String("serial"))
            conn.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), "
                                     "(SELECT COALESCE(MAX(%3), 0) + 1 FROM %4), false)")
                          .arg(t.name.toLower(), c.name.toLower(), c.name, t.name));
    }
}

} // namespace vorta
