/*
 * Creates the application object before the form, because a QWidget needs one, and runs the event
 * loop; the form, declared later, is destroyed first.
 */
#include "windowentry.h"

#include "platformchoice.h"
#include "startup.h"
#include "unit1.h"

#include <QApplication>

extern "C" __attribute__((visibility("default"))) int QuelloryOpenWindow(int *argc, char **argv,
                                                                         const lookups::Endpoints *service)
{
    const std::unique_ptr<QApplication> application = MakeWindowApplication(*argc, argv);
    PrepareApplication();
    TForm1 form(*service);
    form.show();
    application->exec();
    return 0;
}
