#include "TfrmMain.h"
#include "forms/formcontext.h"
#include "vortaapplication.h"

using namespace vorta;

int main(int argc, char *argv[])
{
    VortaApplication app(argc, argv);
    DMFM dmfm;
    Session &session = Session::current();
    TfrmMain window(dmfm, session, ServerProfile::defaultHome());
    app.setSession(&dmfm, &session);
    FormContext::current() = {&dmfm, &session};
    if (!window.IniMain())
        return 0;
    window.IniForm();
    window.show();
    return app.exec();
}
