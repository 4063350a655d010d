#pragma once

#include <QDir>
#include <QString>

namespace testsupport {

// The one switch for pictures taken by tests: the folder that
// VALDORA_SCREENSHOT_DIR names (made when missing), or empty when nobody
// asked for pictures. A test that only takes pictures skips without it.
inline QString screenshotDir() {
    const QString dir = qEnvironmentVariable("VALDORA_SCREENSHOT_DIR");
    if (dir.isEmpty()) return {};
    QDir().mkpath(dir);
    return dir;
}

// `name` inside the pictures' folder.
inline QString screenshotPath(const QString& name) { return QDir(screenshotDir()).filePath(name); }

}  // namespace testsupport
