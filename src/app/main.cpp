#include <QApplication>

#include "generator/imagegenerator.h"
#include "app/mainwindow.h"

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    MainWindow window(new ImageGenerator);
    window.showMaximized();
    return application.exec();
}
