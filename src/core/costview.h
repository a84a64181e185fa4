#pragma once

#include <QString>

namespace vorta {

class Connection;
class DataSet;
struct Session;

// Whether the session's operator may see cost figures: administrators, and operators with
// any right on the "CostPriceView" module.
bool CanSeeCostPrice(Connection &book, const Session &session);

// Shows up to three cost columns of a data set as "0.###" to an operator who may see cost,
// and as "******" to anyone else, on screen, in the footer, in exports and in print alike.
// Only the display changes; the values stay as loaded. Empty or absent names are skipped.
void ApplyCostPriceView(DataSet &data, bool canSeeCost, const QString &column1,
                        const QString &column2 = {}, const QString &column3 = {});
void ApplyCostPriceView(Connection &book, const Session &session, DataSet &data,
                        const QString &column1, const QString &column2 = {},
                        const QString &column3 = {});

} // namespace vorta
