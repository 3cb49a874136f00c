#pragma once

#include "ReportWriter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavo::vision {

// The report of `faces`. Boxes are fractions of the analysed frame with the origin at the top left; times are
// seconds from the requested start. Fields are written in the order they are declared here.

struct FaceRecord {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    double mouth = 0;
    double lip = 0;
    double top = 0;
    double bottom = 1;
    double conf = 0;
    std::optional<std::vector<float>> print;

    bool operator==(const FaceRecord &) const = default;
};

struct TextLineRecord {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    std::string s;

    bool operator==(const TextLineRecord &) const = default;
};

struct SubjectRecord {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    double conf = 0;

    bool operator==(const SubjectRecord &) const = default;
};

struct FrameRecord {
    double t = 0;
    std::vector<FaceRecord> faces;
    std::optional<std::vector<TextLineRecord>> text;
    std::optional<SubjectRecord> subject;

    bool operator==(const FrameRecord &) const = default;
};

struct FacesReport {
    std::int64_t width = 0;
    std::int64_t height = 0;
    double fps = 0;
    double duration = 0;
    std::vector<FrameRecord> frames;
    std::vector<double> cuts;

    bool operator==(const FacesReport &) const = default;
};

void writeJson(ReportWriter &w, const FaceRecord &face);
void writeJson(ReportWriter &w, const TextLineRecord &line);
void writeJson(ReportWriter &w, const SubjectRecord &subject);
void writeJson(ReportWriter &w, const FrameRecord &frame);
void writeJson(ReportWriter &w, const FacesReport &report);

} // namespace tavo::vision
