// A reference for start-up: a Qt Widgets program whose one window shows the main window's Chinese
// captions, which takes what drawing Chinese text costs (font configuration, a CJK font, shaping).
#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QLabel window(QStringLiteral("IP地址 查询 清空 本机IP 软件更新 退出 手机安卓版 关于"));
    window.resize(406, 303);
    window.show();
    return application.exec();
}
