#include "platform/money.h"

#include <cmath>

namespace vorta {

double RoundMoney(double value)
{
    // The small allowance lifts a decimal half that binary stores just below, as 100.4999…
    // for 1.005 × 100.
    const double cents = std::floor(std::fabs(value) * 100.0 + 0.5 + 1e-7);
    return std::copysign(cents / 100.0, value);
}

bool SameMoney(double a, double b)
{
    return std::llround(RoundMoney(a) * 100.0) == std::llround(RoundMoney(b) * 100.0);
}

} // namespace vorta
