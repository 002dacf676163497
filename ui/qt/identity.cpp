#include "identity.h"

#include <QGuiApplication>

#include "version.h"

namespace tarvel {

// No display name is set: Qt would add it to every window's title.
void SetApplicationIdentity() {
    QCoreApplication::setApplicationName(QStringLiteral("tvl2rtf"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersion.data(), kVersion.size()));
    // The desktop entry's base name: Wayland finds the window's icon through it.
    QGuiApplication::setDesktopFileName(QStringLiteral("tarvel-converter"));
}

}  // namespace tarvel
