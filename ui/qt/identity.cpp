#include "identity.h"

#include <QGuiApplication>
#include <QIcon>

#include "accessibility.h"
#include "version.h"

namespace tarvel {

// No display name is set: Qt would add it to every window's title. The application's name is
// the desktop entry's, so that a dock finds the entry's name and icon by the window's class
// (WM_CLASS); the command and the version resource keep the name tvl2rtf.
void SetApplicationIdentity() {
    QCoreApplication::setApplicationName(QStringLiteral("tarvel-converter"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersion.data(), kVersion.size()));
    // The desktop entry's base name: Wayland finds the window's icon through it.
    QGuiApplication::setDesktopFileName(QStringLiteral("tarvel-converter"));
    InstallAccessibleInterfaces();
}

QPixmap Logo(qreal devicePixelRatio) {
    QIcon logo;
    logo.addFile(QStringLiteral(":/tarvel/logo.png"));
    logo.addFile(QStringLiteral(":/tarvel/logo@2x.png"));
    return logo.pixmap(QSize(32, 32), devicePixelRatio);
}

}  // namespace tarvel
