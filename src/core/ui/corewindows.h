#pragma once

namespace vorta {

// Registers the operator, password and log windows by their modules.
void RegisterCoreWindows();

} // namespace vorta
