#pragma once

#include <QString>

namespace vorta {

// Formats a number by a picture as templates and grids write them: "0" a digit always
// shown, "#" a digit shown when significant, "." the decimal point, "," thousands
// grouping, text in quotes and other characters as they stand, and up to three sections
// "positive;negative;zero". "0.###" shows 12.5 as 12.5 and 3 as 3; "#,##0.00" shows
// 1234.5 as 1,234.50. An empty picture writes the number with 15 significant digits.
QString FormatFloat(const QString &format, double value);

} // namespace vorta
