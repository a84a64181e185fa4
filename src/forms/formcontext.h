#pragma once

namespace vorta {

class DMFM;
struct Session;

// What every window works with: the workstation's data module and session. The application
// sets it once at start; tests set their own.
struct FormContext
{
    DMFM *dmfm = nullptr;
    Session *session = nullptr;

    static FormContext &current();
};

} // namespace vorta
