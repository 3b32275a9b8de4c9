// The OpenGL drivers the host's window loaded stay loaded to the end.
//
// Qt WebEngine needs an OpenGL context; under Xvfb that brings in the
// system's software renderer (a Mesa DRI driver), which Mesa unloads when
// the display closes at exit. What the driver keeps for the life of the
// process is then reported by the sanitizer trees' leak checker from a
// module that is no longer there, so it cannot be named in a suppression.
// Kept resident, its frames carry the driver's name (see main.cpp).
#pragma once

namespace webframehost {

// Marks every loaded DRI driver as never to be unloaded. Returns how many
// it marked (0 when none is loaded, as with GPU drivers of other names).
int KeepGlDriversLoaded();

}  // namespace webframehost
