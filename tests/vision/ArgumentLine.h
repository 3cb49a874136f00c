#pragma once
// A command line as the tool's parser receives it, written as one line of text.

#include "CommandLine.h"

#include <QString>

namespace visiontest {

inline tavo::vision::Arguments split(const QString &line)
{
    tavo::vision::Arguments args;
    for (const QString &part : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        args.push_back(part.toStdString());
    return args;
}

} // namespace visiontest
