#pragma once

#include <QHash>

#include <QString>
#include <QVariantMap>

#include <optional>

namespace vorta {

class Connection;

// A header look-up: the header columns a base row fills, by the tag of the header box.
struct HeaderLookup
{
    int tag = 0; // the dictionary's tag of the header box
    QString name; // "supplier": how files and messages name it
    QString table; // read as alias a
    QString codeColumn; // typed text is tried as this code first; empty: always the picker
    QString fixedCondition; // e.g. "COALESCE(a.StopFlag,0)=0"
    // Header column from table column; the first pair is the key, the second the name shown.
    QList<std::pair<QString, QString>> columns;
    QString caption; // of the picker
};

// The look-ups of bill headers: 1 supplier, 2 client, 3 warehouse, 4 account, 5 department,
// 6 salesman, 7 sending warehouse and 8 receiving warehouse, 60 employee; then those
// registered. nullptr for another tag or name.
const HeaderLookup *FindHeaderLookup(int tag);
const HeaderLookup *FindHeaderLookup(const QString &name);
const QList<HeaderLookup> &HeaderLookups();
// A look-up of a kind's own: register before any bill opens. A tag or name taken already
// throws std::invalid_argument.
void RegisterHeaderLookup(const HeaderLookup &lookup);

// The one row whose code is exactly `code` and that meets the fixed condition; none when
// there is no such row, or several.
std::optional<QVariantMap> LookupByCode(Connection &book, const HeaderLookup &lookup,
                                        const QString &code);
// The row of a key the picker returned; empty when it is gone.
QVariantMap LookupByKey(Connection &book, const HeaderLookup &lookup, const QString &key);

// A goods found for a line, with the bar code it was found by and the unit that bar code
// stands for (0 base, 1 small, 2 packing unit).
struct GoodsFound
{
    QVariantMap goods;
    QString barCode;
    int unitType = 0;
};

// Goods typed into a line's code or name: a goods in use by its name, code or main bar code
// (the goods' own bar code goes to the line), else by one of its extra bar codes.
std::optional<GoodsFound> FindGoodsByText(Connection &book, const QString &text);
// Goods scanned: by main bar code, then by code, then by an extra bar code and its unit.
std::optional<GoodsFound> FindGoodsForScan(Connection &book, const QString &barCode);
// Every column of a goods; empty when there is none. Rows come with the server's spelling
// of their column names: read them with LineValue.
QVariantMap ReadGoods(Connection &book, const QString &goodsNo);
// Several goods by their keys (or, with byCode, their codes) in one statement, keyed as asked;
// a key of no goods is left out.
QHash<QString, QVariantMap> ReadGoodsList(Connection &book, const QStringList &keys,
                                          bool byCode = false);

inline constexpr const char *BarCodeNotFoundMessage = "The bar code can not be found!";
inline constexpr const char *NotEditingScanMessage
    = "The bill is not in editor state ! The goods can not be imported!";
inline constexpr const char *NotEditingImportMessage
    = "The bill is not in editor state! You can't import!";
inline constexpr const char *NotNumberMessage = "请输入数值！";
inline constexpr const char *CollateRightMessage = "对不起，你没有权限使用改功能!";

} // namespace vorta
