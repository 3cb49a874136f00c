#pragma once
// The network runner's kernels: one operator at a time, its parts spread over the cores as its plan says.

#include "TfliteModel.h"

#include <vector>

namespace tavo::vision::tflite {

// Computes `op`'s output among `tensors` from its inputs there.
void runOperator(const TfliteGraph::Model::Op &op, std::vector<TfliteGraph::Model::Tensor> &tensors);

} // namespace tavo::vision::tflite
