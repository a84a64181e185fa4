/*
 * Turns the quick-search boxes into condition rows joined with And. Each filled box gives one row,
 * and a chosen record's key or a type tree's path is searched in place of the typed text. The two
 * ends of a date range are gathered per field and come out after all other rows, one range row per
 * field.
 */
#include "reports/quickpanel.h"

namespace vorta {

namespace {

const char *const numberOperators[] = {"等于", "不等于", "大于", "小于", "大于等于", "小于等于"};
const char *const textOperators[] = {"等于", "不等于", "包含", "不包含", "左包含", "右包含"};

// cValue1 carries the value searched for (a key, path or text). cValue shows the box's trimmed
// text and falls back to that value when the box shows nothing, as with the range rows built
// below.
FilterRow rowOf(const QuickBox &box, int dataType, const char *op, const QString &value)
{
    FilterRow r;
    r.fieldsName = box.fieldsName;
    r.cFieldName = box.caption;
    r.dataType = dataType;
    r.op = QString::fromUtf8(op);
    r.andOr = QStringLiteral("And");
    r.cValue1 = value;
    r.cValue = box.text.trimmed().isEmpty() ? value : box.text.trimmed();
    return r;
}

} // namespace

QList<FilterRow> QuickPanelRows(const QList<QuickBox> &boxes)
{
    QList<FilterRow> rows;
    QHash<QString, std::pair<QDate, QDate>> ranges; // by field, in the order first seen
    QStringList rangeOrder;
    QHash<QString, QString> rangeCaption;
    for (const QuickBox &box : boxes) {
        const QString text = box.text.trimmed();
        // Help contexts 8 to 10 are the type trees, whose chosen path is searched instead of the
        // text.
        const bool typeTree = box.helpContext >= 8 && box.helpContext <= 10;
        // An invalid date drops only that end, and a field with no valid end gives no row at all.
        if (box.tag == 31 || box.tag == 32) {
            if (!box.date.isValid())
                continue;
            if (!ranges.contains(box.fieldsName)) {
                rangeOrder << box.fieldsName;
                rangeCaption.insert(box.fieldsName, box.caption);
            }
            auto &range = ranges[box.fieldsName];
            (box.tag == 31 ? range.first : range.second) = box.date;
            continue;
        }
        if (text.isEmpty())
            continue;
        // A chosen record wins over the typed text. A tree box without a path gives no row even
        // when it shows text.
        if (!box.key.isEmpty()) {
            rows << rowOf(box, 5, "等于", box.key);
        } else if (typeTree || box.tag == 4) {
            if (!box.path.isEmpty())
                rows << rowOf(box, 4, "右包含", box.path);
        } else if (box.tag >= 11 && box.tag <= 16) {
            // Tags 11 to 16 index the six number operators in order, so tag 13 picks
            // numberOperators[2]; tags 21 to 26 do the same for texts. Any other tag gives no row.
            rows << rowOf(box, 2, numberOperators[box.tag - 11], text);
        } else if (box.tag >= 21 && box.tag <= 26) {
            rows << rowOf(box, 1, textOperators[box.tag - 21], text);
        }
    }
    // One row per field, in the order its first end appeared. A missing end formats as empty text,
    // so the start of a "To" range is empty.
    for (const QString &field : std::as_const(rangeOrder)) {
        const auto &[from, to] = ranges.value(field);
        QuickBox box;
        box.fieldsName = field;
        box.caption = rangeCaption.value(field);
        const QString start = from.toString(QStringLiteral("yyyy-MM-dd"));
        const QString end = to.toString(QStringLiteral("yyyy-MM-dd"));
        FilterRow r = rowOf(box, 3, "属于", start);
        r.typeValue = 2;
        r.cValue2 = end;
        // One end alone is a range open on the other side.
        r.cValue = !from.isValid() ? QStringLiteral("To ") + end
            : !to.isValid()        ? QStringLiteral("From ") + start
                                   : start + QStringLiteral(" To ") + end;
        rows << r;
    }
    return rows;
}

} // namespace vorta
