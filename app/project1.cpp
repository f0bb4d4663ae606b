#include "startup.h"
#include "unit1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    PrepareApplication();

    TForm1 form;
    form.show();
    application.exec();
    return 0;
}
