// Who the window program is, for Qt, the desktop and the notices.
#pragma once

#include <QString>

namespace tarvel {

// The application's title: the title of its notices.
inline const QString kApplicationTitle = QStringLiteral("Tarvel to RTF Converter");

// Sets the application's names and version; call it before the first window is made.
void SetApplicationIdentity();

}  // namespace tarvel
