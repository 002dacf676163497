#include "identity.h"

#include <QGuiApplication>

namespace tarvel {

void SetApplicationIdentity() {
    QCoreApplication::setApplicationName(QStringLiteral("tvl2rtf"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.00"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tarvel to RTF Converter"));
    // The desktop entry's base name: Wayland finds the window's icon through it.
    QGuiApplication::setDesktopFileName(QStringLiteral("tarvel-converter"));
}

}  // namespace tarvel
