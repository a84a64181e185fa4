#pragma once

#include "core/mastertable.h"

class QImage;

namespace vorta {

// The goods list and its companions as the framework sees them.
const MasterTable &GoodsTable();
const MasterTable &BrandTable();
const TypeTable &GoodsTypeTable();

struct GoodsPart
{
    QString partNo; // CGoodsNo
    double quantity = 1;
    double loseRate = 0;
};

struct ExtraBarCode
{
    QString barCode;
    int unitType = 0; // 0 base, 1 small, 2 packing unit
};

// The checks of the goods dialog before saving, in its order; empty when all pass.
// (An empty code is filled by the save, so only a code typed as blanks is refused here.)
QString CheckGoods(const QVariantMap &values);
// A goods photo as the book keeps it: a JPEG no larger than MaxPhotoSide on either side
// (a camera's picture is scaled down first), whatever format it came in.
inline constexpr int MaxPhotoSide = 800;
QByteArray GoodsPhotoJpeg(const QImage &image);
// How many base units a small or packing unit holds, and how many of a part an assembly
// takes: above 0 and at most this.
inline constexpr double MaxUnitFactor = 1000000;
inline constexpr const char *UnitFactorMessage
    = "The quantity of a unit must be above 0 and at most 1000000!";
inline constexpr const char *PartQuantityMessage
    = "The quantity of a part must be above 0 and at most 1000000!";

// Saves a goods with its extra bar codes and, when CombineFlag is set, its assembly parts,
// all in one transaction. Inside it the bar codes are checked again against every other
// goods' main and extra codes, and a goods is never made a part of itself, directly or
// through other assemblies. CostPrice is never written from here: stock bills own it.
SaveResult SaveGoods(Connection &book, const Session &session, const QVariantMap &values,
                     const QString &key, const QList<GoodsPart> &parts,
                     const QList<ExtraBarCode> &barCodes);

// Deletes a goods with its parts, bar codes and zero stock rows, in one transaction; stock
// left or bills referring to it refuse the whole delete.
QString DeleteGoods(Connection &book, const Session &session, const QString &key);

QList<GoodsPart> LoadGoodsParts(Connection &book, const QString &key);
QList<ExtraBarCode> LoadExtraBarCodes(Connection &book, const QString &key);

// A goods found by bar code in the reference file Data/sysgoods.sqlite (table xtgoods).
struct ReferenceGoods
{
    bool found = false;
    QString barCode, goodsName, model, unit, produceArea;
};
ReferenceGoods LookupReferenceGoods(const QString &dataFolder, const QString &barCode);

inline constexpr const char *SameBarCodeMessage
    = "The same bar code  exists,Please check the bar code!";

} // namespace vorta
