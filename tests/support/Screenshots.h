// Saves a picture of a widget beside the build's other screenshots, for a look at the screens, and checks
// that something was drawn (more than a handful of colours).
#pragma once

#include "PictureChecks.h"
#include "TestPaths.h"

#include <QDir>
#include <QImage>
#include <QTest>
#include <QWidget>

namespace testsupport {

// `widget` as drawn, saved as build-test/screenshots/<name>.png. A scroll area's page is grabbed whole.
inline void saveScreenshot(QWidget *widget, const QString &name)
{
    const QString folder = testPath(buildDir, "/screenshots");
    QVERIFY(QDir().mkpath(folder));
    const QImage image = widget->grab().toImage();
    QVERIFY(!image.isNull());
    QVERIFY(image.save(folder + u'/' + name + QStringLiteral(".png")));
    QVERIFY2(sampledColours(image) > 20, qPrintable(name));
}

} // namespace testsupport
