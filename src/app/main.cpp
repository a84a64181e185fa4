#include "app/assembly.h"
#include "forms/formcontext.h"
#include "platform/privatefiles.h"
#include "shell/ui/TfrmMain.h"
#include "shell/ui/vortaapplication.h"

using namespace vorta;

int main(int argc, char *argv[])
{
    VortaApplication app(argc, argv);
    // Books and backups an older program left readable to others are the owner's only now.
    SecureApplicationFolder(ServerProfile::defaultHome());
    RegisterProgramWindows();
    DMFM dmfm;
    Session &session = Session::current();
    TfrmMain window(dmfm, session, ServerProfile::defaultHome());
    WireMainWindow(window);
    app.setSession(&dmfm, &session);
    FormContext::current() = {&dmfm, &session};
    if (!window.IniMain())
        return 0;
    window.IniForm();
    window.show();
    return app.exec();
}
