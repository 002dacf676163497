// The window program: Form1 over the conversion library.
#include <QApplication>

#include "ui/form1.h"
#include "ui/identity.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    tarvel::SetApplicationIdentity();
    tarvel::Form1 form;
    form.show();
    return application.exec();
}
