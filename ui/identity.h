// Who the window program is, for Qt, the desktop and the notices.
#pragma once

namespace tarvel {

// Sets the application's names and version; call it before the first window is made.
void SetApplicationIdentity();

}  // namespace tarvel
