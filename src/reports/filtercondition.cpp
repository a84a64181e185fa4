/*
 * Turns the search conditions an operator builds in a query window into SQL with bound values and
 * a readable explanation, and checks those conditions before they are added or accepted.
 * FilterOperators gives the operator words each data type offers, and LoadFilterFields reads a
 * module's searchable fields from XTFCondition. BuildFilterCondition turns FilterRow values into a
 * parameterised WHERE part through the Dialect, and CombineConditions joins that part with a
 * window's fixed condition. CheckFilterRow and CheckDemandedFields return the message to show, or
 * empty text when nothing is refused.
 */
#include "reports/filtercondition.h"

#include "platform/connection.h"
#include "platform/dialect.h"
#include "platform/helpers.h"

#include <QHash>

namespace vorta {

// Each entry pairs the stored operator word with its caption. BuildFilterCondition and explained()
// match rows on the word, so a word changed here must change there too. Only types 1, 2 and 3 have
// lists of their own; every other type offers just the equal-to word.
QList<FilterOperator> FilterOperators(int dataType)
{
    switch (dataType) {
    case 1:
        return {{QStringLiteral("等于"), QStringLiteral("egual to")},
                {QStringLiteral("包含"), QStringLiteral("containing")},
                {QStringLiteral("不等于"), QStringLiteral("not egual to")},
                {QStringLiteral("不包含"), QStringLiteral("not containing")},
                {QStringLiteral("左包含"), QStringLiteral("left containing")},
                {QStringLiteral("右包含"), QStringLiteral("right containing")}};
    case 2:
        return {{QStringLiteral("等于"), QStringLiteral("egual to")},
                {QStringLiteral("大于"), QStringLiteral("greater than")},
                {QStringLiteral("大于等于"), QStringLiteral("greater than or egual to")},
                {QStringLiteral("小于"), QStringLiteral("less than")},
                {QStringLiteral("小于等于"), QStringLiteral("less than or egual to")},
                {QStringLiteral("不等于"), QStringLiteral("not egual to")}};
    case 3:
        return {{QStringLiteral("属于"), QStringLiteral("be part of")}};
    default:
        return {{QStringLiteral("等于"), QStringLiteral("egual to")}};
    }
}

int PreselectedOperator(int dataType)
{
    // Index into FilterOperators: text preselects its second entry (containing), and every other
    // type preselects its first.
    return dataType == 1 ? 1 : 0;
}

QList<FilterField> LoadFilterFields(Connection &book, const QString &moduleNo)
{
    QList<FilterField> out;
    Query q = book.exec(QStringLiteral("Select FieldsName, CFieldName, DataType, TypeValue, "
                                       "DemandFlag From XTFCondition Where ModuleNo=:m "
                                       "Order By FConditionID"),
                        {{QStringLiteral("m"), moduleNo}});
    while (q.next())
        out << FilterField {q.value(0).toString(), q.value(1).toString(), q.value(2).toInt(),
                            q.value(3).toInt(), q.value(4).toInt() == 1};
    return out;
}

// How the explanation names an operator: the caption with spaces around it, but "greater
// than or egual" without its "to", as the system has always written it.
static QString explained(const FilterRow &row)
{
    // Key types 5 and 6 read as "Caption: value", and tree paths as "Caption be part of value",
    // whatever operator word the row holds. A word missing from the type's list leaves a single
    // space.
    if (row.dataType == 5 || row.dataType == 6)
        return QStringLiteral(": ");
    if (row.dataType == 4)
        return QStringLiteral(" be part of ");
    if (row.op == QStringLiteral("大于等于"))
        return QStringLiteral(" greater than or egual ");
    for (const FilterOperator &o : FilterOperators(row.dataType))
        if (o.word == row.op)
            return QLatin1Char(' ') + o.caption + QLatin1Char(' ');
    return QStringLiteral(" ");
}

// Each row gets a placeholder built from the prefix and its index: prefix fc gives :fc0, :fc1, and
// a date row binds :fc0a and :fc0b. Calls with different prefixes can therefore share one
// statement.
BuiltCondition BuildFilterCondition(const Dialect &d, const QList<FilterRow> &rows,
                                    const QString &prefix)
{
    BuiltCondition out;
    for (int i = 0; i < rows.size(); ++i) {
        const FilterRow &r = rows[i];
        const QString m = QStringLiteral("%1%2").arg(prefix).arg(i);
        const QString marker = QLatin1Char(':') + m;
        const QString &f = r.fieldsName;
        const QString v = r.cValue1;
        QString sql;
        const auto like = [&](const QString &pattern, bool negate) {
            out.params.insert(m, pattern);
            sql = (negate ? QStringLiteral("NOT ") : QString()) + d.likeCi(f, marker);
        };
        const auto compare = [&](const char *op, const QVariant &value) {
            out.params.insert(m, value);
            sql = QStringLiteral("%1 %2 %3").arg(f, QLatin1String(op), marker);
        };
        const QString escaped = Dialect::escapeLike(v);
        switch (r.dataType) {
        case 1:
            // Any operator word other than the five named here, right containing included, reaches
            // the last branch and becomes a starts-with match.
            if (r.op == QStringLiteral("等于"))
                compare("=", v);
            else if (r.op == QStringLiteral("不等于"))
                compare("<>", v);
            else if (r.op == QStringLiteral("包含"))
                like(QLatin1Char('%') + escaped + QLatin1Char('%'), false);
            else if (r.op == QStringLiteral("不包含"))
                like(QLatin1Char('%') + escaped + QLatin1Char('%'), true);
            else if (r.op == QStringLiteral("左包含"))
                like(QLatin1Char('%') + escaped, false); // the value ends the text
            else
                like(escaped + QLatin1Char('%'), false); // the value starts it
            break;
        case 2: {
            // An unknown word falls back to =. The value stays text; only CheckFilterRow tests
            // that it is a number.
            static const QHash<QString, const char *> ops
                = {{QStringLiteral("等于"), "="},      {QStringLiteral("大于"), ">"},
                   {QStringLiteral("大于等于"), ">="}, {QStringLiteral("小于"), "<"},
                   {QStringLiteral("小于等于"), "<="}, {QStringLiteral("不等于"), "<>"}};
            // Bound as typed: the column's own type decides how it compares, on both servers.
            compare(ops.value(r.op, "="), v.trimmed());
            break;
        }
        case 3: {
            // Whole days: the range holds every moment of its last day. A range without a
            // beginning or an end is open on that side.
            const QDate from = ParseDate(v), to = ParseDate(r.cValue2);
            QStringList ends;
            if (from.isValid()) {
                out.params.insert(m + QLatin1Char('a'), QDateTime(from, QTime(0, 0)));
                ends << QStringLiteral("%1 >= %2a").arg(f, marker);
            }
            if (to.isValid()) {
                // Example: a range ending on day D binds :fc0b to midnight of D+1 and compares
                // with <, so a record stamped late on D still matches. With neither end valid, the
                // row becomes 1=1.
                out.params.insert(m + QLatin1Char('b'), QDateTime(to.addDays(1), QTime(0, 0)));
                ends << QStringLiteral("%1 < %2b").arg(f, marker);
            }
            sql = ends.isEmpty() ? QStringLiteral("1=1") : ends.join(QStringLiteral(" AND "));
            break;
        }
        case 4:
            like(escaped + QLatin1Char('%'), false);
            break;
        case 6:
            // Text that is not a number converts to 0 and is bound as 0.
            compare("=", v.trimmed().toDouble());
            break;
        default:
            compare("=", v);
        }
        // The first row's And/Or is ignored. Rows are joined flat, so SQL precedence applies: A OR
        // B AND C means A OR (B AND C).
        const bool orJoin = r.andOr.compare(QLatin1String("Or"), Qt::CaseInsensitive) == 0;
        if (i > 0)
            out.sql += orJoin ? QStringLiteral(" OR ") : QStringLiteral(" AND ");
        out.sql += QLatin1Char('(') + sql + QLatin1Char(')');
        // The explanation shows cValue, while the SQL binds cValue1 and cValue2. Example: Supplier
        // containing ABC, then Or Amount greater than 5, gives " [Supplier containing ABC] Or
        // [Amount greater than 5] ".
        out.explain += out.explain.isEmpty()
            ? QStringLiteral(" [")
            : (orJoin ? QStringLiteral("Or") : QStringLiteral("And")) + QStringLiteral(" [");
        out.explain += r.dataType == 3 ? QStringLiteral("Time: ") + r.cValue
                                       : r.cFieldName + explained(r) + r.cValue;
        out.explain += QStringLiteral("] ");
    }
    return out;
}

// Both sides are parenthesised so an OR inside the chain cannot widen the fixed condition. A blank
// side yields the other side unchanged.
QString CombineConditions(const QString &fixed, const QString &chain)
{
    if (chain.trimmed().isEmpty())
        return fixed;
    if (fixed.trimmed().isEmpty())
        return chain;
    return QStringLiteral("(%1) AND (%2)").arg(fixed, chain);
}

// The first failing check wins. On the date path only the two dates are checked after field and
// operator. On the list path only a fully empty value is refused. The joint mark and the number
// test apply only to text-box entry.
QString CheckFilterRow(const FilterRow &row, bool withList, bool withDates, const QDate &from,
                       const QDate &to)
{
    if (row.fieldsName.isEmpty())
        return QStringLiteral("Please choose the Condition name! ");
    if (row.op.isEmpty())
        return QStringLiteral("Please choose the Comparison code! ");
    if (withDates)
        return from.isValid() && to.isValid() ? QString()
                                              : QStringLiteral("Plese input beginning-ending Date");
    if (withList)
        return row.cValue1.isEmpty() ? QStringLiteral("The  Condition data can not be empty!! ")
                                     : QString();
    if (row.cValue1.trimmed().isEmpty())
        return QStringLiteral("The  Condition data can not be empty!");
    if (row.andOr.isEmpty())
        return QStringLiteral("Please choose the Joint mark! ");
    if (row.dataType == 2 && !IsNumber(row.cValue1.trimmed()))
        return QStringLiteral("You did not input figure! Please input figure! ");
    return {};
}

// Reports the first demanded field, in the fields' order, that no row names. Names are compared
// exactly, case included.
QString CheckDemandedFields(const QList<FilterField> &fields, const QList<FilterRow> &rows)
{
    for (const FilterField &f : fields) {
        if (!f.demanded)
            continue;
        bool present = false;
        for (const FilterRow &r : rows)
            present = present || r.fieldsName == f.fieldsName;
        if (!present)
            return QStringLiteral("Query condition [%1] must be an adding condition! %2 please "
                                  "add it into query condition!")
                .arg(f.fieldsName, QStringLiteral("\n"));
    }
    return {};
}

} // namespace vorta
