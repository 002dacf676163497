// The window program: Form1 over the conversion library. Documents named on the command line
// are opened in it, selected and ready for Convert.
#include <QApplication>

#include "conversion/file_system.h"
#include "ui/qt/file_names.h"
#include "ui/qt/form1.h"
#include "ui/qt/identity.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // A logout (SIGHUP) or SIGTERM during a conversion leaves no temporary file behind.
    tarvel::RemoveTemporaryFilesOnSignals();
    tarvel::SetApplicationIdentity();
    tarvel::Form1 form;
    form.openDocuments(tarvel::CommandLinePaths(argc, argv));
    form.show();
    return application.exec();
}
