/*
 * Keeps the registry of source-bill lists and builds the conditions the list window queries with.
 * The registry is one static behind a mutex, filled from the shipped table on first use, with
 * shipped lists placed before any registered earlier, and looked up by class name without regard
 * to case. The condition builders join bracketed parts with AND and bind every value the operator
 * gave as a parameter.
 */
#include "bills/sourcepicker.h"

#include "core/billkinds.h"
#include "platform/dialect.h"

#include <QDateTime>

#include <mutex>
#include <stdexcept>

namespace vorta {

namespace {

// loaded turns true once the shipped table has been read; list holds the shipped lists followed by
// the registered ones.
struct Pickers
{
    std::mutex lock;
    bool loaded = false;
    QList<SourcePicker> list;
};

Pickers &pickers()
{
    static Pickers p;
    return p;
}

// The caller holds the lock. A column the table lacks gives an index of -1, and value then yields
// a null string for it.
QList<SourcePicker> &loaded(Pickers &p)
{
    if (p.loaded)
        return p.list;
    const ShippedRows rows = ReadKindFile(QStringLiteral("billpickers.tsv"));
    QList<SourcePicker> shipped;
    for (const QStringList &r : rows.rows) {
        const auto value = [&](const char *column) {
            return r.value(rows.columns.indexOf(QLatin1String(column)));
        };
        SourcePicker picker {value("Class"), value("Caption"), value("DataNo"),
                             value("LinesDataNo")};
        picker.numberColumn = value("NumberColumn");
        // Flags are space-separated words: "nostate" removes the State list and "multi" allows
        // several rows to be chosen.
        const QStringList flags = value("Flags").split(QLatin1Char(' '), Qt::SkipEmptyParts);
        picker.withState = !flags.contains(QLatin1String("nostate"));
        picker.multi = flags.contains(QLatin1String("multi"));
        // A null message, as from an absent column, keeps the default text.
        if (!value("NoDateMessage").isNull())
            picker.noDateMessage = value("NoDateMessage");
        shipped << picker;
    }
    // Lists registered before the first load stay, after the shipped ones.
    p.list = shipped + p.list;
    p.loaded = true;
    return p.list;
}

} // namespace

const QList<SourcePicker> &SourcePickers()
{
    Pickers &p = pickers();
    const std::lock_guard guard(p.lock);
    return loaded(p);
}

// Loading first makes the shipped names count too; a name matching any known one without regard to
// case throws before anything is appended.
void RegisterSourcePicker(const SourcePicker &picker)
{
    Pickers &p = pickers();
    const std::lock_guard guard(p.lock);
    for (const SourcePicker &known : loaded(p))
        if (known.className.compare(picker.className, Qt::CaseInsensitive) == 0)
            throw std::invalid_argument(QStringLiteral("The list %1 is registered already")
                                            .arg(picker.className)
                                            .toStdString());
    p.list << picker;
}

// The first list whose class name matches without regard to case.
const SourcePicker *FindSourcePicker(const QString &className)
{
    for (const SourcePicker &p : SourcePickers())
        if (p.className.compare(className, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

// Upper-cases and removes spaces, so "checkflag = 1" and "CheckFlag=1" both lock; only spaces are
// removed, not tabs or line breaks.
bool PickerStateLocked(const QString &fixedSql)
{
    QString compact = fixedSql.toUpper();
    compact.remove(QLatin1Char(' '));
    return compact.contains(QLatin1String("CHECKFLAG=1"));
}

// The fixed condition comes first (or "1=1" when empty), then the state unless it is All, then
// either the advanced condition alone or the date range with the number. Begin and end on the same
// day D bind pickFrom to D at 00:00 and pickTo to D+1 at 00:00; a typed "12" becomes "%12%" after
// its wildcards are escaped and is matched without regard to case.
BuiltCondition PickerCondition(const Dialect &dialect, const PickerSearch &search)
{
    BuiltCondition c;
    c.params = search.fixed.params;
    QStringList where {search.fixed.isEmpty()
                           ? QStringLiteral("1=1")
                           : QLatin1Char('(') + search.fixed.sql + QLatin1Char(')')};
    // A locked fixed condition forces Audited, whatever state the operator chose.
    const PickerState state
        = PickerStateLocked(search.fixed.sql) ? PickerState::Audited : search.state;
    const QString numberColumn = QStringLiteral("a.") + search.numberColumn;
    if (state == PickerState::Pending)
        where << QStringLiteral("COALESCE(a.CheckFlag,0)=0");
    else if (state == PickerState::Audited)
        where << QStringLiteral("COALESCE(a.CheckFlag,0)=1");
    if (!search.advanced.isEmpty()) {
        where << QLatin1Char('(') + search.advanced.sql + QLatin1Char(')');
        // An advanced parameter with the name of a fixed one replaces its value.
        for (auto it = search.advanced.params.begin(); it != search.advanced.params.end(); ++it)
            c.params.insert(it.key(), it.value());
    } else {
        // The last day counts whole, whatever time of day the bills carry.
        where << QStringLiteral("a.OrderDate>=:pickFrom AND a.OrderDate<:pickTo");
        c.params.insert(QStringLiteral("pickFrom"), QDateTime(search.begin, QTime(0, 0)));
        c.params.insert(QStringLiteral("pickTo"), QDateTime(search.end.addDays(1), QTime(0, 0)));
        if (!search.number.trimmed().isEmpty()) {
            where << dialect.likeCi(numberColumn, QStringLiteral(":pickNo"));
            c.params.insert(QStringLiteral("pickNo"),
                            QLatin1Char('%') + Dialect::escapeLike(search.number.trimmed())
                                + QLatin1Char('%'));
        }
    }
    c.sql = where.join(QStringLiteral(" AND "));
    return c;
}

// Dates, number and advanced search are left empty for the operator's boxes; a list without State
// shows every state the fixed condition allows, the others start at Pending.
PickerSearch SearchOf(const SourcePicker &picker, const BuiltCondition &fixed)
{
    PickerSearch s;
    s.fixed = fixed;
    s.numberColumn = picker.numberColumn;
    if (!picker.withState)
        s.state = PickerState::All;
    return s;
}

// "1=2" matches nothing, so the lines grid stays empty until a bill is chosen.
BuiltCondition PickerLinesCondition(const QString &number)
{
    if (number.isEmpty())
        return {QStringLiteral("1=2"), {}, {}};
    return {QStringLiteral("a.OrderNo=:pickBill"), {{QStringLiteral("pickBill"), number}}, {}};
}

} // namespace vorta
