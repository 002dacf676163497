#include "identity.h"

#include <QGuiApplication>

#include "version.h"

namespace tarvel {

void SetApplicationIdentity() {
    QCoreApplication::setApplicationName(QStringLiteral("tvl2rtf"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersion.data(), kVersion.size()));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tarvel to RTF Converter"));
    // The desktop entry's base name: Wayland finds the window's icon through it.
    QGuiApplication::setDesktopFileName(QStringLiteral("tarvel-converter"));
}

}  // namespace tarvel
