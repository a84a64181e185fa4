#include "bills/sourcepicker.h"

#include "platform/dialect.h"

#include <QDateTime>

namespace vorta {

const QList<SourcePicker> &SourcePickers()
{
    static const QList<SourcePicker> pickers = [] {
        const struct
        {
            const char *className, *caption, *dataNo;
        } rows[] = {
            {"TfrmSelectBOrder", "Order List", "SQLSelectBOrder"},
            {"TfrmSelectReBOrder", "Order List", "SQLSelectBReOrder"},
            {"TfrmSelectCKJHOrder", "Select Purchase Bill", "SQLSelectCKJH"},
            {"TfrmSelectSOrder", "Bill List", "SQLSelectSOrder"},
            {"TfrmSelectReSOrder", "Bill List", "SQLSelectSReOrder"},
            {"TfrmSelectCKXSOrder", "选择销售出库单", "SQLSelectCKXS"},
            {"TfrmSelectJHPay", "Bill List", "SQLSelectJHPay"},
            {"TfrmSelectXSPay", "Bill List", "SQLSelectXSPay"},
            {"TfrmSelectJHExpense", "Bill List", "SQLSelectJHExpense"},
            {"TfrmSelectXSExpense", "Bill List", "SQLSelectXSExpense"},
        };
        QList<SourcePicker> list;
        for (const auto &r : rows) {
            const QString dataNo = QString::fromLatin1(r.dataNo);
            list << SourcePicker {QString::fromLatin1(r.className), QString::fromUtf8(r.caption),
                                  dataNo, dataNo + QStringLiteral("Detail")};
        }
        // The open bills a payment (gathering) bill settles: several at once, no lines.
        for (const auto &[className, caption, dataNo, noDate] :
             {std::tuple {"TfrmSelectPayDetail", "UnPaid Bill", "SQLSelectPayDetail",
                          "Please choose the  date to query!"},
              std::tuple {"TfrmSelectReciveDetail", "Un-Gathering Bill", "SQLSelectReciveDetail",
                          "Please choose the beginning date and ending date!"}}) {
            SourcePicker p {QString::fromLatin1(className), QString::fromLatin1(caption),
                            QString::fromLatin1(dataNo), QString()};
            p.numberColumn = QStringLiteral("PDOrderNo");
            p.withState = false;
            p.multi = true;
            p.noDateMessage = QString::fromLatin1(noDate);
            list << p;
        }
        return list;
    }();
    return pickers;
}

const SourcePicker *FindSourcePicker(const QString &className)
{
    for (const SourcePicker &p : SourcePickers())
        if (p.className.compare(className, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

bool PickerStateLocked(const QString &fixedSql)
{
    QString compact = fixedSql.toUpper();
    compact.remove(QLatin1Char(' '));
    return compact.contains(QLatin1String("CHECKFLAG=1"));
}

BuiltCondition PickerCondition(const Dialect &dialect, const PickerSearch &search)
{
    BuiltCondition c;
    c.params = search.fixed.params;
    QStringList where {search.fixed.isEmpty()
                           ? QStringLiteral("1=1")
                           : QLatin1Char('(') + search.fixed.sql + QLatin1Char(')')};
    const PickerState state
        = PickerStateLocked(search.fixed.sql) ? PickerState::Audited : search.state;
    const QString numberColumn = QStringLiteral("a.") + search.numberColumn;
    if (state == PickerState::Pending)
        where << QStringLiteral("COALESCE(a.CheckFlag,0)=0");
    else if (state == PickerState::Audited)
        where << QStringLiteral("COALESCE(a.CheckFlag,0)=1");
    if (!search.advanced.isEmpty()) {
        where << QLatin1Char('(') + search.advanced.sql + QLatin1Char(')');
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

PickerSearch SearchOf(const SourcePicker &picker, const BuiltCondition &fixed)
{
    PickerSearch s;
    s.fixed = fixed;
    s.numberColumn = picker.numberColumn;
    if (!picker.withState)
        s.state = PickerState::All;
    return s;
}

BuiltCondition PickerLinesCondition(const QString &number)
{
    if (number.isEmpty())
        return {QStringLiteral("1=2"), {}, {}};
    return {QStringLiteral("a.OrderNo=:pickBill"), {{QStringLiteral("pickBill"), number}}, {}};
}

} // namespace vorta
