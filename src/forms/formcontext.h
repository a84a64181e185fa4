#pragma once

#include "core/dmfm.h"

namespace vorta {

struct Session;

// What every window works with: the workstation's data module and session. The application
// sets it once at start; tests set their own.
struct FormContext
{
    DMFM *dmfm = nullptr;
    Session *session = nullptr;

    static FormContext &current();
};

namespace forms {

// The workstation's account book, as the list windows use it.
inline Connection &book()
{
    return FormContext::current().dmfm->PADOConnetion1();
}

} // namespace forms

} // namespace vorta
