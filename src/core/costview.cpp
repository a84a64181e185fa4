/*
 * Decides through the module-rights check whether an operator may see cost prices, and formats or
 * masks up to three data-set columns to match. The Connection overload only resolves that right
 * and then hands over to the DataSet one.
 */
#include "core/costview.h"

#include "core/rights.h"
#include "platform/dataset.h"

namespace vorta {

bool CanSeeCostPrice(Connection &book, const Session &session)
{
    return HasModuleRight(book, session, QStringLiteral("CostPriceView"));
}

void ApplyCostPriceView(DataSet &data, bool canSeeCost, const QString &column1,
                        const QString &column2, const QString &column3)
{
    for (const QString &name : {column1, column2, column3}) {
        // A name the data set lacks gives index -1 and is skipped.
        const int index = name.isEmpty() ? -1 : data.fieldIndex(name);
        if (index >= 0)
            data.setFieldDisplay(index, canSeeCost ? QStringLiteral("0.###") : QString(),
                                 !canSeeCost);
    }
}

void ApplyCostPriceView(Connection &book, const Session &session, DataSet &data,
                        const QString &column1, const QString &column2, const QString &column3)
{
    ApplyCostPriceView(data, CanSeeCostPrice(book, session), column1, column2, column3);
}

} // namespace vorta
