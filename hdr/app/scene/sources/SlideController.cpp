#include "app/scene/sources/SlideController.h"

SlideController::~SlideController() = default;
