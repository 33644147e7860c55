#pragma once
// The left and right click screens share one unit.
#include "exams/input/click_view_controller.h"
