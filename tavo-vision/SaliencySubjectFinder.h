#pragma once

#include "SubjectFinder.h"

#include <memory>

namespace tavo::vision {

// Salient regions by the spectral-residual method. The saliency map is cut at three times its mean, the
// standard object threshold of the method; each connected region above it is one object, whose confidence is
// its share of the whole map's saliency (0 to 1), so the most salient region is the one that holds the most
// of it.
class SaliencySubjectFinder final : public SubjectFinder {
public:
    SaliencySubjectFinder();
    ~SaliencySubjectFinder() override;
    SaliencySubjectFinder(const SaliencySubjectFinder &) = delete;
    SaliencySubjectFinder &operator=(const SaliencySubjectFinder &) = delete;

    std::vector<SalientObject> find(const Picture &picture) override;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace tavo::vision
