// Who the window program is, for Qt, the desktop and the notices.
#pragma once

#include <QString>

#include "ui/logic/window_text.h"

namespace tarvel {

// The application's title: the title of its notices.
inline const QString kApplicationTitle = QString::fromUtf8(kNoticeTitle);

// Sets the application's names and version; call it before the first window is made.
void SetApplicationIdentity();

}  // namespace tarvel
