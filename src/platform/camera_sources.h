#pragma once
// The two sources of the camera family; cameras() picks one by TESSIV_CAMERA.
#include "platform/camera.h"

namespace platform {

Cameras &simulatedCameras();
Cameras &computerCameras(); // the computer's own cameras, through Qt Multimedia

} // namespace platform
