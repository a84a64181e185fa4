/*
 * Holds the goods, brand and goods-category table descriptions, the checks on a goods row, and
 * saving, deleting and loading goods with their extra barcodes and parts. SaveGoods runs
 * CheckGoods and its own part-quantity check first, then strips the cost fields and hands
 * SaveMasterRow a callback. Given a connection and the goods key, that callback checks barcodes
 * against other goods, rewrites JBGoodsBarCode and rewrites JBGoodsCombine, refusing any part that
 * would make a goods contain itself. LookupReferenceGoods reads a separate sqlite file in the data
 * folder to fill in a goods from its barcode.
 */
#include "masterdata/goods.h"

#include "core/session.h"
#include "platform/connection.h"
#include "platform/dberror.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <QSqlQuery>

namespace vorta {

// Built once on first call and shared after that; links goods to their category table JBGoodsType,
// with a code width of 5.
const MasterTable &GoodsTable()
{
    static const MasterTable t {.moduleNo = QStringLiteral("frmGoodsInfo"),
                                .displayName = QStringLiteral("Goods"),
                                .dataNo = QStringLiteral("SQLGoods"),
                                .table = QStringLiteral("JBGoods"),
                                .keyColumn = QStringLiteral("GoodsNo"),
                                .codeColumn = QStringLiteral("GoodsCode"),
                                .nameColumn = QStringLiteral("GoodsName"),
                                .codeWidth = 5,
                                .typeTable = QStringLiteral("JBGoodsType"),
                                .typeKey = QStringLiteral("GoodsTypeNo"),
                                .typeCode = QStringLiteral("GoodsTypeCode"),
                                .typeName = QStringLiteral("GoodsTypeName")};
    return t;
}

// Has no category table, and it carries its own duplicate-code message.
const MasterTable &BrandTable()
{
    static const MasterTable t {.moduleNo = QStringLiteral("frmBrandInfo"),
                                .displayName = QStringLiteral("Brand"),
                                .dataNo = QStringLiteral("SQLBrand"),
                                .table = QStringLiteral("JBBrand"),
                                .keyColumn = QStringLiteral("BrandNo"),
                                .codeColumn = QStringLiteral("BrandCode"),
                                .nameColumn = QStringLiteral("BrandName"),
                                .duplicateMessage
                                = QStringLiteral("saving data has failed. The same code exists!")};
    return t;
}

const TypeTable &GoodsTypeTable()
{
    static const TypeTable t {QStringLiteral("JBGoodsType"), QStringLiteral("GoodsTypeNo"),
                              QStringLiteral("GoodsTypeCode"), QStringLiteral("GoodsTypeName")};
    return t;
}

// Looks the field up by name in any case and returns it trimmed, or empty when the field is
// absent. When two keys differ only in case, the first one in the map's sorted order wins.
static QString text(const QVariantMap &v, const char *name)
{
    for (auto it = v.begin(); it != v.end(); ++it)
        if (it.key().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return it.value().toString().trimmed();
    return {};
}

// Only an image larger than MaxPhotoSide on either side is scaled; a smaller one is kept as it is
// and never enlarged. A picture twice as wide as it is high comes out MaxPhotoSide wide and half
// that high. It is encoded at quality 85.
QByteArray GoodsPhotoJpeg(const QImage &image)
{
    const QImage fitted = image.width() > MaxPhotoSide || image.height() > MaxPhotoSide
        ? image.scaled(MaxPhotoSide, MaxPhotoSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        : image;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    fitted.save(&buffer, "JPEG", 85);
    return jpeg;
}

// Returns the first failed rule's message, or an empty string when the row passes. The order is
// name, then base unit, then that units and factors come in pairs, then the factor range.
QString CheckGoods(const QVariantMap &v)
{
    if (text(v, "GoodsName").isEmpty())
        return QStringLiteral("The name of the goods can not be empty!");
    const bool small = !text(v, "SmallUnit").isEmpty(), big = !text(v, "BigUnit").isEmpty();
    if ((small || big) && text(v, "BaseUnit").isEmpty())
        return QStringLiteral("Please input the basic unit when the small unit or packing  unit "
                              "is not empty!");
    const auto qty = [&v](const char *name) {
        const QString t = text(v, name);
        return !t.isEmpty() && t.toDouble() != 0;
    };
    // A unit and its factor must come together: SmallUnit "box" with SmallUnitQty empty or "0"
    // fails, and so does a SmallUnitQty of 12 with no SmallUnit.
    if (small != qty("SmallUnitQty") || big != qty("BigUnitQty"))
        return QStringLiteral("The unit related data can not be empty!");
    for (const char *factor : {"SmallUnitQty", "BigUnitQty"}) {
        const QString t = text(v, factor);
        bool ok = true;
        // An empty factor counts as 1, so a goods without that unit passes. Text that is not a
        // number fails through ok, NaN fails !(q > 0), and anything above MaxUnitFactor fails.
        const double q = t.isEmpty() ? 1 : t.toDouble(&ok);
        if (!ok || !(q > 0) || q > MaxUnitFactor)
            return QString::fromLatin1(UnitFactorMessage);
    }
    return {};
}

namespace {

// Every goods a goods is made of, through all levels of assemblies.
bool reaches(Connection &c, const QString &from, const QString &target, QSet<QString> &seen)
{
    // Depth-first walk down JBGoodsCombine. The seen set stops loops already stored in the table
    // and avoids walking a shared sub-assembly twice.
    if (from == target)
        return true;
    if (seen.contains(from))
        return false;
    seen.insert(from);
    Query q = c.exec(QStringLiteral("SELECT CGoodsNo FROM JBGoodsCombine WHERE GoodsNo=:g"),
                     {{QStringLiteral("g"), from}});
    // The part keys are read out before recursing, so each deeper query runs only after this one
    // has been read through.
    QStringList parts;
    while (q.next())
        parts << q.value(0).toString();
    for (const QString &p : parts)
        if (reaches(c, p, target, seen))
            return true;
    return false;
}

void checkBarCode(Connection &c, const QString &code, const QString &key)
{
    // An empty barcode is never checked, so any number of goods may have none.
    if (code.isEmpty())
        return;
    const Params p {{QStringLiteral("b"), code}, {QStringLiteral("k"), key}};
    // Rows of the goods being saved are left out by GoodsNo<>:k, so saving a goods again with its
    // own unchanged codes passes. A code used as another goods' main or extra barcode refuses the
    // save.
    if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM JBGoods WHERE BarCode=:b AND GoodsNo<>:k"), p)
                .toInt()
            > 0
        || c.scalar(QStringLiteral("SELECT COUNT(*) FROM JBGoodsBarCode WHERE BarCode=:b AND "
                                   "GoodsNo<>:k"),
                    p)
                .toInt()
            > 0)
        throw SaveRefused(QString::fromLatin1(SameBarCodeMessage));
}

} // namespace

SaveResult SaveGoods(Connection &book, const Session &session, const QVariantMap &valuesIn,
                     const QString &key, const QList<GoodsPart> &parts,
                     const QList<ExtraBarCode> &barCodes)
{
    SaveResult refused;
    refused.message = CheckGoods(valuesIn);
    // Only parts with a key are checked; each quantity must lie in (0, MaxUnitFactor]. The isEmpty
    // test keeps the first message, whether it came from CheckGoods or from the first bad part.
    for (const GoodsPart &part : parts)
        if (refused.message.isEmpty() && !part.partNo.isEmpty()
            && !(part.quantity > 0 && part.quantity <= MaxUnitFactor))
            refused.message = QString::fromLatin1(PartQuantityMessage);
    if (!refused.message.isEmpty())
        return refused;
    QVariantMap values = valuesIn;
    // The cost and last-buy fields are dropped in any case, so a save from the form never
    // overwrites them. erase returns the next iterator, which keeps the walk valid.
    for (const char *owned : {"CostPrice", "LastBuyPrice", "LastBuyDate"})
        for (auto it = values.begin(); it != values.end();)
            it = it.key().compare(QLatin1String(owned), Qt::CaseInsensitive) == 0 ? values.erase(it)
                                                                                  : std::next(it);
    // A category that is empty or only spaces is stored as null rather than an empty string.
    if (text(values, "GoodsTypeNo").isEmpty())
        values.insert(QStringLiteral("GoodsTypeNo"), QVariant()); // no category: null
    const QString mainCode = text(values, "BarCode");
    const bool combine = values.value(QStringLiteral("CombineFlag")).toInt() != 0;
    return SaveMasterRow(
        book, session, GoodsTable(), values, key, [&](Connection &c, const QString &goodsNo) {
            // Checked again here, where another workstation's goods saved
            // a moment ago is seen too.
            QSet<QString> own;
            checkBarCode(c, mainCode, goodsNo);
            if (!mainCode.isEmpty())
                own.insert(mainCode);
            for (const ExtraBarCode &b : barCodes) {
                const QString code = b.barCode.trimmed();
                if (code.isEmpty())
                    continue;
                // One goods may not list a code twice: main "123" with an extra "123", or two
                // extras " 123" and "123" after trimming, is refused.
                if (own.contains(code))
                    throw SaveRefused(QString::fromLatin1(SameBarCodeMessage));
                own.insert(code);
                checkBarCode(c, code, goodsNo);
            }
            // The extra barcodes are replaced as a whole; the codes are stored trimmed, and blank
            // ones are skipped.
            c.exec(QStringLiteral("DELETE FROM JBGoodsBarCode WHERE GoodsNo=:g"),
                   {{QStringLiteral("g"), goodsNo}});
            for (const ExtraBarCode &b : barCodes)
                if (!b.barCode.trimmed().isEmpty())
                    c.exec(QStringLiteral("INSERT INTO JBGoodsBarCode(GoodsNo,"
                                          "BarCode,UnitType) VALUES(:g,:b,:u)"),
                           {{QStringLiteral("g"), goodsNo},
                            {QStringLiteral("b"), b.barCode.trimmed()},
                            {QStringLiteral("u"), b.unitType}});
            // Old parts are deleted before the CombineFlag test, so clearing the flag removes
            // every part even though none are written.
            c.exec(QStringLiteral("DELETE FROM JBGoodsCombine WHERE GoodsNo=:g"),
                   {{QStringLiteral("g"), goodsNo}});
            if (!combine)
                return;
            QSet<QString> seenParts;
            for (const GoodsPart &part : parts) {
                if (part.partNo.isEmpty())
                    continue;
                // A fresh set for each part. If the part is the goods itself or contains it at any
                // depth, the save is refused: saving A with part B, where B already contains A,
                // fails.
                QSet<QString> seen;
                if (reaches(c, part.partNo, goodsNo, seen))
                    throw SaveRefused(QStringLiteral("A goods can not be a part of itself, "
                                                     "directly or through other goods."));
                // The cycle check runs before this test. For a repeated part only the first
                // quantity and lose rate are written.
                if (seenParts.contains(part.partNo))
                    continue; // a part stands once
                seenParts.insert(part.partNo);
                c.exec(QStringLiteral("INSERT INTO JBGoodsCombine(GoodsNo,"
                                      "CGoodsNo,Quantity,LoseRate) "
                                      "VALUES(:g,:p,:q,:l)"),
                       {{QStringLiteral("g"), goodsNo},
                        {QStringLiteral("p"), part.partNo},
                        {QStringLiteral("q"), part.quantity},
                        {QStringLiteral("l"), part.loseRate}});
            }
        });
}

QString DeleteGoods(Connection &book, const Session &session, const QString &key)
{
    // Only rows where this goods is the assembly are removed from JBGoodsCombine. Stock rows go
    // only when their quantity is zero or null; stock with a quantity is left in CKCurrStore.
    return DeleteMasterRow(book, session, GoodsTable(), key, [&key](Connection &c) {
        const Params k {{QStringLiteral("k"), key}};
        c.exec(QStringLiteral("DELETE FROM JBGoodsCombine WHERE GoodsNo=:k"), k);
        c.exec(QStringLiteral("DELETE FROM JBGoodsBarCode WHERE GoodsNo=:k"), k);
        c.exec(QStringLiteral("DELETE FROM CKCurrStore WHERE GoodsNo=:k AND "
                              "COALESCE(Quantity,0)=0"),
               k);
    });
}

QList<GoodsPart> LoadGoodsParts(Connection &book, const QString &key)
{
    QList<GoodsPart> out;
    // The parts come back sorted by part key, not in the order they were saved.
    Query q = book.exec(QStringLiteral("SELECT CGoodsNo,Quantity,LoseRate FROM "
                                       "JBGoodsCombine WHERE GoodsNo=:g ORDER BY CGoodsNo"),
                        {{QStringLiteral("g"), key}});
    while (q.next())
        out << GoodsPart {q.value(0).toString(), q.value(1).toDouble(), q.value(2).toDouble()};
    return out;
}

QList<ExtraBarCode> LoadExtraBarCodes(Connection &book, const QString &key)
{
    QList<ExtraBarCode> out;
    Query q = book.exec(QStringLiteral("SELECT BarCode,UnitType FROM JBGoodsBarCode WHERE "
                                       "GoodsNo=:g ORDER BY BarCode"),
                        {{QStringLiteral("g"), key}});
    while (q.next())
        out << ExtraBarCode {q.value(0).toString(), q.value(1).toInt()};
    return out;
}

ReferenceGoods LookupReferenceGoods(const QString &dataFolder, const QString &barCode)
{
    ReferenceGoods g;
    const QString path = dataFolder + QStringLiteral("/sysgoods.sqlite");
    // A blank barcode or a missing file returns the default value, found flag false, without
    // opening anything.
    if (barCode.trimmed().isEmpty() || !QFileInfo(path).isFile())
        return g; // no reference file: no look-up
    try {
        Connection file(QStringLiteral("Reference"));
        file.openFile(path, true);
        Query q = file.exec(QStringLiteral("SELECT Barcode,GoodsName,Model,Unit,PArea FROM "
                                           "xtgoods WHERE Barcode=:b"),
                            {{QStringLiteral("b"), barCode.trimmed()}});
        // Only the first matching row is used.
        if (q.next())
            g = {true,
                 q.value(0).toString(),
                 q.value(1).toString(),
                 q.value(2).toString(),
                 q.value(3).toString(),
                 q.value(4).toString()};
    } catch (const DbError &) {
        // A damaged reference file is as good as none: typing goes on by hand.
    }
    return g;
}

} // namespace vorta
