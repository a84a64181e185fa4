#pragma once

namespace vorta {

// Makes "Design Report..." of every print menu open the template manager.
void RegisterReportsWindows();

} // namespace vorta
