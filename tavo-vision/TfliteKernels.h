#pragma once
// The network runner's kernels: one operator at a time, its parts spread over the cores as its plan says.

#include "TfliteModel.h"

#include <cstddef>
#include <vector>

namespace tavo::vision::tflite {

// Computes `op`'s output among `tensors` from its inputs there, in `scratch` (the model's, as large as the
// largest an operator takes) where it needs room of its own. It allocates nothing.
void runOperator(const TfliteGraph::Model::Op &op, std::vector<TfliteGraph::Model::Tensor> &tensors,
                 std::byte *scratch);

} // namespace tavo::vision::tflite
