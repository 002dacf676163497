// Who the window program is, for Qt, the desktop, screen readers and the notices.
#pragma once

#include <QPixmap>
#include <QString>

#include "ui/logic/window_text.h"

namespace tarvel {

// The application's title: the title of its notices.
inline const QString kApplicationTitle = QString::fromUtf8(kNoticeTitle);

// Sets the application's names and version, and what screen readers are told of it; call it
// before the first window is made.
void SetApplicationIdentity();

// Returns the 32 x 32 logo for a screen of that many device pixels to a pixel, drawn at twice
// the size where there are two or more.
QPixmap Logo(qreal devicePixelRatio);

}  // namespace tarvel
