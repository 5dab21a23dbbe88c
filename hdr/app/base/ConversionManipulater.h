// Steers an `operator<<` conversion: each target type has its own shape
// (what it carries besides the target).
#pragma once

template <typename Target>
class ConversionManipulater;
