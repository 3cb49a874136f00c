/*
 * Writes the records of the faces report as JSON, one object per record, with an overload for each
 * record type. The order of the field calls is the order in which the keys are written, so it has
 * to follow the declarations, and a member added to a record is missing from the output until it
 * gets a call here.
 */
#include "FacesReport.h"

namespace tavo::vision {

void writeJson(ReportWriter &w, const FaceRecord &face)
{
    w.beginObject();
    w.field("x", face.x);
    w.field("y", face.y);
    w.field("w", face.w);
    w.field("h", face.h);
    w.field("mouth", face.mouth);
    w.field("lip", face.lip);
    w.field("top", face.top);
    w.field("bottom", face.bottom);
    w.field("conf", face.conf);
    w.field("print", face.print);
    w.endObject();
}

void writeJson(ReportWriter &w, const TextLineRecord &line)
{
    w.beginObject();
    w.field("x", line.x);
    w.field("y", line.y);
    w.field("w", line.w);
    w.field("h", line.h);
    w.field("s", line.s);
    w.endObject();
}

void writeJson(ReportWriter &w, const SubjectRecord &subject)
{
    w.beginObject();
    w.field("x", subject.x);
    w.field("y", subject.y);
    w.field("w", subject.w);
    w.field("h", subject.h);
    w.field("conf", subject.conf);
    w.endObject();
}

void writeJson(ReportWriter &w, const FrameRecord &frame)
{
    w.beginObject();
    w.field("t", frame.t);
    // Faces are a plain list, possibly empty, while text and subject are optionals passed on
    // unopened.
    w.field("faces", frame.faces);
    w.field("text", frame.text);
    w.field("subject", frame.subject);
    w.endObject();
}

void writeJson(ReportWriter &w, const FacesReport &report)
{
    w.beginObject();
    w.field("width", report.width);
    w.field("height", report.height);
    w.field("fps", report.fps);
    w.field("duration", report.duration);
    w.field("frames", report.frames);
    w.field("cuts", report.cuts);
    w.endObject();
}

} // namespace tavo::vision
