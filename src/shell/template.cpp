/*
 * Loads the template from the program's resources, each part once, into function-local statics.
 * These are the book schema from every *.schema file, the shipped rows from the *.tsv files, the
 * registry schema and the print templates of each module folder. BookSchema also rebuilds its
 * views, under a mutex, whenever the bill-kind generation changes. A missing resource throws
 * std::runtime_error, except a report template that cannot be opened, which is skipped.
 */
#include "shell/template.h"

#include "core/billkinds.h"
#include "platform/connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

namespace vorta {

// The throw escapes the static initialisers of its callers, leaving them uninitialised so a later
// call tries again.
static QString readResource(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("missing built-in file %1").arg(path).toStdString());
    return QString::fromUtf8(f.readAll());
}

// Names are sorted, so the files are read in the same order each time.
static QStringList resourceFiles(const QString &folder, const QString &pattern)
{
    QStringList out;
    for (const QString &name : QDir(folder).entryList({pattern}, QDir::Files, QDir::Name))
        out << folder + QLatin1Char('/') + name;
    return out;
}

const Schema &BookSchema()
{
    static const Schema written = [] {
        Schema s;
        for (const QString &file :
             resourceFiles(QStringLiteral(":/template/book"), QStringLiteral("*.schema")))
            s.parse(readResource(file), file);
        return s;
    }();
    // The views over every kind of bill follow the kinds registered: a kind registered later
    // is in the views the next time they are made.
    static std::mutex lock;
    static Schema schema;
    static int generation = -1;
    // The lock keeps schema and generation consistent between threads that call at the same
    // moment.
    const std::lock_guard guard(lock);
    // generation starts at -1, so the first call always builds. Each later change of
    // BillKindGeneration copies the written schema afresh and appends views for the bill kinds
    // whose tables the template has.
    if (generation != BillKindGeneration()) {
        generation = BillKindGeneration();
        schema = written;
        schema.views << BillKindViews(
            [](const QString &table) { return written.table(table) != nullptr; });
    }
    return schema;
}

// Two views are left out of the template's list. The bill-kind views are then made against the
// book's own tables: a kind is included only when tableColumns finds that table in this book.
QList<ViewDef> BookViews(Connection &book)
{
    QList<ViewDef> views;
    for (const ViewDef &v : BookSchema().views)
        if (v.name.compare(QLatin1String("V_JXCAllOrder"), Qt::CaseInsensitive) != 0
            && v.name.compare(QLatin1String("V_CheckUsedFlag"), Qt::CaseInsensitive) != 0)
            views << v;
    return views << BillKindViews(
               [&book](const QString &table) { return !book.tableColumns(table).isEmpty(); });
}

const QList<ShippedRows> &BookRows()
{
    static const QList<ShippedRows> rows = [] {
        QList<ShippedRows> out;
        for (const QString &file :
             resourceFiles(QStringLiteral(":/template/book/rows"), QStringLiteral("*.tsv"))) {
            ShippedRows r;
            // The table is the file name without its extension, e.g. "XTUpgrade.tsv" gives
            // "XTUpgrade".
            r.table = QFileInfo(file).completeBaseName();
            r.parse(readResource(file), file);
            out << r;
        }
        // Rows go in the order of the tables, so a referenced row is always there first.
        const Schema &schema = BookSchema();
        // Table names are matched regardless of case, and a table the schema lacks gets the
        // schema's size, so it sorts after every known one. For schema tables A, B and files for
        // B, X, A, the order becomes A, B, X. The stable sort keeps the files' name order among
        // equal positions.
        std::stable_sort(out.begin(), out.end(),
                         [&schema](const ShippedRows &a, const ShippedRows &b) {
                             const auto index = [&schema](const QString &t) {
                                 for (int i = 0; i < schema.tables.size(); ++i) {
                                     if (schema.tables[i].name.compare(t, Qt::CaseInsensitive) == 0)
                                         return i;
                                 }
                                 return int(schema.tables.size());
                             };
                             return index(a.table) < index(b.table);
                         });
        return out;
    }();
    return rows;
}

const Schema &RegistrySchema()
{
    static const Schema schema = [] {
        Schema s;
        s.parse(readResource(QStringLiteral(":/template/registry.schema")),
                QStringLiteral("registry.schema"));
        return s;
    }();
    return schema;
}

const QList<ShippedTemplate> &ShippedTemplates()
{
    // Each subfolder of reports is a module, and each *.json in it is one template named by its
    // base name. A file that cannot be opened is skipped without an error.
    static const QList<ShippedTemplate> list = [] {
        QList<ShippedTemplate> out;
        const QDir root(QStringLiteral(":/template/reports"));
        for (const QString &module : root.entryList(QDir::Dirs, QDir::Name)) {
            const QDir dir(root.filePath(module));
            for (const QString &file :
                 dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
                QFile f(dir.filePath(file));
                if (f.open(QIODevice::ReadOnly))
                    out << ShippedTemplate {module, QFileInfo(file).completeBaseName(),
                                            f.readAll()};
            }
        }
        return out;
    }();
    return list;
}

} // namespace vorta
