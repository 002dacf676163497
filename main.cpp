// The window program: Form1 over the conversion library. Documents named on the command line
// are opened in it, selected and ready for Convert.
#include <QApplication>

#include "conversion/file_system.h"
#include "ui/file_names.h"
#include "ui/form1.h"
#include "ui/identity.h"

int main(int argc, char** argv) {
    // Before anything is opened. A logout (SIGHUP) or SIGTERM during a conversion leaves no
    // temporary file behind.
    tarvel::PrepareProcessForOutputs();
    QApplication application(argc, argv);
    tarvel::SetApplicationIdentity();
    tarvel::Form1 form;
    form.openDocuments(tarvel::CommandLinePaths(argc, argv));
    form.show();
    return application.exec();
}
