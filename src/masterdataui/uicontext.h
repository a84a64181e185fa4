#pragma once

#include "core/dmfm.h"
#include "forms/formcontext.h"

namespace vorta::masterdataui {

// The workstation's account book, as every window of the base lists uses it.
inline Connection &book()
{
    return FormContext::current().dmfm->PADOConnetion1();
}

} // namespace vorta::masterdataui
