// The start-up floor: a Qt Widgets program that shows one empty window of the main window's size.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(406, 303);
    window.show();
    return application.exec();
}
