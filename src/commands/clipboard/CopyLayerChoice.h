// Which adjustment layers a copy set copies; the layer-choice mode of the
// settings selection offers these four as one exclusive choice.
#pragma once

namespace CopyLayerChoice {

enum CopyLayers : int {
    NoLayer = 0,
    AllLayers = 1,
    CurrentLayer = 2,
    HealCloneLayer = 3,
};

} // namespace CopyLayerChoice
