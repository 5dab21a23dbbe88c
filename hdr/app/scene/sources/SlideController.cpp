#include "app/scene/SlideController.h"

SlideController::~SlideController() = default;
